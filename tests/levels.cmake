# SPDX-License-Identifier: MIT
# The shipped levels: the checker's rules, its own search finding a way through each, every shipped
# solution with its slack, and the whole game played through from the first level to the win.
if(TARGET wingless-levels AND TARGET wingless-replay)
  set(solutions ${CMAKE_SOURCE_DIR}/data/levels/solutions)
  add_test(NAME levels_check COMMAND wingless-levels --must-solve WORKING_DIRECTORY ${WINGLESS_CONTENT_DIR})
  set_tests_properties(levels_check PROPERTIES TIMEOUT 600)
  # The slack every press of a solution keeps, level by level: forgiving at first, narrowing to a
  # tick either way in the last two levels.
  set(slack_1 4)
  set(slack_2 4)
  set(slack_3 2)
  set(slack_4 2)
  set(slack_5 2)
  set(slack_6 2)
  set(slack_7 1)
  set(slack_8 1)
  foreach(k 1 2 3 4 5 6 7 8)
    add_test(NAME levels_solution_${k}
      COMMAND wingless-levels --play Level${k}.kmp ${solutions}/Level${k}.script --slack ${slack_${k}}
      WORKING_DIRECTORY ${WINGLESS_CONTENT_DIR})
  endforeach()
  # One run through the real replay tool: each solution starts where the one before it passed the door.
  add_test(NAME levels_full_game
    COMMAND sh -c "cat \"$1\"/Level1.script \"$1\"/Level2.script \"$1\"/Level3.script \"$1\"/Level4.script \"$1\"/Level5.script \"$1\"/Level6.script \"$1\"/Level7.script \"$1\"/Level8.script > \"$2\" && out=$(\"$3\" \"$2\") && echo \"$out\" | tail -n 1 | grep -q '\"event\":\"win\"' && echo \"$out\" | grep -q '\"message\":\"You just beat'"
      sh ${solutions} ${CMAKE_BINARY_DIR}/levels_full_game.script $<TARGET_FILE:wingless-replay>
    WORKING_DIRECTORY ${WINGLESS_CONTENT_DIR})
  set_tests_properties(levels_check levels_full_game PROPERTIES DEPENDS levels)
endif()
