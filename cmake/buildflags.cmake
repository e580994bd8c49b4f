# SPDX-License-Identifier: MIT
# Debian's build flags (dpkg-buildflags, all hardening on): the stack protector, fortified
# functions, read-only relocations bound at start-up. File paths are mapped out of the objects so
# a build in any directory gives the same program. Optimised builds only (fortify needs the
# optimiser), never with the sanitizers, and only where dpkg-dev is installed.
find_program(WINGLESS_BUILDFLAGS dpkg-buildflags)
if(WINGLESS_BUILDFLAGS AND NOT WINGLESS_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${WINGLESS_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses -g and -O; the path map is made for both trees below.
    list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$|^-ffile-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  message(STATUS "Debian's build flags (hardening=+all) are on")
else()
  message(STATUS "Debian's build flags are off (no dpkg-buildflags, a sanitizer or a Debug build)")
endif()
