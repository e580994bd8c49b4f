// SPDX-License-Identifier: MIT
#include <allegro.h>

#include "main/display_modes.h"
#include "main/screen_fit.h"

// Reads the size from the X11 driver's first listed mode; without a list, both stay 0.
void desktop_without_640x480(int& w, int& h) {
    w = h = 0;
    GFX_MODE_LIST* list = get_gfx_mode_list(GFX_XWINDOWS_FULLSCREEN);
    if (list == nullptr) return;
    const bool has = lists_640x480(list);
    // The mode in force comes first.
    if (!has && list->num_modes > 0 && fit_picture(list->mode[0].width, list->mode[0].height, 640, 480).scale > 1) {
        w = list->mode[0].width;
        h = list->mode[0].height;
    }
    // Freed only after the last read of mode[0], since the entries go with it.
    destroy_gfx_mode_list(list);
}
