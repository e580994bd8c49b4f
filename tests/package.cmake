# SPDX-License-Identifier: MIT
# The Debian package (plain build only: a sanitizer build is never shipped). package.build makes
# it once with CPack; package.contents, package.lintian and package.metadata check it,
# package.twice builds it twice from scratch.
if(NOT WINGLESS_SANITIZE)
  find_package(Python3 COMPONENTS Interpreter)
  set(WINGLESS_PACKAGE_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/package/check_package.py)
  set(WINGLESS_PACKAGE_OUT ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package.build
    COMMAND ${Python3_EXECUTABLE} ${WINGLESS_PACKAGE_CHECK} build ${CMAKE_BINARY_DIR} ${WINGLESS_PACKAGE_OUT})
  set_tests_properties(package.build PROPERTIES FIXTURES_SETUP wingless_deb TIMEOUT 600 LABELS package)
  foreach(check contents lintian metadata)
    add_test(NAME package.${check}
      COMMAND ${Python3_EXECUTABLE} ${WINGLESS_PACKAGE_CHECK} ${check} ${WINGLESS_PACKAGE_OUT})
    set_tests_properties(package.${check} PROPERTIES FIXTURES_REQUIRED wingless_deb TIMEOUT 600
                         LABELS package)
  endforeach()
  # What setup.sh --package installs gives every program CPack and the packaging rules look for.
  add_test(NAME package.tools
    COMMAND ${Python3_EXECUTABLE} ${WINGLESS_PACKAGE_CHECK} tools ${CMAKE_SOURCE_DIR} ${CMAKE_ROOT})
  set_tests_properties(package.tools PROPERTIES TIMEOUT 120 LABELS package)
  # Two fresh trees built and packed from this source; slow, so it builds only what is shipped.
  add_test(NAME package.twice
    COMMAND ${Python3_EXECUTABLE} ${WINGLESS_PACKAGE_CHECK} twice ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/package-twice)
  set_tests_properties(package.twice PROPERTIES TIMEOUT 1800 LABELS package)
endif()
