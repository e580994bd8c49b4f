// SPDX-License-Identifier: MIT
#include <allegro.h>

#include "main/pad_look.h"

namespace {

bool pad_started = false;
int polls_since_look = 0;

// The library keeps the last state of a pad pulled out (a button held then would stay held):
// its support is started again this often, in ticks. That reopens the device, whose driver
// reports the pad's present state at once; without a pad it is a failed open or two.
const int look_again_every = 60;

}  // namespace

void begin_pad_look() {
    // Without a pad this succeeds with none; a failure only means no pad either.
    pad_started = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    polls_since_look = 0;
}

bool with_pad(void (*read)()) {
    if (!pad_started) return false;
    if (++polls_since_look >= look_again_every) {
        polls_since_look = 0;
        remove_joystick();
        pad_started = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    }
    if (num_joysticks > 0) poll_joystick();
    read();
    return true;
}
