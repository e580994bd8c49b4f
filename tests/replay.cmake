# SPDX-License-Identifier: MIT
# The scripted replays (tests/replay/*.replay) run the headless replay tool.
if(TARGET wingless-replay)
  add_dependencies(wingless_tests wingless-replay)
endif()
