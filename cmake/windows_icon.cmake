# SPDX-License-Identifier: MIT
# The Windows program's icon, dist/wingless.ico: the fly's icons (cmake/install.cmake) packed
# into one file. Built only when asked for (the Windows build asks, cmake/windows.cmake).
add_executable(wingless-icopack tools/icopack.cpp)
set(WINGLESS_ICO_SIZES 32 48 256)
set(WINGLESS_ICO_PNGS)
foreach(size IN LISTS WINGLESS_ICO_SIZES)
  list(APPEND WINGLESS_ICO_PNGS ${WINGLESS_DIST_OUT}/wingless-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${WINGLESS_DIST_OUT}/wingless.ico
  COMMAND wingless-icopack ${WINGLESS_DIST_OUT}/wingless.ico ${WINGLESS_ICO_PNGS}
  DEPENDS wingless-icopack ${WINGLESS_ICO_PNGS}
  COMMENT "Packing the Windows icon"
  VERBATIM)
add_custom_target(windows_icon DEPENDS ${WINGLESS_DIST_OUT}/wingless.ico)
