# SPDX-License-Identifier: MIT
# The game heard in a private X server: ALSA's default device as a file, read back by the test,
# played at a real device's pace by a preloaded layer (bench/paced_sound.cpp).
# Each case is its own test, labelled e2e, holding the same lock as the other window tests.
find_package(Python3 COMPONENTS Interpreter)
# Holds up the opening of one file, or the library's sound shutdown, while a flag file exists.
add_library(wingless_hold_shim MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/hold_shim.cpp)
# Preloaded ahead of everything, it must not bring the sanitizers' runtime along.
set_target_properties(wingless_hold_shim PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror" LINK_OPTIONS "")
target_link_libraries(wingless_hold_shim PRIVATE ${CMAKE_DL_LIBS})
set(WINGLESS_SOUND_E2E_CASES music heard_and_muted no_sound_device sounds_missing sounds_cut_short
    tunes_of_one_frame million_properties title_loudness
    frames_while_music_loads ends_while_music_plays)
foreach(case ${WINGLESS_SOUND_E2E_CASES})
  if(Python3_Interpreter_FOUND)
    add_test(NAME e2e.sound.${case}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sound_e2e.py
        --content ${WINGLESS_CONTENT_DIR} --work ${CMAKE_BINARY_DIR}/e2e-sound
        --game $<TARGET_FILE:wingless> --shim $<TARGET_FILE:wingless_paced_sound>
        --hold-shim $<TARGET_FILE:wingless_hold_shim> ${case})
  else()
    add_test(NAME e2e.sound.${case} COMMAND ${CMAKE_COMMAND} -E echo "python3 is needed for the e2e tests")
    set_tests_properties(e2e.sound.${case} PROPERTIES WILL_FAIL TRUE)
  endif()
  set_tests_properties(e2e.sound.${case} PROPERTIES LABELS e2e TIMEOUT 180 RESOURCE_LOCK wingless_e2e)
endforeach()
