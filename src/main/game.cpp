// SPDX-License-Identifier: MIT
#include "main/game.h"

#include <allegro.h>

std::atomic<int> speed_counter{0};

void increment_speed_counter() { speed_counter.fetch_add(1); }

namespace {

// Whether `a`, heard in the same moment as `b`, says all that `b` would: `b` is then not heard.
// The fly's moves rank step < land < jump < wall jump (a wall jump also outranks the cling it
// comes with); a door, the win or a death outranks all of them and the key.
bool says_more(int a, int b) {
    const auto rank = [](int sound) {
        switch (sound) {
            case SOUND_STEP: return 1;
            case SOUND_LAND: return 2;
            case SOUND_JUMP: return 3;
            case SOUND_CLING: return 3;
            case SOUND_WALL_JUMP: return 4;
            default: return 0;  // not one of the fly's moves
        }
    };
    switch (a) {
        case SOUND_DOOR:
        case SOUND_WIN:
        case SOUND_DEATH: return b == SOUND_KEY || rank(b) > 0;
        case SOUND_KEY: return b == SOUND_STEP || b == SOUND_LAND;
        default: return rank(b) > 0 && rank(a) > rank(b);
    }
}

// Heard from this tick or the one before.
bool lately(const SoundSwitch& s, int sound) { return s.started[sound] != 0 && s.tick - s.started[sound] <= 1; }

void cut_sound(GameState& g, int sound) {
    if (g.platform.cut_sound != nullptr) g.platform.cut_sound(g.platform.ctx, sound);
}

}  // namespace

void sound_event(GameState& g, int sound) {
    SoundSwitch& s = g.sound;
    if (s.muted != 0 || sound < 0 || sound >= SOUND_COUNT) return;
    for (int i = 0; i < s.pending_count; ++i)
        if (s.pending[i] == sound) return;
    s.pending[s.pending_count++] = sound;
}

void flush_sounds(GameState& g) {
    SoundSwitch& s = g.sound;
    const int count = s.pending_count;
    s.pending_count = 0;
    for (int i = 0; i < count; ++i) {
        const int sound = s.pending[i];
        bool outdone = false;
        for (int j = 0; j < count; ++j) outdone = outdone || says_more(s.pending[j], sound);
        for (int other = 0; other < SOUND_COUNT; ++other)
            outdone = outdone || (says_more(other, sound) && lately(s, other));
        if (outdone) continue;
        for (int other = 0; other < SOUND_COUNT; ++other) {
            if (!says_more(sound, other) || !lately(s, other)) continue;
            cut_sound(g, other);
            s.started[other] = 0;
        }
        s.started[sound] = s.tick;
        if (g.platform.play_sound != nullptr) g.platform.play_sound(g.platform.ctx, sound);
    }
}

void mute_key(GameState& g) {
    SoundSwitch& s = g.sound;
    if (s.sign_ticks > 0) --s.sign_ticks;
    if (!key_held(g, KEY_M)) {
        s.latch = 0;
    } else if (s.latch == 0) {
        s.muted = s.muted ? 0 : 1;
        s.latch = 1;
        s.sign_ticks = sound_sign_ticks;
        if (s.muted != 0) {
            cut_sound(g, SOUND_ALL);
            for (long long& t : s.started) t = 0;
        }
    }
}

int music_for(const GameState& g) {
    if (g.screen_state != SCREEN_PLAY) return MUSIC_TITLE;
    return g.progress.current_level < early_levels ? MUSIC_EARLY : MUSIC_LATE;
}

bool music_playing(const GameState& g) {
    return g.sound.muted == 0 && !(g.screen_state == SCREEN_PLAY && g.pause.paused != 0);
}

void show_box(GameState& g, const char* text) {
    flush_sounds(g);  // what led to the box is heard with it, not after it
    if (g.platform.message != nullptr) g.platform.message(g.platform.ctx, text);
    g.shown.stale = 1;  // the box may have covered the picture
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
    draw_sound_sign(g);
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

bool arrows_held(const GameState& g) { return key_held(g, KEY_LEFT) || key_held(g, KEY_RIGHT); }

// Whether a frame of `screen` drawn now would differ from the picture on screen, the state the
// ticks change aside.
bool picture_changed(const GameState& g, int screen) {
    const ShownPicture& s = g.shown;
    return s.stale != 0 || s.screen != screen || s.pointer_x != pointer_x(g) || s.pointer_y != pointer_y(g) ||
           s.arrows != (arrows_held(g) ? 1 : 0);
}

// What the frame about to be drawn shows. Read before it is drawn: a change in between only
// draws it once more.
void note_shown(GameState& g, int screen) {
    ShownPicture& s = g.shown;
    s.screen = screen;
    s.pointer_x = pointer_x(g);
    s.pointer_y = pointer_y(g);
    s.arrows = arrows_held(g) ? 1 : 0;
    s.stale = 0;
}

// Runs the block's tick once per owed tick, then draws its frame when ticks ran or the picture
// on screen is not this frame. Returns false when the game has ended inside a tick (it was won):
// nothing more runs and nothing is drawn.
bool serve_block(GameState& g, int screen, void (*tick)(GameState&), void (*draw)(GameState&)) {
    bool ran = false;
    while (speed_counter.load() > 0) {
        ran = true;
        if (g.platform.before_tick != nullptr) g.platform.before_tick(g.platform.ctx);
        ++g.sound.tick;
        settle_pad(g);
        mute_key(g);
        // Asked on every screen, so a switch away made on the title is not taken for one in play.
        if (window_was_away(g) && g.screen_state == SCREEN_PLAY) pause_while_away(g);
        else tick(g);
        flush_sounds(g);
        if (g.platform.music != nullptr) g.platform.music(g.platform.ctx, music_for(g), music_playing(g) ? 1 : 0);
        if (g.end_status >= 0) return false;
        speed_counter.fetch_sub(1);
        if (g.platform.after_tick != nullptr) g.platform.after_tick(g.platform.ctx);
    }
    if (g.platform.draw_frames && (ran || picture_changed(g, screen))) {
        note_shown(g, screen);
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
    if (g.screen_state == SCREEN_TITLE && !serve_block(g, SCREEN_TITLE, title_tick, draw_title_frame)) return;
    if (g.screen_state == SCREEN_HELP && !serve_block(g, SCREEN_HELP, help_tick, draw_help_frame)) return;
    if (g.screen_state == SCREEN_PLAY) serve_block(g, SCREEN_PLAY, play_tick, draw_play);
}

void rest_until_change(GameState& g) {
    if (g.platform.wait_for_change == nullptr || speed_counter.load() > 0) return;
    if (g.platform.draw_frames && picture_changed(g, g.screen_state)) return;
    g.platform.wait_for_change(g.platform.ctx);
}

int run_frame_loop(GameState& g) {
    for (;;) {
        // The close button (or a signal) quits as "Quit Game" does, at the head of a pass.
        if (g.platform.close_requested != nullptr && g.platform.close_requested(g.platform.ctx) != 0)
            g.quit_flag = 1;
        if (g.quit_flag != 0) return 0;
        if (g.platform.redraw_wanted != nullptr && g.platform.redraw_wanted(g.platform.ctx) != 0) g.shown.stale = 1;
        run_frame_pass(g);
        if (g.end_status >= 0) return g.end_status;
        // Between two ticks the picture stays the same unless the pointer or a key moves: the
        // loop sleeps until then, leaving the processor to the sound and to everything else.
        rest_until_change(g);
    }
}

void clean_up(GameState& g) {
    if (g.back_buffer != nullptr) destroy_bitmap(g.back_buffer);
    g.back_buffer = nullptr;
    release_levels(g);
}
