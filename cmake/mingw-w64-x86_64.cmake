# SPDX-License-Identifier: MIT
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix): used
# for the library (scripts/windows.sh) and for the game. The posix thread model gives the C++
# threads, mutexes and condition variables; they come from winpthread, linked in statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WINGLESS_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WINGLESS_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WINGLESS_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${WINGLESS_MINGW}-windres)
set(CMAKE_AR ${WINGLESS_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${WINGLESS_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/${WINGLESS_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
