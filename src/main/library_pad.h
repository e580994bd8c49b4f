// SPDX-License-Identifier: MIT
// The library's joystick behind the platform's pad: the game reads the first pad with it.
#pragma once

#include "main/pad.h"

// Starts the library's joystick support; with no pad attached there is simply none.
void install_library_pad();
// Reads the pad once a tick (the game's ticks call it); every two seconds looks again for the
// pad, so one plugged in later is found and one pulled out is gone.
void poll_library_pad();
// The pad as the last poll found it.
const PadState& library_pad_state();
