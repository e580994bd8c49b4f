# SPDX-License-Identifier: MIT
# The gamepad, the pause when the window loses the focus, and pointer taps, in a real window.
# The pad is a small library preloaded into the game that answers for the first joystick
# device from a FIFO the test writes.
add_library(wingless_pad_shim MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/pad_shim.cpp)
# Preloaded ahead of everything, it must not bring the sanitizers' runtime along.
set_target_properties(wingless_pad_shim PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror" LINK_OPTIONS "")
target_link_libraries(wingless_pad_shim PRIVATE ${CMAKE_DL_LIBS})
foreach(case pad_on_title pad_plugged_later pad_pulled_out pad_reopened focus_in_play focus_after_game_over tap_on_play)
  add_window_test(e2e.${case} 180 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/pad_e2e.py
    --pad-shim $<TARGET_FILE:wingless_pad_shim>
    --game $<TARGET_FILE:wingless> --content ${WINGLESS_CONTENT_DIR}
    --work ${CMAKE_BINARY_DIR}/e2e ${case})
endforeach()
