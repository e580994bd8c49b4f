# SPDX-License-Identifier: MIT
# The game's pictures: drawn from the editable sources in data/art by wingless-artgen,
# then packed into content/datafile.dat with dat; four loose bitmaps are copied beside it.
# content/ is the game's working directory and is shared with other build rules, so only
# the files named here are written in it.

get_filename_component(WINGLESS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(WINGLESS_DAT dat REQUIRED)

add_executable(wingless-artgen ${WINGLESS_ROOT}/tools/artgen/artgen.cpp)
target_include_directories(wingless-artgen PRIVATE ${ALLEGRO_INCLUDE_DIRS})
target_compile_options(wingless-artgen PRIVATE ${ALLEGRO_CFLAGS_OTHER})
target_link_directories(wingless-artgen PRIVATE ${ALLEGRO_LIBRARY_DIRS})
target_link_libraries(wingless-artgen PRIVATE wingless_core wingless_png ${ALLEGRO_LIBRARIES})
target_include_directories(wingless-artgen PRIVATE ${WINGLESS_ROOT}/lib)

# Text sources, in load order (a map may only use parts defined before it).
set(WINGLESS_ART_PALETTE ${WINGLESS_ROOT}/data/art/palette.txt)
set(WINGLESS_ART_MAPS
    ${WINGLESS_ROOT}/data/art/fly.txt
    ${WINGLESS_ROOT}/data/art/robot.txt
    ${WINGLESS_ROOT}/data/art/props.txt
    ${WINGLESS_ROOT}/data/art/logo.txt)

# The 39 datafile objects, named exactly as the game looks them up: read from the game's own list
# (archive_names in src/content/content.cpp), so that the names are written once.
set(WINGLESS_NAMES_SOURCE ${WINGLESS_ROOT}/src/content/content.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WINGLESS_NAMES_SOURCE})
file(READ ${WINGLESS_NAMES_SOURCE} names_source)
string(REGEX MATCH "archive_names\\[39\\] = {[^}]*}" names_block "${names_source}")
string(REGEX MATCHALL "\"[a-z0-9_]+\"" WINGLESS_ARCHIVE_NAMES "${names_block}")
string(REPLACE "\"" "" WINGLESS_ARCHIVE_NAMES "${WINGLESS_ARCHIVE_NAMES}")
list(LENGTH WINGLESS_ARCHIVE_NAMES names_count)
if(NOT names_count EQUAL 39)
    message(FATAL_ERROR "found ${names_count} archive names in ${WINGLESS_NAMES_SOURCE}, expected 39")
endif()
set(WINGLESS_LOOSE_BITMAPS goal.bmp sign.bmp textbox2.bmp instructions.bmp)

set(WINGLESS_ART_DIR ${CMAKE_BINARY_DIR}/art)
set(WINGLESS_CONTENT_DIR ${CMAKE_BINARY_DIR}/content)

set(WINGLESS_ARCHIVE_BMPS)
foreach(name IN LISTS WINGLESS_ARCHIVE_NAMES)
    list(APPEND WINGLESS_ARCHIVE_BMPS ${WINGLESS_ART_DIR}/${name}.bmp)
endforeach()
set(WINGLESS_LOOSE_ART)
set(WINGLESS_LOOSE_CONTENT)
foreach(file IN LISTS WINGLESS_LOOSE_BITMAPS)
    list(APPEND WINGLESS_LOOSE_ART ${WINGLESS_ART_DIR}/${file})
    list(APPEND WINGLESS_LOOSE_CONTENT ${WINGLESS_CONTENT_DIR}/${file})
endforeach()

add_custom_command(
    OUTPUT ${WINGLESS_ARCHIVE_BMPS} ${WINGLESS_LOOSE_ART}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_ART_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:wingless-artgen> ${WINGLESS_ART_DIR} ${WINGLESS_ART_PALETTE} ${WINGLESS_ART_MAPS}
    DEPENDS wingless-artgen ${WINGLESS_ART_PALETTE} ${WINGLESS_ART_MAPS}
    COMMENT "Drawing the game's pictures"
    VERBATIM)

# Commas, because a list would be split into separate arguments on the way to the script.
string(REPLACE ";" "," WINGLESS_ARCHIVE_NAMES_CSV "${WINGLESS_ARCHIVE_NAMES}")
add_custom_command(
    OUTPUT ${WINGLESS_CONTENT_DIR}/datafile.dat
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_CONTENT_DIR}
    COMMAND ${CMAKE_COMMAND} -DDAT=${WINGLESS_DAT} -DART_DIR=${WINGLESS_ART_DIR}
            -DOUT=${WINGLESS_CONTENT_DIR}/datafile.dat -DNAMES=${WINGLESS_ARCHIVE_NAMES_CSV}
            -P ${WINGLESS_ROOT}/tools/artgen/pack.cmake
    DEPENDS ${WINGLESS_ARCHIVE_BMPS} ${WINGLESS_ROOT}/tools/artgen/pack.cmake
    COMMENT "Packing datafile.dat"
    VERBATIM)

set(WINGLESS_COPY_COMMANDS)
foreach(file IN LISTS WINGLESS_LOOSE_BITMAPS)
    list(APPEND WINGLESS_COPY_COMMANDS
         COMMAND ${CMAKE_COMMAND} -E copy ${WINGLESS_ART_DIR}/${file} ${WINGLESS_CONTENT_DIR}/${file})
endforeach()
add_custom_command(
    OUTPUT ${WINGLESS_LOOSE_CONTENT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_CONTENT_DIR}
    ${WINGLESS_COPY_COMMANDS}
    DEPENDS ${WINGLESS_LOOSE_ART}
    COMMENT "Copying the loose bitmaps"
    VERBATIM)

add_custom_target(content ALL DEPENDS ${WINGLESS_CONTENT_DIR}/datafile.dat ${WINGLESS_LOOSE_CONTENT})
