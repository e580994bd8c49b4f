// SPDX-License-Identifier: MIT
// Input as the game logic sees it: whatever the platform reports at the moment of the test.
#include <allegro.h>

#include "main/game.h"

static_assert(KEY_MAX <= input_key_slots, "every scancode has a slot");

namespace {

const PadState& pad_now(const GameState& g) {
    const Platform& p = g.platform;
    return p.pad != nullptr ? *p.pad(p.ctx) : p.held.pad;
}

bool pad_held(const GameState& g, int input) {
    const PadState& pad = pad_now(g);
    if (pad.sticks == 0 && pad.buttons == 0) return false;  // no pad: the route searches' case
    const int place = pad_place(g);
    // Until the next tick notes a change of place, every button held counts as held across it.
    const unsigned usable = place == g.pad_latch.place ? ~g.pad_latch.stale : 0u;
    return pad_holds(pad, place, input, usable);
}

bool keyboard_held(const Platform& p, int scancode) {
    if (p.key_held != nullptr) return p.key_held(p.ctx, scancode) != 0;
    return scancode >= 0 && scancode < input_key_slots && p.held.key[scancode] != 0;
}

// The keys that play from the title and help screens, as the pad's A does.
const int start_keys[] = {KEY_ENTER, KEY_SPACE};

unsigned start_keys_held(const Platform& p) {
    unsigned held = 0;
    for (unsigned i = 0; i < sizeof start_keys / sizeof start_keys[0]; ++i)
        if (keyboard_held(p, start_keys[i])) held |= 1u << i;
    return held;
}

}  // namespace

int pad_place(const GameState& g) {
    if (g.screen_state != SCREEN_PLAY) return PAD_ON_MENUS;
    return g.pause.paused != 0 ? PAD_IN_PAUSE : PAD_IN_PLAY;
}

void settle_pad(GameState& g) {
    PadLatch& l = g.pad_latch;
    const unsigned held = pad_now(g).buttons;
    const unsigned keys = start_keys_held(g.platform);
    const int place = pad_place(g);
    if (place != l.place) {
        l.stale = l.place < 0 ? 0u : held;  // at the start there was no place before
        l.stale_keys = l.place < 0 ? 0u : keys;
        l.place = place;
    } else {
        l.stale &= held;  // let go, a button means what it means here when pressed again
        l.stale_keys &= keys;
    }
}

bool key_held(const GameState& g, int scancode) { return keyboard_held(g.platform, scancode) || pad_held(g, scancode); }

bool choice_held(const GameState& g, int choice) {
    if (choice == CHOOSE_PLAY && g.screen_state != SCREEN_PLAY) {
        const int place = pad_place(g);
        const unsigned usable = place == g.pad_latch.place ? ~g.pad_latch.stale_keys : 0u;
        if ((start_keys_held(g.platform) & usable) != 0) return true;
    }
    return pad_held(g, choice);
}

int pointer_x(const GameState& g) {
    const Platform& p = g.platform;
    return p.pointer_x != nullptr ? p.pointer_x(p.ctx) : p.held.pointer_x;
}

int pointer_y(const GameState& g) {
    const Platform& p = g.platform;
    return p.pointer_y != nullptr ? p.pointer_y(p.ctx) : p.held.pointer_y;
}

int pointer_buttons(const GameState& g) {
    const Platform& p = g.platform;
    return p.pointer_buttons != nullptr ? p.pointer_buttons(p.ctx) : p.held.buttons;
}

void hold_input(HeldInput& held, const TickInput& in) {
    held = HeldInput{};
    held.key[KEY_LEFT] = in.left;
    held.key[KEY_RIGHT] = in.right;
    held.key[KEY_UP] = in.up;
    held.key[KEY_DOWN] = in.down;
    held.key[KEY_X] = in.x;
    held.key[KEY_P] = in.p;
    held.key[KEY_ENTER] = in.enter;
    held.key[KEY_ESC] = in.esc;
    held.key[KEY_Q] = in.q;
    held.key[KEY_M] = in.m;
    held.buttons = in.button ? 1 : 0;
    held.pointer_x = in.mouse_x;
    held.pointer_y = in.mouse_y;
}
