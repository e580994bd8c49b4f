// SPDX-License-Identifier: MIT
#include "headless/headless.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "headless/state_line.h"
#include "main/game.h"

// Plays a script into the game and prints what comes of it. headless_start hangs the callbacks and
// h on the game's platform, so they share one Headless: before a tick the next input is held and
// the sound lists emptied, during it sounds are collected, after it the state is printed with
// them. ticks_left reads the same position: steps of 5 and 1 with 2 ticks used give -2 + 5 + 1 =
// 4.
long long ticks_left(const Headless& h) {
    if (h.script == nullptr) return 0;
    long long n = -h.used;
    for (size_t k = h.step; k < h.script->steps.size(); ++k) n += h.script->steps[k].repeat;
    return n;
}

namespace {

void print_line(const Headless& h, const std::string& line) {
    std::fputs(line.c_str(), h.out);
    std::fputc('\n', h.out);
    std::fflush(h.out);
}

void headless_message(void* ctx, const char* text) {
    const Headless& h = *static_cast<Headless*>(ctx);
    print_line(h, "{\"t\":" + std::to_string(h.tick) + ",\"message\":" + json_string(text) + "}");
}

// No window to switch: the switch always works.
int headless_set_mode(void*, int) { return 0; }

void headless_before_tick(void* ctx) {
    Headless& h = *static_cast<Headless*>(ctx);
    ++h.tick;
    h.sounds.clear();
    h.cuts.clear();
    HeldInput& held = h.game->platform.held;
    if (h.script == nullptr || h.step >= h.script->steps.size()) {
        hold_input(held, TickInput{});
        return;
    }
    const ScriptStep& s = h.script->steps[h.step];
    hold_input(held, s.input);
    // Counts the tick just fed: with a repeat of 3, used goes 1, 2 and then back to 0 as step
    // moves on, so ticks_left stays exact.
    if (++h.used >= s.repeat) {
        ++h.step;
        h.used = 0;
    }
}

void headless_after_tick(void* ctx) {
    const Headless& h = *static_cast<Headless*>(ctx);
    if (h.print_states && h.game != nullptr) print_line(h, state_line(*h.game, h.tick, h.sounds, h.cuts));
}

void headless_sound(void* ctx, int sound) { static_cast<Headless*>(ctx)->sounds.push_back(sound); }

void headless_cut(void* ctx, int sound) { static_cast<Headless*>(ctx)->cuts.push_back(sound); }

}  // namespace

int headless_start(GameState& g, Headless& h) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    g.platform = Platform{};
    g.platform.ctx = &h;
    g.platform.message = headless_message;
    g.platform.set_mode = headless_set_mode;
    g.platform.before_tick = headless_before_tick;
    g.platform.after_tick = headless_after_tick;
    g.platform.play_sound = headless_sound;
    g.platform.cut_sound = headless_cut;
    g.platform.draw_frames = 0;
    // Set before the content loads, since headless_before_tick follows this pointer unchecked.
    h.game = &g;
    return start_content(g);
}
