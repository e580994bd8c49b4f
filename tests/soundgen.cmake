# SPDX-License-Identifier: MIT
# The sound tests read what the build made from data/sound and run the generator again.
if(TARGET sounds)
  add_dependencies(wingless_tests sounds wingless-soundgen)
endif()
# What a listener hears of them, in figures (loudness, likeness), for the tests that judge them.
target_sources(wingless_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sound_measure.cpp)
