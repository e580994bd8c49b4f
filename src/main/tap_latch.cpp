// SPDX-License-Identifier: MIT
#include "main/tap_latch.h"

void latch_press(TapLatch& t, int buttons) { t.pressed.fetch_or(buttons); }

// Taking and clearing the presses in one atomic step loses none: one landing meanwhile counts for
// this tick or the next.
void latch_tick_begins(TapLatch& t) { t.this_tick = t.pressed.exchange(0); }

void latch_tick_ends(TapLatch& t) { t.this_tick = 0; }

int latched_buttons(TapLatch& t, int held_now) {
    t.pressed.fetch_and(~held_now);  // seen held: the press is no tap
    return held_now | t.this_tick;
}

namespace {

const int key_slots = 128;

// Scancode 37 gives bit 5, used in word 1; the shift is unsigned because bit 31 would not fit a
// positive int.
int key_bit(int scancode) { return static_cast<int>(1u << (scancode % 32)); }

}  // namespace

void latch_key_press(KeyTapLatch& t, int scancode) {
    if (scancode >= 0 && scancode < key_slots) latch_press(t.words[scancode / 32], key_bit(scancode));
}

void key_latch_tick_begins(KeyTapLatch& t) {
    for (TapLatch& w : t.words) latch_tick_begins(w);
}

void key_latch_tick_ends(KeyTapLatch& t) {
    for (TapLatch& w : t.words) latch_tick_ends(w);
}

int latched_key(KeyTapLatch& t, int scancode, int held_now) {
    if (scancode < 0 || scancode >= key_slots) return held_now != 0;
    const int bit = key_bit(scancode);
    // Only this key's bit is passed as held, so pending taps of the other 31 keys in the word stay
    // latched.
    return (latched_buttons(t.words[scancode / 32], held_now != 0 ? bit : 0) & bit) != 0;
}
