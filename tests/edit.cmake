# The level editor: its editing operations and its child processes without a window, and the
# editor itself in a private X server driven with real keys and pointer.
add_executable(wingless_edit_tests ${CMAKE_CURRENT_SOURCE_DIR}/edit/editing_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support.cpp)
target_include_directories(wingless_edit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(wingless_edit_tests PRIVATE wingless_editing GTest::gtest GTest::gtest_main)
target_compile_definitions(wingless_edit_tests PRIVATE
  WINGLESS_CONTENT_DIR="${WINGLESS_CONTENT_DIR}"
  WINGLESS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  WINGLESS_BINARY_DIR="${CMAKE_BINARY_DIR}")
gtest_discover_tests(wingless_edit_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60)
