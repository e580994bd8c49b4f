// SPDX-License-Identifier: MIT
#include "main/game.h"

#include <allegro.h>

std::atomic<int> speed_counter{0};

void increment_speed_counter() { speed_counter.fetch_add(1); }

void sound_event(GameState& g, int sound) {
    if (g.sound.muted == 0 && g.platform.play_sound != nullptr) g.platform.play_sound(g.platform.ctx, sound);
}

void mute_key(GameState& g) {
    SoundSwitch& s = g.sound;
    if (!key_held(g, KEY_M)) {
        s.latch = 0;
    } else if (s.latch == 0) {
        s.muted = s.muted ? 0 : 1;
        s.latch = 1;
    }
}

void show_box(GameState& g, const char* text) {
    if (g.platform.message != nullptr) g.platform.message(g.platform.ctx, text);
}

namespace {

// A full-screen picture covers the box and holds the keyboard and pointer: the box is shown over
// the window. Returns false when no mode could be had (the game then ends with 1).
bool window_for_box(GameState& g) {
    if (g.pause.fullscreen == 0 || g.platform.message == nullptr) return true;
    if (set_screen_mode(g, 0) == 0) return true;
    g.end_status = 1;
    return false;
}

}  // namespace

void show_message(GameState& g, const char* text) {
    const bool was_full = g.pause.fullscreen != 0;
    if (!window_for_box(g)) return;
    show_box(g, text);
    // Back to full screen, or the window where it cannot be had any more.
    if (was_full && g.pause.fullscreen == 0 && set_screen_mode(g, 1) < 0) g.end_status = 1;
}

int show_last_message(GameState& g, const char* text) {
    if (!window_for_box(g)) return -1;
    show_box(g, text);
    return 0;
}

int start_content(GameState& g) {
    if (load_sprite_set(g) < 0) return 1;
    const int status = load_level_set(g);
    if (status != 0) return status;
    return -1;
}

void present_frame(GameState& g) {
    if (g.sprites.mouse_cursor != nullptr)
        draw_sprite(g.back_buffer, g.sprites.mouse_cursor, pointer_x(g), pointer_y(g));
    if (g.platform.show_frame != nullptr) g.platform.show_frame(g.platform.ctx, g.back_buffer);
    clear_to_color(g.back_buffer, 0);
}

namespace {

// Whether the window has been without the focus since the last ask.
bool window_was_away(GameState& g) {
    return g.platform.focus_lost != nullptr && g.platform.focus_lost(g.platform.ctx) != 0;
}

// Runs the block's tick once per owed tick, then draws its frame. Returns false when the game
// has ended inside a tick (it was won): nothing more runs and nothing is drawn.
bool serve_block(GameState& g, void (*tick)(GameState&), void (*draw)(GameState&)) {
    while (speed_counter.load() > 0) {
        if (g.platform.before_tick != nullptr) g.platform.before_tick(g.platform.ctx);
        settle_pad(g);
        mute_key(g);
        // Asked on every screen, so a switch away made on the title is not taken for one in play.
        if (window_was_away(g) && g.screen_state == SCREEN_PLAY) pause_while_away(g);
        else tick(g);
        if (g.end_status >= 0) return false;
        speed_counter.fetch_sub(1);
        if (g.platform.after_tick != nullptr) g.platform.after_tick(g.platform.ctx);
    }
    if (g.platform.draw_frames) {
        draw(g);
        present_frame(g);
    }
    return true;
}

void draw_title_frame(GameState& g) { draw_title(g); }
void draw_help_frame(GameState& g) { draw_help(g); }
void draw_play(GameState& g) { draw_play_frame(g); }

}  // namespace

void run_frame_pass(GameState& g) {
    if (g.screen_state == SCREEN_TITLE && !serve_block(g, title_tick, draw_title_frame)) return;
    if (g.screen_state == SCREEN_HELP && !serve_block(g, help_tick, draw_help_frame)) return;
    if (g.screen_state == SCREEN_PLAY) serve_block(g, play_tick, draw_play);
}

int run_frame_loop(GameState& g) {
    for (;;) {
        // The close button (or a signal) quits as "Quit Game" does, at the head of a pass.
        if (g.platform.close_requested != nullptr && g.platform.close_requested(g.platform.ctx) != 0)
            g.quit_flag = 1;
        if (g.quit_flag != 0) return 0;
        run_frame_pass(g);
        if (g.end_status >= 0) return g.end_status;
    }
}

void clean_up(GameState& g) {
    if (g.back_buffer != nullptr) destroy_bitmap(g.back_buffer);
    g.back_buffer = nullptr;
    release_levels(g);
}
