# SPDX-License-Identifier: MIT
# The frame tool's tests run the built tool.
if(TARGET wingless-shot)
  add_dependencies(wingless_tests wingless-shot)
endif()
