# SPDX-License-Identifier: MIT
# The fuzz targets (fuzz/): the regression cases of both, a one-minute fuzz run of the levels and
# a half-minute one of the pictures. They build the targets with clang in <build>/fuzz on first
# use and are skipped, not failed, when clang or libFuzzer is missing (fuzz/run.sh exits 77). The
# sanitizer build leaves them to the plain build by default: the targets carry their own
# sanitizers, and a fuzz minute and a half a run is enough.
if(WINGLESS_SANITIZE)
  set(wingless_fuzz_default OFF)
else()
  set(wingless_fuzz_default ON)
endif()
option(WINGLESS_FUZZ_TESTS "Register the fuzz regression cases and a short fuzz run" ${wingless_fuzz_default})

if(WINGLESS_FUZZ_TESTS)
  set(wingless_fuzz_run ${CMAKE_SOURCE_DIR}/fuzz/run.sh)
  add_test(NAME fuzz_regressions COMMAND ${wingless_fuzz_run} regress)
  add_test(NAME fuzz_one_minute COMMAND ${wingless_fuzz_run} fuzz 60)
  add_test(NAME fuzz_content_half_minute COMMAND ${wingless_fuzz_run} fuzz-content 30)
  set_tests_properties(fuzz_regressions fuzz_one_minute fuzz_content_half_minute PROPERTIES
    ENVIRONMENT "FUZZ_BUILD=${CMAKE_BINARY_DIR}/fuzz;WINGLESS_FUZZ_CONTENT=${WINGLESS_CONTENT_DIR}"
    SKIP_RETURN_CODE 77
    LABELS fuzz
    TIMEOUT 1200)
endif()

if(WINGLESS_FUZZ_TESTS)
  # The fuzz minute keeps both cores busy; the window tests time real key presses and are
  # not run beside it.
  set_tests_properties(fuzz_one_minute fuzz_content_half_minute PROPERTIES RESOURCE_LOCK wingless_e2e)
endif()
