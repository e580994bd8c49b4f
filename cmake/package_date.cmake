# SPDX-License-Identifier: MIT
# Read by cpack when it packs: every date in the package is the last commit's, so two builds of
# one commit give the same bytes. A SOURCE_DATE_EPOCH already set wins; outside a git checkout
# the newest changelog entry's date is used.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_WINGLESS_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_WINGLESS_SOURCE_DIR}/dist/changelog
                            -S Timestamp
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(WARNING "no commit or changelog date: the package carries today's dates")
  endif()
endif()
