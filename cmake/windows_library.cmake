# SPDX-License-Identifier: MIT
# The game library for Windows: Allegro built static by scripts/windows.sh, installed under
# WINGLESS_ALLEGRO_WINDOWS (its include/ and lib/liballeg.a; it has no pkg-config file).
set(WINGLESS_ALLEGRO_WINDOWS "" CACHE PATH "Allegro for Windows, as scripts/windows.sh installs it")
find_path(WINGLESS_ALLEGRO_INCLUDE allegro.h PATHS ${WINGLESS_ALLEGRO_WINDOWS}/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_library(WINGLESS_ALLEGRO_LIB alleg PATHS ${WINGLESS_ALLEGRO_WINDOWS}/lib NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
if(NOT WINGLESS_ALLEGRO_INCLUDE OR NOT WINGLESS_ALLEGRO_LIB)
  message(FATAL_ERROR "no Allegro for Windows in WINGLESS_ALLEGRO_WINDOWS='${WINGLESS_ALLEGRO_WINDOWS}' "
                      "(scripts/windows.sh builds it)")
endif()
set(ALLEGRO_INCLUDE_DIRS ${WINGLESS_ALLEGRO_INCLUDE})
set(ALLEGRO_CFLAGS_OTHER -DALLEGRO_STATICLINK)
set(ALLEGRO_LIBRARIES ${WINGLESS_ALLEGRO_LIB} kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw dxguid
    winmm dsound)
