// SPDX-License-Identifier: MIT
// The editor's window contents and what the mouse and keys do there, without the window: the
// program feeds it the library's input once a frame and shows the frame it draws; the tests feed
// it input of their own.
#pragma once

#include <string>
#include <vector>

#include "editor/drag.h"
#include "editor/editing.h"
#include "editor/folder_play.h"
#include "editor/prompts.h"
#include "editor/recovery.h"
#include "editor/search_view.h"
#include "editor/selection.h"
#include "editor/test_play.h"

struct BITMAP;
struct GameState;

const int edit_win_w = 800, edit_win_h = 600;
const int edit_view_w = 640, edit_view_h = 480;  // the level, as the game draws it
const int palette_cell_h = 56;                   // one cell per kind, kinds 1 to 7 from the top

// The input of one frame.
struct EditInput {
    int mouse_x = -1, mouse_y = -1;  // the pointer in the window
    int buttons = 0;                 // held now: 1 left, 2 right
    int clicked = 0;                 // pressed since the last frame, though maybe released again (a tap)
    bool shift = false;              // held now
    std::vector<int> keys;           // pressed since the last frame, each as the library's readkey() gives it
    std::vector<bool> shifted;       // Shift held at each of those presses, when known
    std::vector<bool> repeats;       // each of those presses is the keyboard's repeat of a key held down
                                     // since an earlier one, when known (else a press of its own)
    std::vector<int> chars;          // the character each of those presses typed (Unicode), when known;
                                     // else the low byte of the key, as readkey() gives it
    bool close = false;              // the window's close button was clicked
    int ticks = 0;                   // update ticks owed since the last frame (30 a second)
};

// The session's parts, each kept with the code that serves it.
struct EditSession {
    GameState* g = nullptr;   // the pictures, the back buffer, and the level staged for drawing
    BITMAP* frame = nullptr;  // the whole window's picture
    Editor ed;
    EditInput in;             // this frame's
    long ticks = 0;
    bool done = false;
    std::string message;
    std::string note;         // what stays shown: why the file opened could not be read

    Placing place;
    Selection sel;
    Drag drag;
    Checks checks;
    RouteView search;
    TestPlay play;
    Questions ask;
    SaveAs save_as;
    Recovery recovery;
    FolderPlay folder_play;
};

// Opens the level; g holds the loaded pictures and a 640x480 back buffer, frame is 800x600.
void open_session(EditSession& s, GameState& g, BITMAP* frame, const std::string& path);
// One frame: the ticks owed, the background's answers, the keys and the mouse. Sets done to leave.
void session_frame(EditSession& s, const EditInput& in);
// The other levels of this session whose unsaved changes are kept only in their recovery files
// (leaving asks first, and the program says so as it ends).
std::vector<KeptLevel> kept_for_later(const EditSession& s);
// Draws the window's picture into frame.
void draw_session(EditSession& s);
// The lines of the status area under the level, as drawn (at most as many as it holds).
std::vector<std::string> status_lines(const EditSession& s);
// Ends a test play and the background's runs.
void close_session(EditSession& s);
// Keeps the unsaved changes in the level's recovery file now (the window is closing, or the
// program was asked to end); the next opening of the level offers them back. False (and the
// status line says so) when they could not be kept.
bool keep_session(EditSession& s);
// The program ends on a signal: the unsaved changes are kept now if they can be, and this says
// what became of them, only what is so ("" when there are none).
std::string keep_at_exit(EditSession& s);
