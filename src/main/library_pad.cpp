// SPDX-License-Identifier: MIT
#include "main/library_pad.h"

#include <allegro.h>

#include <algorithm>

namespace {

// The library keeps one joystick state for the process; so does this reader of it.
PadState pad_state;
bool pad_started = false;
int polls_since_look = 0;

// The library finds pads only when its joystick support starts, and keeps the last state of a
// pad pulled out (a button held then would stay held): start it again this often, in ticks.
// That reopens the device, whose driver reports the pad's present state at once; without a
// pad it is a failed open or two.
const int look_again_every = 60;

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

void install_library_pad() {
    // Without a pad this succeeds with none; a failure only means no pad either.
    pad_started = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    polls_since_look = 0;
}

void poll_library_pad() {
    if (!pad_started) return;
    if (++polls_since_look >= look_again_every) {
        polls_since_look = 0;
        remove_joystick();
        pad_started = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    }
    if (num_joysticks > 0) poll_joystick();
    read_pad();
}

const PadState& library_pad_state() { return pad_state; }
