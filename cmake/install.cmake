# SPDX-License-Identifier: MIT
# Installing the game where Debian puts games (prefix /usr):
#   games/wingless                       the launcher: starts the game in its content directory
#   lib/games/wingless/wingless          the program
#   lib/games/wingless/wingless-check-level   the launcher's test of a player's level
#   share/games/wingless/                the pictures and levels (the game's working directory)
#   share/applications/io.github.wingless.wingless.desktop   the desktop entry
#   share/metainfo/io.github.wingless.wingless.metainfo.xml  the software centres' entry
#   share/icons/hicolor/NxN/apps/wingless.png, share/man/man6/wingless.6.gz, share/doc/wingless/
# The launcher finds the rest from where it sits, so a copy installed under DESTDIR runs too.
# `cpack -G DEB` (scripts/package.sh) builds wingless_VERSION_amd64.deb from the same rules.

set(WINGLESS_DIST ${CMAKE_SOURCE_DIR}/dist)
set(WINGLESS_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(WINGLESS_ID io.github.wingless.wingless)
set(WINGLESS_HOMEPAGE https://github.com/wingless/wingless)
set(WINGLESS_PICTURES https://raw.githubusercontent.com/wingless/wingless/main/docs/images)

# The release, from the changelog's newest entry: its version, its date and its notes (for the
# package and the AppStream entry).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WINGLESS_DIST}/changelog)
file(STRINGS ${WINGLESS_DIST}/changelog changelog)
set(WINGLESS_VERSION "")
set(WINGLESS_RELEASE_NOTE "")
foreach(line IN LISTS changelog)
  # The notes go into XML.
  string(REPLACE "&" "&amp;" line "${line}")
  string(REPLACE "<" "&lt;" line "${line}")
  string(REPLACE ">" "&gt;" line "${line}")
  if(WINGLESS_VERSION STREQUAL "" AND line MATCHES "^wingless \\(([^)]+)\\)")
    set(WINGLESS_VERSION ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  \\* (.*)")
    string(APPEND WINGLESS_RELEASE_NOTE "\n          <li>${CMAKE_MATCH_1}</li>")
  elseif(line MATCHES "^    (.*)")
    string(REGEX REPLACE "</li>$" " ${CMAKE_MATCH_1}</li>" WINGLESS_RELEASE_NOTE "${WINGLESS_RELEASE_NOTE}")
  elseif(line MATCHES "^ -- .*, ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(day ${CMAKE_MATCH_1})
    set(month ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
    set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(numbers 01 02 03 04 05 06 07 08 09 10 11 12)
    list(FIND names ${month} month)
    list(GET numbers ${month} month)
    set(WINGLESS_RELEASE_DATE ${year}-${month}-${day})
    break()
  endif()
endforeach()
if(WINGLESS_VERSION STREQUAL "" OR NOT DEFINED WINGLESS_RELEASE_DATE)
  message(FATAL_ERROR "dist/changelog: no version or no date in its newest entry")
endif()
# The editor's --version.
target_compile_definitions(wingless-edit PRIVATE WINGLESS_VERSION="${WINGLESS_VERSION}")
configure_file(${WINGLESS_DIST}/${WINGLESS_ID}.metainfo.xml.in ${WINGLESS_DIST_OUT}/${WINGLESS_ID}.metainfo.xml
               @ONLY)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Icons: the fly's art drawn by the picture generator at each size, and the window's icon.
set(WINGLESS_ICON_SIZES 32 48 128 256)
set(WINGLESS_ICONS)
foreach(size IN LISTS WINGLESS_ICON_SIZES)
  list(APPEND WINGLESS_ICONS ${WINGLESS_DIST_OUT}/wingless-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${WINGLESS_ICONS} ${WINGLESS_DIST_OUT}/wingless.xpm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_DIST_OUT}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:wingless-artgen>
          --icons ${WINGLESS_DIST_OUT} ${WINGLESS_ART_PALETTE} ${WINGLESS_ART_MAPS}
  DEPENDS wingless-artgen ${WINGLESS_ART_PALETTE} ${WINGLESS_ART_MAPS}
  COMMENT "Drawing the icons"
  VERBATIM)

# The manual page and the changelog, compressed as Debian wants them (-n: no name or time
# inside, so two builds are byte-identical).
set(WINGLESS_GZIPPED)
foreach(file wingless.6 changelog)
  add_custom_command(
    OUTPUT ${WINGLESS_DIST_OUT}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_DIST_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${WINGLESS_DIST}/${file} ${WINGLESS_DIST_OUT}/${file}
    COMMAND gzip -9nf ${WINGLESS_DIST_OUT}/${file}
    DEPENDS ${WINGLESS_DIST}/${file}
    VERBATIM)
  list(APPEND WINGLESS_GZIPPED ${WINGLESS_DIST_OUT}/${file}.gz)
endforeach()
add_custom_target(dist ALL DEPENDS ${WINGLESS_ICONS} ${WINGLESS_GZIPPED})

# The window's class and icon (the same fly, as XPM) are set in the game and the editor themselves.
foreach(program wingless wingless-edit)
  target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/src/main/window_identity.cpp
                 ${WINGLESS_DIST_OUT}/wingless.xpm)
  target_include_directories(${program} PRIVATE ${WINGLESS_DIST_OUT})
endforeach()

# The launcher's --version asks the level check, which is built with the version.
target_compile_definitions(wingless-check-level PRIVATE WINGLESS_VERSION="${WINGLESS_VERSION}")
install(PROGRAMS ${WINGLESS_DIST}/wingless.sh DESTINATION games RENAME wingless)
install(TARGETS wingless wingless-check-level RUNTIME DESTINATION lib/games/wingless)
# Debian also strips the compilers' notes (.comment), which strip alone keeps.
function(wingless_strip_notes program)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                  \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/games/wingless/${program}
                  RESULT_VARIABLE rc)
                if(NOT rc EQUAL 0)
                  message(FATAL_ERROR \"objcopy could not strip the notes of ${program}\")
                endif()")
endfunction()
wingless_strip_notes(wingless)
wingless_strip_notes(wingless-check-level)
install(FILES ${WINGLESS_CONTENT_DIR}/datafile.dat ${WINGLESS_CONTENT_DIR}/sounds.dat ${WINGLESS_CONTENT_DIR}/music.dat ${WINGLESS_LOOSE_CONTENT} ${WINGLESS_LEVEL_OUTPUTS}
        DESTINATION share/games/wingless)
install(FILES ${WINGLESS_DIST}/${WINGLESS_ID}.desktop DESTINATION share/applications)
install(FILES ${WINGLESS_DIST_OUT}/${WINGLESS_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size IN LISTS WINGLESS_ICON_SIZES)
  install(FILES ${WINGLESS_DIST_OUT}/wingless-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME wingless.png)
endforeach()
install(FILES ${WINGLESS_DIST_OUT}/wingless.6.gz DESTINATION share/man/man6)
install(FILES ${WINGLESS_DIST}/copyright ${WINGLESS_DIST_OUT}/changelog.gz
        DESTINATION share/doc/wingless)
install(FILES ${WINGLESS_DIST}/lintian-overrides DESTINATION share/lintian/overrides RENAME wingless)

# The level editor: its program beside the game's, a launcher in games/, its desktop entry and
# manual page.
add_custom_command(
  OUTPUT ${WINGLESS_DIST_OUT}/wingless-edit.6.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_DIST_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${WINGLESS_DIST}/wingless-edit.6 ${WINGLESS_DIST_OUT}/wingless-edit.6
  COMMAND gzip -9nf ${WINGLESS_DIST_OUT}/wingless-edit.6
  DEPENDS ${WINGLESS_DIST}/wingless-edit.6
  VERBATIM)
add_custom_target(dist_editor ALL DEPENDS ${WINGLESS_DIST_OUT}/wingless-edit.6.gz)
add_dependencies(dist dist_editor)
target_link_options(wingless-edit PRIVATE -Wl,-z,relro,-z,now)
install(PROGRAMS ${WINGLESS_DIST}/wingless-edit.sh DESTINATION games RENAME wingless-edit)
install(TARGETS wingless-edit RUNTIME DESTINATION lib/games/wingless)
wingless_strip_notes(wingless-edit)
install(FILES ${WINGLESS_DIST}/wingless-edit.desktop DESTINATION share/applications)
install(FILES ${WINGLESS_DIST_OUT}/wingless-edit.6.gz DESTINATION share/man/man6)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wingless)
set(CPACK_PACKAGE_VERSION ${WINGLESS_VERSION})
set(CPACK_PACKAGE_CONTACT "Wingless maintainers <maintainers@users.noreply.c-seed-a2178a7f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "platform game with a fly that cannot fly")
# The long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION "Wingless is a small 2D platform game for one player. You steer a fly whose
wings do not work through eight levels: walk, jump, cling to walls and jump
off them, take each level's key and touch the door to go on, and never fall
off the screen or touch a robot.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${WINGLESS_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# x11-utils: xmessage shows the game's message boxes. The libraries come from dpkg-shlibdeps
# (dpkg-dev) with their versions; without it they are named here.
find_program(WINGLESS_SHLIBDEPS dpkg-shlibdeps)
if(WINGLESS_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "x11-utils")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "liballegro4.4, libc6, libgcc-s1, libstdc++6, x11-utils")
endif()
# Dates from the last commit (cmake/package_date.cmake, run by cpack).
set(CPACK_WINGLESS_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_date.cmake)
include(CPack)
