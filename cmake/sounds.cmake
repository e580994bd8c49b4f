# SPDX-License-Identifier: MIT
# The game's sounds: made from the text descriptions in data/sound by wingless-soundgen, one
# WAV file each, then packed into content/sounds.dat with dat (each object named after its
# description). The game plays them when the archive is there and sound works; without it the
# game is silent and otherwise the same.

get_filename_component(WINGLESS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(WINGLESS_DAT dat REQUIRED)

add_executable(wingless-soundgen ${WINGLESS_ROOT}/tools/soundgen/soundgen.cpp)

file(GLOB WINGLESS_SOUND_SOURCES CONFIGURE_DEPENDS ${WINGLESS_ROOT}/data/sound/*.txt)
list(SORT WINGLESS_SOUND_SOURCES)
set(WINGLESS_SOUND_DIR ${CMAKE_BINARY_DIR}/sound)
set(WINGLESS_SOUND_NAMES)
set(WINGLESS_SOUND_WAVS)
foreach(source IN LISTS WINGLESS_SOUND_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    list(APPEND WINGLESS_SOUND_NAMES ${name})
    list(APPEND WINGLESS_SOUND_WAVS ${WINGLESS_SOUND_DIR}/${name}.wav)
endforeach()

add_custom_command(
    OUTPUT ${WINGLESS_SOUND_WAVS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_SOUND_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:wingless-soundgen> ${WINGLESS_SOUND_DIR} ${WINGLESS_SOUND_SOURCES}
    DEPENDS wingless-soundgen ${WINGLESS_SOUND_SOURCES}
    COMMENT "Making the game's sounds"
    VERBATIM)

string(REPLACE ";" "," WINGLESS_SOUND_NAMES_CSV "${WINGLESS_SOUND_NAMES}")
add_custom_command(
    OUTPUT ${WINGLESS_CONTENT_DIR}/sounds.dat
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_CONTENT_DIR}
    COMMAND ${CMAKE_COMMAND} -DDAT=${WINGLESS_DAT} -DART_DIR=${WINGLESS_SOUND_DIR} -DTYPE=SAMP
            -DOUT=${WINGLESS_CONTENT_DIR}/sounds.dat -DNAMES=${WINGLESS_SOUND_NAMES_CSV}
            -P ${WINGLESS_ROOT}/tools/artgen/pack.cmake
    DEPENDS ${WINGLESS_SOUND_WAVS} ${WINGLESS_ROOT}/tools/artgen/pack.cmake
    COMMENT "Packing sounds.dat"
    VERBATIM)

add_custom_target(sounds ALL DEPENDS ${WINGLESS_CONTENT_DIR}/sounds.dat)
