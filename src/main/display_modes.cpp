// SPDX-License-Identifier: MIT
#include <allegro.h>

#include "main/display_modes.h"

// Stops at the first entry matching both width and height; an empty list gives false.
bool lists_640x480(GFX_MODE_LIST* list) {
    for (int i = 0; i < list->num_modes; ++i)
        if (list->mode[i].width == 640 && list->mode[i].height == 480) return true;
    return false;
}
