// SPDX-License-Identifier: MIT
#include "editor/test_play.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>

#include "editor/session_parts.h"
#include "main/game.h"

namespace editor_ui {

// While the editor shows the level, the game's messages go to the terminal; in a test play a
// death is counted instead of stopping on a box.
void print_message(void*, const char* text) { std::fprintf(stderr, "wingless-edit: %s\n", text); }

namespace {

void play_message(void* ctx, const char* text) {
    EditSession& ui = *static_cast<EditSession*>(ctx);
    if (std::string(text) == "Game Over") ++ui.play.deaths;
    else ui.play.won = true;
}

// In a test play the game reads every key but ESC: the editor takes ESC from the presses, so that
// a press shorter than a tick ends the play too, and the press that ends it is the editor's own.
int play_key_held(void* ctx, int scancode) {
    const EditSession& ui = *static_cast<const EditSession*>(ctx);
    if (scancode == KEY_ESC) return 0;
    if (ui.play.game_key_held != nullptr) return ui.play.game_key_held(nullptr, scancode);
    return scancode >= 0 && scancode < input_key_slots ? ui.g->platform.held.key[scancode] : 0;
}

}  // namespace

void enter_play(EditSession& ui) {
    if (level(ui).objects.empty()) {
        ui.message = "nothing to play: the level has no objects";
        return;
    }
    GameState& g = *ui.g;
    stage_level(g, level(ui).objects);
    g.platform.message = play_message;
    g.platform.ctx = &ui;
    ui.play.game_key_held = g.platform.key_held;
    g.platform.key_held = play_key_held;
    ui.play.active = true;
    ui.play.deaths = 0;
    ui.play.ticks = 0;
    ui.play.won = false;
    ui.drag.mode = DRAG_NONE;
}

void leave_play(EditSession& ui, const std::string& why) {
    GameState& g = *ui.g;
    ui.play.active = false;
    g.platform.message = print_message;
    g.platform.ctx = nullptr;
    g.platform.key_held = ui.play.game_key_held;
    ui.message = "test play: " + why + " after " + std::to_string(ui.play.ticks / 30) + " s, " +
                 std::to_string(ui.play.deaths) + (ui.play.deaths == 1 ? " death" : " deaths");
    ui.play.ended = ui.ticks;
    stage_view(ui);
}

// The game's play tick reads the held keys itself (in the editor, the real keyboard); the presses
// of the frame are the game's, not the editor's.
void play_ticks(EditSession& ui, int owed) {
    GameState& g = *ui.g;
    for (int t = 0; t < owed && ui.play.active; ++t) {
        play_tick(g);
        ++ui.play.ticks;
        if (ui.play.won || g.end_status >= 0) leave_play(ui, "the door reached");
        else if (g.quit_flag != 0 || g.screen_state != SCREEN_PLAY) leave_play(ui, "ended");
    }
}

// An ESC pressed (not the repeat of one held) in a test play ends it; the keys pressed after it
// in the same frame are the editor's.
bool esc_ends_play(EditSession& s) {
    std::vector<int>& keys = s.in.keys;
    for (size_t n = 0; n < keys.size(); ++n) {
        if ((keys[n] >> 8) != KEY_ESC || repeated(s.in, n)) continue;
        leave_play(s, "ended");
        auto drop = [n](auto& v) { v.erase(v.begin(), v.begin() + static_cast<long>(std::min(n + 1, v.size()))); };
        drop(keys);
        drop(s.in.chars);
        drop(s.in.shifted);
        drop(s.in.repeats);
        return true;
    }
    return false;
}

}  // namespace editor_ui
