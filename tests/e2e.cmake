# SPDX-License-Identifier: MIT
# The real game in a private X server (Xvfb), driven with real keys, pointer and screenshots.
# Each case is its own test, labelled e2e; they share one lock so two games never fight over
# the CPU while their key presses are being timed.
set(WINGLESS_E2E_CASES
  no_display quit_on_title title_and_help close_on_title close_in_play play_pause_quit
  fullscreen_twice death_in_pit win missing_level1 close_during_message missing_level3
  missing_sign archive_cut_in_half archive_without_names bitmap_a_fifo installed
  window_identity changes_drawn)
foreach(case ${WINGLESS_E2E_CASES})
  add_window_test(e2e.${case} 180 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wingless_e2e.py
    --game $<TARGET_FILE:wingless> --content ${WINGLESS_CONTENT_DIR}
    --work ${CMAKE_BINARY_DIR}/e2e --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND}
    ${case})
endforeach()

# The Debian package unpacked and its launcher given a folder of levels: it needs the package the
# package tests build (plain build only).
if(NOT WINGLESS_SANITIZE)
  add_window_test(e2e.package_folder 300 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wingless_e2e.py
    --game $<TARGET_FILE:wingless> --content ${WINGLESS_CONTENT_DIR} --work ${CMAKE_BINARY_DIR}/e2e
    --package ${CMAKE_BINARY_DIR}/package-test package_folder)
  set_tests_properties(e2e.package_folder PROPERTIES FIXTURES_REQUIRED wingless_deb)
endif()

# Signals and a lost display: the game and the editor started and signalled again and again
# (20 starts of the game, 12 of the editor), and the X server ended during play (6 times); and
# the game signalled at each step of its start-up.
# A small library preloaded into the game sends the signals at chosen steps of its start-up.
add_library(wingless_signal_shim MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/signal_shim.cpp)
# Preloaded ahead of everything, it must not bring the sanitizers' runtime along.
set_target_properties(wingless_signal_shim PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror" LINK_OPTIONS "")
target_link_libraries(wingless_signal_shim PRIVATE ${CMAKE_DL_LIBS})
foreach(case signals_game signals_editor display_lost signals_at_startup)
  add_window_test(e2e.${case} 600 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/signal_e2e.py
    --game $<TARGET_FILE:wingless> --editor $<TARGET_FILE:wingless-edit>
    --signal-shim $<TARGET_FILE:wingless_signal_shim>
    --content ${WINGLESS_CONTENT_DIR} --work ${CMAKE_BINARY_DIR}/signal_e2e
    --runs 20 --editor-runs 12 --lost-runs 6 ${case})
endforeach()

# Full screen under a window manager (openbox): a message box over it, and a screen of
# 1920x1080, which has no 640x480 mode, showing the picture scaled.
foreach(case_screen death_in_full_screen:1024x768 scaled_full_screen:1920x1080)
  string(REPLACE ":" ";" parts ${case_screen})
  list(GET parts 0 case)
  list(GET parts 1 size)
  add_window_test(e2e.${case} 400 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/fullscreen_e2e.py
    --game $<TARGET_FILE:wingless> --content ${WINGLESS_CONTENT_DIR}
    --work ${CMAKE_BINARY_DIR}/fullscreen_e2e --screen ${size} ${case})
endforeach()
