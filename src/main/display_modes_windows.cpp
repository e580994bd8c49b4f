// SPDX-License-Identifier: MIT
#include <allegro.h>

#include "main/display_modes.h"
#include "main/screen_fit.h"

void desktop_without_640x480(int& w, int& h) {
    w = h = 0;
    GFX_MODE_LIST* list = get_gfx_mode_list(GFX_DIRECTX_ACCEL);
    if (list == nullptr) return;
    const bool has = lists_640x480(list);
    destroy_gfx_mode_list(list);
    // DirectX lists its modes by size, not the one in force first: the desktop's is that one.
    // Without 640x480 DirectDraw has no mode to centre the picture in, and asking for it fails
    // after taking the window away: the desktop's own size is used even at the picture's size.
    int dw = 0, dh = 0;
    if (!has && get_desktop_resolution(&dw, &dh) == 0 && dw >= 640 && dh >= 480) {
        w = dw;
        h = dh;
    }
}
