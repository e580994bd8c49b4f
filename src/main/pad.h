// SPDX-License-Identifier: MIT
// A gamepad as the library reports it, and what its sticks and buttons mean on each screen. The
// pad adds to the keyboard: the game asks it through the same "is it held now" tests.
#pragma once

const int pad_sticks = 4;

// The first pad as the library reports it: its axes paired into sticks, its buttons.
struct PadState {
    int sticks = 0;                      // 0: no pad
    int stick_axes[pad_sticks] = {};     // axes of each stick (a lone last axis is a throttle)
    int stick_pos[pad_sticks][2] = {};   // each axis from -128 to 128, as the library gives it
    unsigned buttons = 0;                // bit n: button n held
};

enum {
    PAD_A = 0,
    PAD_B = 1,
    PAD_X = 2,
    PAD_Y = 3,
    PAD_BACK = 6,
    PAD_START = 7
};

// Where the pad is used; a button can mean something else in each place.
enum {
    PAD_ON_MENUS = 0,  // the title and help screens
    PAD_IN_PLAY = 1,
    PAD_IN_PAUSE = 2,  // the pause menu open
    pad_places = 3
};

// Choices beyond the keyboard's keys (scancodes stay below 128): the Play and Help buttons of
// the title and help screens, chosen without the pointer.
enum {
    CHOOSE_PLAY = 128,
    CHOOSE_HELP = 129
};

// A stick within this of its centre is at rest: worn sticks never settle exactly there.
const int pad_dead_zone = 48;

// Whether the pad holds `input` (a key's scancode, or CHOOSE_PLAY / CHOOSE_HELP) in `place`,
// counting only the buttons in `usable`.
bool pad_holds(const PadState& pad, int place, int input, unsigned usable = ~0u);
