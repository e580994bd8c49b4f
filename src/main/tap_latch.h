// SPDX-License-Identifier: MIT
// Pointer taps between two ticks. The screens ask whether a button is held at the moment of
// each tick; a press that begins and ends between two ticks (a touchpad's tap) would never be
// seen. The latch reports such a press as held for one tick; a press seen held is no tap, so a
// press held over ticks is reported exactly as the pointer gives it.
#pragma once

#include <atomic>

struct TapLatch {
    std::atomic<int> pressed{0};  // buttons pressed since the last tick began, not yet seen held
    int this_tick = 0;            // the taps the running tick reports
};

// The device's thread: buttons went down.
void latch_press(TapLatch& t, int buttons);
// A tick begins: it reports the taps made since the last one began.
void latch_tick_begins(TapLatch& t);
// A tick ends: its taps are spent.
void latch_tick_ends(TapLatch& t);
// The buttons a test sees: those held now, and this tick's taps.
int latched_buttons(TapLatch& t, int held_now);

// The keyboard's taps, the same way for each of its 128 scancodes (KEY_A and the rest).
struct KeyTapLatch {
    TapLatch words[4];  // scancode k is bit k % 32 of word k / 32
};

// The device's thread: a key went down.
void latch_key_press(KeyTapLatch& t, int scancode);
void key_latch_tick_begins(KeyTapLatch& t);
void key_latch_tick_ends(KeyTapLatch& t);
// Whether a test sees the key down: held now, or tapped for this tick.
int latched_key(KeyTapLatch& t, int scancode, int held_now);
