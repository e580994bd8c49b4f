# SPDX-License-Identifier: MIT
# The level editor: its editing operations and its threads' work without a window, and the
# editor itself in a private X server driven with real keys and pointer.
add_executable(wingless_edit_tests ${CMAKE_CURRENT_SOURCE_DIR}/edit/editing_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/edit/play_folder_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/edit/session_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support.cpp)
target_include_directories(wingless_edit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(wingless_edit_tests PRIVATE wingless_editing wingless_png GTest::gtest GTest::gtest_main)
add_dependencies(wingless_edit_tests levels)
if(TARGET content)
  add_dependencies(wingless_edit_tests content)
endif()
target_compile_definitions(wingless_edit_tests PRIVATE
  WINGLESS_CONTENT_DIR="${WINGLESS_CONTENT_DIR}"
  WINGLESS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  WINGLESS_BINARY_DIR="${CMAKE_BINARY_DIR}")
gtest_discover_tests(wingless_edit_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS edit)

# The command line, without a window.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME edit.command_line
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/edit/command_line_test.py
            --editor $<TARGET_FILE:wingless-edit> --dist ${CMAKE_SOURCE_DIR}/dist)
  set_tests_properties(edit.command_line PROPERTIES TIMEOUT 120 LABELS edit)
  # Built with the tests, so that a run of the editor's tests alone (as under ThreadSanitizer)
  # has the program this one starts.
  add_dependencies(wingless_edit_tests wingless-edit)
endif()

# Each case starts its own X server; they share the window tests' lock.
foreach(case place_and_save route play_and_back esc_tap play_deaths close_button paint_copy_save_as kill_and_recover
        play_folder)
  add_window_test(edit_e2e.${case} 300 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/edit_e2e.py
    --editor $<TARGET_FILE:wingless-edit> --replay $<TARGET_FILE:wingless-replay>
    --game $<TARGET_FILE:wingless> --launcher ${CMAKE_SOURCE_DIR}/dist/wingless.sh
    --content ${WINGLESS_CONTENT_DIR} --work ${CMAKE_BINARY_DIR}/edit_e2e ${case})
endforeach()
