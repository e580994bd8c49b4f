// SPDX-License-Identifier: MIT
// The display's full-screen modes as the system's full-screen driver lists them: each system's
// side in display_modes_posix.cpp (X11) and display_modes_windows.cpp (DirectX).
#pragma once

// The size of the display as full screen finds it, when it has no 640x480 mode of its own but
// room for the picture at twice its size or more (on Windows, at its own size or more: DirectX
// cannot centre it in a mode it lacks); else 0 x 0 (640x480 is asked for as ever: a real mode,
// or the library's picture centred at its own size).
void desktop_without_640x480(int& w, int& h);

// Whether the driver's list of modes has 640x480 (of any depth).
struct GFX_MODE_LIST;
bool lists_640x480(GFX_MODE_LIST* list);
