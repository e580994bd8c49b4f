# SPDX-License-Identifier: MIT
# The sound tests read what the build made from data/sound and run the generator again.
if(TARGET sounds)
  add_dependencies(wingless_tests sounds wingless-soundgen)
endif()
