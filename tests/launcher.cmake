# SPDX-License-Identifier: MIT
# The game's launcher given a folder of levels (named in every way), a missing folder or a file,
# its options, and killed outright, without a window:
# the game is replaced by a stand-in that records the levels it would read.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME launcher.folders
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/launcher/launcher_test.py
            --launcher ${CMAKE_SOURCE_DIR}/dist/wingless.sh --check $<TARGET_FILE:wingless-check-level>
            --content ${WINGLESS_CONTENT_DIR}
            --changelog ${CMAKE_SOURCE_DIR}/dist/changelog --work ${CMAKE_BINARY_DIR}/launcher_test)
  set_tests_properties(launcher.folders PROPERTIES TIMEOUT 300)
endif()
