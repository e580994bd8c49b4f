// SPDX-License-Identifier: MIT
#include "main/tap_latch.h"

void latch_press(TapLatch& t, int buttons) { t.pressed.fetch_or(buttons); }

void latch_tick_begins(TapLatch& t) { t.this_tick = t.pressed.exchange(0); }

void latch_tick_ends(TapLatch& t) { t.this_tick = 0; }

int latched_buttons(TapLatch& t, int held_now) {
    t.pressed.fetch_and(~held_now);  // seen held: the press is no tap
    return held_now | t.this_tick;
}
