// SPDX-License-Identifier: MIT
// The whole run-time state of the game, one record owned by main and passed by reference.
#pragma once

#include <atomic>

#include "content/content.h"
#include "content/sounds.h"
#include "draw/draw.h"
#include "main/platform.h"
#include "play/play.h"
#include "screens/screens.h"

struct BITMAP;

enum {
    SCREEN_TITLE = 0,
    SCREEN_PLAY = 2,
    SCREEN_HELP = 3
};

// Update ticks owed; the timer thread adds, the frame loop takes.
extern std::atomic<int> speed_counter;
void increment_speed_counter();

// M mutes and unmutes on every screen; the game starts with sound on. The sounds a tick reports
// are heard at its end, so that one moment gives one sound: the one that says most.
struct SoundSwitch {
    unsigned char muted = 0;
    unsigned char latch = 0;  // M still held since it last switched
    int sign_ticks = 0;       // ticks the speaker sign still shows after M (0: not shown)
    long long tick = 0;       // ticks run, to tell the moments of the sounds apart
    long long started[SOUND_COUNT] = {};  // the tick each sound was last heard from; 0: not lately
    int pending[SOUND_COUNT] = {};        // reported in this tick, in order, each once
    int pending_count = 0;
};

// How long the speaker sign shows after M: one second.
const int sound_sign_ticks = 30;
// Levels 1 to 4 play the early levels' tune, the rest the late levels' tune.
const int early_levels = 4;

// Pad buttons held when the place changed (a screen left, the pause menu opened or closed) keep
// their old meaning: they count again once let go, so the A that chose "Continue" does not jump.
// So do the keyboard's ENTER and SPACE, which start a game from the title and help screens: the
// ENTER that chose "Goto Menu" is no Play.
struct PadLatch {
    int place = -1;
    unsigned stale = 0;
    unsigned stale_keys = 0;  // bit i: start_keys[i]
};

// The picture on screen, as far as the frame loop needs it: a frame is drawn only when it would
// differ. Besides the state the ticks change, a frame shows the pointer where it is and the fly
// walking while an arrow key is held (the drawing reads both live).
struct ShownPicture {
    int screen = -1;  // the screen of the last frame shown; -1: none yet
    int pointer_x = 0, pointer_y = 0;
    int arrows = 0;  // an arrow key held for the fly (left or right)
    int stale = 1;   // the screen no longer shows that frame: a message box, a mode switch, a loss
};

struct GameState {
    int ticks_per_second = 30;
    int screen_width = 640;
    int screen_height = 480;

    SpriteSet sprites;
    LevelSet level_set;

    int screen_state = SCREEN_TITLE;
    int quit_flag = 0;
    BITMAP* back_buffer = nullptr;

    TitleMenu title;
    PauseMenu pause;
    PlayerState ps;
    LevelProgress progress;
    SignState sign;
    RobotTable robots;
    PlayerFrames player_frames;

    // -1 while the game runs; the exit status once the game has been won inside a tick.
    int end_status = -1;

    Platform platform;
    PadLatch pad_latch;
    SoundSwitch sound;
    ShownPicture shown;
};

// The input the platform reports at this moment. A key is held on the keyboard or by the pad.
bool key_held(const GameState& g, int scancode);
// CHOOSE_PLAY (by the pad, or ENTER or SPACE) or CHOOSE_HELP (by the pad) held.
bool choice_held(const GameState& g, int choice);
int pointer_x(const GameState& g);
int pointer_y(const GameState& g);
int pointer_buttons(const GameState& g);

// Where the pad is used now (PAD_ON_MENUS, PAD_IN_PLAY, PAD_IN_PAUSE).
int pad_place(const GameState& g);
// Before every tick: notes the pad buttons held across a change of place.
void settle_pad(GameState& g);
// Reports a sound unless the player has muted the game; it is heard at the end of the tick.
void sound_event(GameState& g, int sound);
// Hands the tick's sounds to the platform: of the sounds of one moment (this tick and the one
// before) only the one that says most is heard; a sound it replaces that already began is cut.
void flush_sounds(GameState& g);
// The mute key, read once at the head of every tick on every screen: holding M switches once.
// Muting cuts every sound playing; either way the speaker sign shows for a second.
void mute_key(GameState& g);
// The tune that belongs to the screen (MUSIC_TITLE and the rest) and whether it plays now: not
// while muted, nor while the pause menu is open (it holds its place).
int music_for(const GameState& g);
bool music_playing(const GameState& g);

// Shows a message box through the platform. From full screen it is shown over the window, and
// full screen comes back once it is closed; `fullscreen` says what is on screen meanwhile. When
// no graphics mode can be had any more, end_status becomes 1 (after the error's own box).
void show_message(GameState& g, const char* text);
// The same for the box after which the game ends: it stays in the window. Returns -1 when the
// window could not be had (the box was not shown), else 0.
int show_last_message(GameState& g, const char* text);
// The box alone, whatever is on screen (start-up, or no mode left to cover it).
void show_box(GameState& g, const char* text);

// The objects of the level being played.
inline std::vector<object>& current_objects(GameState& g) {
    return g.level_set.levels[g.progress.current_level].object_list;
}
inline const std::vector<object>& current_objects(const GameState& g) {
    return g.level_set.levels[g.progress.current_level].object_list;
}

// Content start-up (pictures, then levels and tables). Returns -1 to go on, else the exit status.
int start_content(GameState& g);

// One pass of the frame loop: the title, help and play blocks in that order. A block draws its
// frame after its ticks ran, or when the picture on screen is not yet its own (ShownPicture).
void run_frame_pass(GameState& g);
// After a pass: waits through the platform while no tick is owed and the picture would not
// change. Returns at once when something is to be done.
void rest_until_change(GameState& g);
// Passes until the quit flag is set (returns 0) or the game is won (returns end_status), resting
// between passes that have nothing to do.
int run_frame_loop(GameState& g);
void present_frame(GameState& g);

// Releases what start-up made, in the game's order: back buffer, level slots, sign text.
void clean_up(GameState& g);
