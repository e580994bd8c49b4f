// SPDX-License-Identifier: MIT
// X11's headers stay in this file: their macros (None, Status, Bool) would clash with the game's.
#include "main/window_identity.h"

#include <allegro.h>
#include <xalleg.h>

#include "wingless.xpm"  // drawn by the build from the fly's art

// The library's icon for its windows; no header declares it.
extern "C" void* allegro_icon;

void name_the_window(const char* name, const char* group) {
    xwin_set_window_name(name, group);
    allegro_icon = const_cast<char**>(wingless_xpm);
}
