// SPDX-License-Identifier: MIT
// Windows: the window's icon is the program's resource named allegro_icon, which the library
// gives its window class (cmake/windows.cmake puts the fly there); the title is set with
// set_window_title. Windows groups a program's windows by the program itself.
#include "main/window_identity.h"

void name_the_window(const char*, const char*) {}
