// SPDX-License-Identifier: MIT
#include "main/library_pad.h"

#include <allegro.h>

#include <algorithm>

#include "main/pad_look.h"

namespace {

// The library keeps one joystick state for the process; so does this reader of it.
PadState pad_state;

void read_pad() {
    pad_state = PadState{};
    if (num_joysticks < 1) return;
    const JOYSTICK_INFO& j = joy[0];
    pad_state.sticks = std::min(j.num_sticks, pad_sticks);
    for (int s = 0; s < pad_state.sticks; ++s) {
        pad_state.stick_axes[s] = j.stick[s].num_axis;
        for (int a = 0; a < std::min(j.stick[s].num_axis, 2); ++a) pad_state.stick_pos[s][a] = j.stick[s].axis[a].pos;
    }
    for (int b = 0; b < std::min(j.num_buttons, 32); ++b)
        if (j.button[b].b != 0) pad_state.buttons |= 1u << b;
}

}  // namespace

void install_library_pad() { begin_pad_look(); }

void poll_library_pad() {
    // While the pad cannot be read (being looked for), there is none.
    if (!with_pad(read_pad)) pad_state = PadState{};
}

const PadState& library_pad_state() { return pad_state; }
