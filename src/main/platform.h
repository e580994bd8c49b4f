// SPDX-License-Identifier: MIT
// The seam between the game logic and the machine: message boxes, graphics modes, the screen,
// and hooks around each tick. The game wires it to the library; tests and tools to a recorder.
#pragma once

struct BITMAP;

enum {
    MODE_FULLSCREEN = 0,  // the library's autodetected full-screen request
    MODE_WINDOWED = 2     // the library's autodetected window request
};

struct Platform {
    void* ctx = nullptr;
    // A modal message box; returns when the user has closed it.
    void (*message)(void* ctx, const char* text) = nullptr;
    // Sets a 640x480 graphics mode; returns 0 on success, as the library does.
    int (*set_mode)(void* ctx, int mode) = nullptr;
    // Copies a finished 640x480 frame to the screen.
    void (*show_frame)(void* ctx, BITMAP* frame) = nullptr;
    // Called around every tick the frame loop runs (tools feed input and record state here).
    void (*before_tick)(void* ctx) = nullptr;
    void (*after_tick)(void* ctx) = nullptr;
    // Asked at the head of every pass of the frame loop: non-zero once the player has asked the
    // window to close (its close button). The request may come from another thread.
    int (*close_requested)(void* ctx) = nullptr;
    // 0: the frame loop skips drawing (headless replays).
    int draw_frames = 1;
};
