// SPDX-License-Identifier: MIT
#include "main/pad.h"

#include <allegro.h>

namespace {

// The pad's parts: the four directions (stick or D-pad), then its buttons by number.
enum {
    FROM_LEFT = -4,
    FROM_RIGHT = -3,
    FROM_UP = -2,
    FROM_DOWN = -1
};

// What each part holds in each place; 0 holds nothing (no key has scancode 0).
struct PadRow {
    int from;
    int holds[pad_places];
};
const PadRow pad_rows[] = {
    //               title, help     play       pause menu
    {FROM_LEFT, {KEY_LEFT, KEY_LEFT, KEY_LEFT}},
    {FROM_RIGHT, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}},
    {FROM_UP, {KEY_UP, KEY_UP, KEY_UP}},
    {FROM_DOWN, {KEY_DOWN, KEY_DOWN, KEY_DOWN}},
    {PAD_A, {CHOOSE_PLAY, KEY_UP, KEY_ENTER}},
    {PAD_B, {0, KEY_DOWN, 0}},
    {PAD_X, {0, KEY_X, 0}},
    {PAD_Y, {CHOOSE_HELP, 0, 0}},
    {PAD_BACK, {0, KEY_ESC, 0}},
    {PAD_START, {CHOOSE_PLAY, KEY_P, 0}},
};

bool two_axes(const PadState& pad, int s) { return s < pad.sticks && pad.stick_axes[s] == 2; }

// The stick that is the D-pad, or -1. The kernel lists a pad's axes as sticks first, then
// triggers, then the D-pad's hat last; only the usual layouts are trusted, since a trigger at
// rest sits at one end of its axis and would walk for ever. Two sticks: the second is the right
// stick or the hat, either harmless. Four: two sticks, the triggers (paired with a stick axis),
// and the hat.
int dpad_stick(const PadState& pad) {
    if (pad.sticks != 2 && pad.sticks != 4) return -1;
    for (int s = 0; s < pad.sticks; ++s)
        if (!two_axes(pad, s)) return -1;
    return pad.sticks - 1;
}

bool pushed(const PadState& pad, int s, int axis, int sign) {
    return two_axes(pad, s) && pad.stick_pos[s][axis] * sign > pad_dead_zone;
}

bool part_held(const PadState& pad, int from, unsigned usable) {
    if (from >= 0) return from < 32 && ((pad.buttons & usable) >> from & 1u) != 0;
    const int axis = from == FROM_LEFT || from == FROM_RIGHT ? 0 : 1;
    const int sign = from == FROM_LEFT || from == FROM_UP ? -1 : 1;
    const int dpad = dpad_stick(pad);
    return pushed(pad, 0, axis, sign) || (dpad > 0 && pushed(pad, dpad, axis, sign));
}

}  // namespace

bool pad_holds(const PadState& pad, int place, int input, unsigned usable) {
    if (place < 0 || place >= pad_places || input == 0) return false;
    for (const PadRow& row : pad_rows)
        if (row.holds[place] == input && part_held(pad, row.from, usable)) return true;
    return false;
}
