# SPDX-License-Identifier: MIT
# Read by cpack when it packs: every date in the package is the last commit's, so two builds of
# one commit give the same bytes. A SOURCE_DATE_EPOCH already set wins; a source that is not a git
# checkout of its own (a release tarball, or no git installed) takes the newest changelog entry's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  # Only this source's own history: a tarball unpacked inside another checkout must not take its date.
  execute_process(COMMAND git -C ${CPACK_WINGLESS_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE git_failed)
  if(NOT git_failed AND git_top)
    get_filename_component(git_top "${git_top}" REALPATH)
    get_filename_component(source_top "${CPACK_WINGLESS_SOURCE_DIR}" REALPATH)
    if(git_top STREQUAL source_top)
      execute_process(COMMAND git -C ${CPACK_WINGLESS_SOURCE_DIR} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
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
