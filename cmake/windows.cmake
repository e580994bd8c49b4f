# SPDX-License-Identifier: MIT
# The game for 64-bit Windows, cross-built with cmake/mingw-w64-x86_64.cmake (scripts/windows.sh
# does it all): wingless.exe, static (it needs no DLL beyond Windows' own), with the fly as its
# icon. The pictures, sounds, levels and the icon are made by a native build of this same tree,
# in native/, with the tools that make them for Linux.

# Paths are mapped out of the program, so that a build in any folder gives the same bytes.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
# No console window; the C++ runtime and winpthread inside; no link date in the header; no symbols.
# The editor, and wingless-folder (a shared folder of levels played without the editor), alike.
add_executable(wingless-folder editor/wingless_folder_windows.cpp)
target_link_libraries(wingless-folder PRIVATE wingless_editing wingless_desktop)
foreach(program wingless wingless-edit wingless-folder)
  target_link_options(${program} PRIVATE -mwindows -static -Wl,--no-insert-timestamp -s)
endforeach()
# The arguments and the user's folders come from the shell's calls.
target_link_libraries(wingless_editing PUBLIC shell32)
# The editor's --version, from the newest entry of the changelog.
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/changelog WINGLESS_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX REPLACE "^wingless \\(([^)]*)\\).*" "\\1" WINGLESS_VERSION "${WINGLESS_CHANGELOG_TOP}")
target_compile_definitions(wingless-edit PRIVATE WINGLESS_VERSION="${WINGLESS_VERSION}")

add_library(wingless_desktop STATIC lib/desktop/desktop_windows.cpp lib/desktop/stop_status.cpp)
target_include_directories(wingless_desktop PUBLIC lib)
target_link_libraries(wingless_desktop PUBLIC wingless_core)

include(ExternalProject)
set(WINGLESS_NATIVE ${CMAKE_BINARY_DIR}/native)
set(WINGLESS_CONTENT_DIR ${WINGLESS_NATIVE}/content)
set(WINGLESS_ICO ${WINGLESS_NATIVE}/dist/wingless.ico)
cmake_host_system_information(RESULT WINGLESS_CORES QUERY NUMBER_OF_LOGICAL_CORES)
ExternalProject_Add(native
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${WINGLESS_NATIVE}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${WINGLESS_NATIVE} --parallel ${WINGLESS_CORES}
                --target content sounds levels windows_icon
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${WINGLESS_ICO})

# The window's icon: the library takes the resource named allegro_icon.
file(WRITE ${CMAKE_BINARY_DIR}/wingless.rc "allegro_icon ICON \"${WINGLESS_ICO}\"\n")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/wingless_icon.o
  COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${CMAKE_BINARY_DIR}/wingless.rc -o ${CMAKE_BINARY_DIR}/wingless_icon.o
  DEPENDS ${WINGLESS_ICO} ${CMAKE_BINARY_DIR}/wingless.rc
  VERBATIM)
foreach(program wingless wingless-edit wingless-folder)
  target_sources(${program} PRIVATE src/main/window_identity_windows.cpp ${CMAKE_BINARY_DIR}/wingless_icon.o)
  add_dependencies(${program} native)
endforeach()
