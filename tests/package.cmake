# The Debian package (plain build only: a sanitizer build is never shipped). package.build makes
# it once with CPack; package.contents and package.lintian check it.
if(NOT WINGLESS_SANITIZE)
  find_package(Python3 COMPONENTS Interpreter)
  set(WINGLESS_PACKAGE_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/package/check_package.py)
  set(WINGLESS_PACKAGE_OUT ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package.build
    COMMAND ${Python3_EXECUTABLE} ${WINGLESS_PACKAGE_CHECK} build ${CMAKE_BINARY_DIR} ${WINGLESS_PACKAGE_OUT})
  set_tests_properties(package.build PROPERTIES FIXTURES_SETUP wingless_deb TIMEOUT 600 LABELS package)
  foreach(check contents lintian)
    add_test(NAME package.${check}
      COMMAND ${Python3_EXECUTABLE} ${WINGLESS_PACKAGE_CHECK} ${check} ${WINGLESS_PACKAGE_OUT})
    set_tests_properties(package.${check} PROPERTIES FIXTURES_REQUIRED wingless_deb TIMEOUT 600
                         LABELS package)
  endforeach()
endif()
