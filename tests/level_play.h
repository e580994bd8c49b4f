// SPDX-License-Identifier: MIT
// Playing one level without the rest of start-up, and holding keys: shared by the hostile-file
// tests, the soak and the fuzz target (fuzz/level_fuzz.cpp).
#pragma once

#include <allegro.h>

#include "content/content.h"
#include "draw/draw.h"
#include "main/game.h"
#include "play/play.h"
#include "screens/screens.h"

enum : unsigned {
    HOLD_LEFT = 0x01,
    HOLD_RIGHT = 0x02,
    HOLD_UP = 0x04,
    HOLD_DOWN = 0x08,
    HOLD_X = 0x10,
    HOLD_ENTER = 0x20,
    HOLD_P = 0x40,
    HOLD_ESC = 0x80
};

// Holds exactly the keys of the play controls named in held.
inline void hold_keys(GameState& g, unsigned held) {
    TickInput in;
    in.left = (held & HOLD_LEFT) != 0;
    in.right = (held & HOLD_RIGHT) != 0;
    in.up = (held & HOLD_UP) != 0;
    in.down = (held & HOLD_DOWN) != 0;
    in.x = (held & HOLD_X) != 0;
    in.enter = (held & HOLD_ENTER) != 0;
    in.p = (held & HOLD_P) != 0;
    in.esc = (held & HOLD_ESC) != 0;
    hold_input(g.platform.held, in);
}

// After the level files have been loaded into slots 0 to levels - 1: the game's own way into
// play, then Play is clicked.
inline void prepare_play(GameState& g, int levels) {
    ready_levels(g, levels);
    start_game(g);
}
