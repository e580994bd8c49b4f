// Input as the game logic sees it: whatever the platform reports at the moment of the test.
#include <allegro.h>

#include "main/game.h"

static_assert(KEY_MAX <= input_key_slots, "every scancode has a slot");

bool key_held(const GameState& g, int scancode) {
    const Platform& p = g.platform;
    if (p.key_held != nullptr) return p.key_held(p.ctx, scancode) != 0;
    return scancode >= 0 && scancode < input_key_slots && p.held.key[scancode] != 0;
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
