# The frame tool's tests run the built tool and read its PNG back through libpng.
if(TARGET wingless-shot)
  add_dependencies(wingless_tests wingless-shot)
  target_link_libraries(wingless_tests PRIVATE PNG::PNG)
endif()
