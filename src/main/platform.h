// SPDX-License-Identifier: MIT
// The seam between the game logic and the machine: input, message boxes, graphics modes, the
// screen, and hooks around each tick. The game wires it to the library; tests and tools to a
// recorder that holds its own input.
#pragma once

#include "main/pad.h"

struct BITMAP;

enum {
    MODE_FULLSCREEN = 0,  // the library's autodetected full-screen request
    MODE_WINDOWED = 2     // the library's autodetected window request
};

// Key slots, indexed by the library's scancodes (KEY_LEFT and the rest; KEY_MAX is 127).
const int input_key_slots = 128;

// Input held by a platform without devices: what the headless tools, the editor's searches and
// the tests play with.
struct HeldInput {
    unsigned char key[input_key_slots] = {};
    int pointer_x = 0, pointer_y = 0;
    int buttons = 0;  // bit 0: the left button
    PadState pad;     // no pad unless a test holds one
};

// The input of one tick as a script line gives it.
struct TickInput {
    bool left = false, right = false, up = false, down = false;
    bool x = false, p = false, enter = false, esc = false, q = false, m = false;
    bool button = false;
    int mouse_x = 0, mouse_y = 0;
};

// Holds exactly what `in` names: every other key up.
void hold_input(HeldInput& held, const TickInput& in);

struct Platform {
    void* ctx = nullptr;
    // Input, asked at the moment of each test, never copied once a tick: a key that changes
    // during a tick is seen from then on. Null: `held` answers.
    int (*key_held)(void* ctx, int scancode) = nullptr;
    int (*pointer_x)(void* ctx) = nullptr;
    int (*pointer_y)(void* ctx) = nullptr;
    int (*pointer_buttons)(void* ctx) = nullptr;
    // The pad as it is at the moment. Null: `held` answers.
    const PadState* (*pad)(void* ctx) = nullptr;
    HeldInput held;
    // A modal message box; returns when the user has closed it. The game leaves full screen
    // for it first (show_message), since full screen would cover it and hold the input.
    void (*message)(void* ctx, const char* text) = nullptr;
    // Sets the 640x480 window or full screen; returns 0 on success, as the library does. Full
    // screen on a display without a 640x480 mode shows the picture scaled (screen_fit.h).
    int (*set_mode)(void* ctx, int mode) = nullptr;
    // Copies a finished 640x480 frame to the screen, where the mode set places it.
    void (*show_frame)(void* ctx, BITMAP* frame) = nullptr;
    // Called around every tick the frame loop runs (tools feed input and record state here).
    void (*before_tick)(void* ctx) = nullptr;
    void (*after_tick)(void* ctx) = nullptr;
    // Asked at the head of every pass of the frame loop: non-zero once the player has asked the
    // window to close (its close button) or a signal has asked the program to end. The request
    // may come from another thread.
    int (*close_requested)(void* ctx) = nullptr;
    // Asked before every tick: non-zero when the window has lost the focus since the last ask,
    // or is without it now. Null: the window never loses it.
    int (*focus_lost)(void* ctx) = nullptr;
    // A sound the game makes (SOUND_JUMP and the rest, content/sounds.h), reported the moment it
    // happens; the game has already left out what the player muted. Null: the game is silent.
    void (*play_sound)(void* ctx, int sound) = nullptr;
    // Cuts a sound already playing (SOUND_ALL: every one) quickly, without a click: a sound of
    // the same moment that says more took its place, or M muted the game. Null: nothing to cut.
    void (*cut_sound)(void* ctx, int sound) = nullptr;
    // Asked after every tick: the tune that belongs to the screen now (MUSIC_TITLE and the rest,
    // MUSIC_NONE for none) and whether it plays (0: it holds its place, silent). A new tune
    // starts from its beginning. Null: no music.
    void (*music)(void* ctx, int tune, int playing) = nullptr;
    // A pass of the frame loop that found nothing to draw waits here, without using the
    // processor, until the picture may change: a tick is owed, the pointer moved, a key changed,
    // or the window must be drawn again. It may return early. Null: returns at once (the loop
    // passes again and again, as the headless tools drive it).
    void (*wait_for_change)(void* ctx) = nullptr;
    // Asked at the head of every pass: non-zero once the picture on screen was lost and must be
    // drawn again (say, the window came back from behind another program). Null: never lost.
    int (*redraw_wanted)(void* ctx) = nullptr;
    // 0: the frame loop skips drawing (headless replays).
    int draw_frames = 1;
};
