// SPDX-License-Identifier: MIT
// Whether the system's keyboard input can lose a quick tap before the game's tick sees it:
// each system's side in key_taps_posix.cpp and key_taps_windows.cpp. Where it can, the wiring
// latches each key press (tap_latch.h), so a tap counts as held for one tick.
#pragma once

bool keyboard_drops_taps();
