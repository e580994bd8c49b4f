# SPDX-License-Identifier: MIT
# The game's sounds and music: made from the text descriptions in data/sound (effects) and
# data/music (tunes) by wingless-soundgen, one WAV file each, then packed with dat into
# content/sounds.dat and content/music.dat (each object named after its description). Two
# archives, so that a missing music file leaves the effects as they are. The game plays them
# when they are there and sound works; without them it is silent and otherwise the same.

get_filename_component(WINGLESS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(WINGLESS_DAT dat REQUIRED)

add_executable(wingless-soundgen ${WINGLESS_ROOT}/tools/soundgen/soundgen.cpp)

# Makes OUT_DIR/NAME.wav from each SOURCE_DIR/NAME.txt and packs them into content/ARCHIVE;
# sets <PREFIX>_NAMES and <PREFIX>_WAVS.
function(wingless_sound_archive prefix source_dir out_dir archive what)
    file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.txt)
    list(SORT sources)
    set(names)
    set(wavs)
    foreach(source IN LISTS sources)
        get_filename_component(name ${source} NAME_WE)
        list(APPEND names ${name})
        list(APPEND wavs ${out_dir}/${name}.wav)
    endforeach()
    add_custom_command(
        OUTPUT ${wavs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:wingless-soundgen> ${out_dir} ${sources}
        DEPENDS wingless-soundgen ${sources}
        COMMENT "Making the game's ${what}"
        VERBATIM)
    string(REPLACE ";" "," names_csv "${names}")
    add_custom_command(
        OUTPUT ${WINGLESS_CONTENT_DIR}/${archive}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_CONTENT_DIR}
        COMMAND ${CMAKE_COMMAND} -DDAT=${WINGLESS_DAT} -DART_DIR=${out_dir} -DTYPE=SAMP
                -DOUT=${WINGLESS_CONTENT_DIR}/${archive} -DNAMES=${names_csv}
                -P ${WINGLESS_ROOT}/tools/artgen/pack.cmake
        DEPENDS ${wavs} ${WINGLESS_ROOT}/tools/artgen/pack.cmake
        COMMENT "Packing ${archive}"
        VERBATIM)
    set(${prefix}_NAMES ${names} PARENT_SCOPE)
    set(${prefix}_WAVS ${wavs} PARENT_SCOPE)
endfunction()

set(WINGLESS_SOUND_DIR ${CMAKE_BINARY_DIR}/sound)
wingless_sound_archive(WINGLESS_SOUND ${WINGLESS_ROOT}/data/sound ${WINGLESS_SOUND_DIR} sounds.dat sounds)
set(WINGLESS_MUSIC_DIR ${CMAKE_BINARY_DIR}/music)
wingless_sound_archive(WINGLESS_MUSIC ${WINGLESS_ROOT}/data/music ${WINGLESS_MUSIC_DIR} music.dat music)

add_custom_target(sounds ALL DEPENDS ${WINGLESS_CONTENT_DIR}/sounds.dat ${WINGLESS_CONTENT_DIR}/music.dat)
