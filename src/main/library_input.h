// The library's keyboard and mouse behind the platform's input tests: the game and the editor
// wire their windows with it.
#pragma once

#include "main/platform.h"

// Points p's input tests at the library's live key and mouse state.
void wire_library_input(Platform& p);
