// SPDX-License-Identifier: MIT
// The editor's window contents and what the mouse and keys do there, without the window: the
// program feeds it the library's input once a frame and shows the frame it draws; the tests feed
// it input of their own.
#pragma once

#include <string>
#include <vector>

#include "editor/background.h"
#include "editor/editing.h"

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

// A level left with PgUp or PgDn, its unsaved changes kept in a recovery file for its next opening.
struct KeptLevel {
    std::string level, file, text;
};

enum { DRAG_NONE, DRAG_PENDING, DRAG_OBJECT, DRAG_START, DRAG_PAINT, DRAG_RECT };
enum {
    REPLACE_NONE,
    REPLACE_OTHER_FILE,   // Save As names another file that is there
    REPLACE_CHANGED_FILE  // the level's file was changed by someone else since it was read
};

struct EditSession {
    GameState* g = nullptr;  // the pictures, the back buffer, and the level staged for drawing
    BITMAP* frame = nullptr;  // the whole window's picture
    Editor ed;
    EditInput in;             // this frame's
    int kind = 1;                // 0: none, a drag on a free place selects
    bool grid = true;
    int selected = -1;           // the object last picked (a sign's text, the line about it)
    std::vector<int> selection;  // what moves, nudges, copies and deletes together
    std::vector<object> clipboard;

    int drag = DRAG_NONE;
    int drag_index = -1;
    int press_x = 0, press_y = 0;
    long long grab_dx = 0, grab_dy = 0;  // the pointer from the grabbed thing's corner
    int drag_x = 0, drag_y = 0;          // the start's place; a selection box's far corner
    long long move_dx = 0, move_dy = 0;  // the selection's move so far
    std::vector<object> paint;           // the row being painted
    int box_button = 1;                  // the button dragging the selection box
    int buttons = 0;

    std::string message;
    std::string note;         // what stays shown: why the file opened could not be read
    std::vector<Finding> layout;
    std::vector<Finding> idle;
    bool idle_known = false;
    Background idle_job;

    bool route_wanted = false;  // F5 was pressed: every change searches again
    Background route_job;
    long route_started = 0;     // ticks when the search began
    bool route_shown = false;
    bool route_replayed = false;  // the route shown is the last one, still winning after a change
    RouteAnswer route;
    std::string route_line;
    std::vector<Finding> route_findings;  // what the last search proved of the level as it stands

    bool playing = false;
    int deaths = 0;
    long play_ticks = 0;
    bool won = false;
    int (*game_key_held)(void*, int) = nullptr;  // the keyboard the game reads, outside a test play

    bool asking_leave = false;
    bool done = false;
    long ticks = 0;
    long play_ended = -1000;  // ticks when the last test play ended

    bool naming = false;      // Save As: the name being typed
    NameLine name;
    int replacing = REPLACE_NONE;  // a save that would replace a file asks first: Y or N
    std::string replace_path;
    bool leave_after_save = false;  // S in the leave question: the editor ends once it has saved

    bool offering = false;    // unsaved changes kept from an earlier run, offered back
    EditLevel offered;
    long long offered_when = 0;
    std::string offered_file;
    std::vector<KeptLevel> kept_elsewhere;  // other levels of this session left with changes kept
    long kept_tick = 0;       // ticks when the unsaved changes were last kept
    int game_pid = 0;         // the game started with P, until it ends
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
