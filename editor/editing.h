// SPDX-License-Identifier: MIT
// The level editor's operations, without a window: the level being edited, every state it has
// been in this session (undo and redo), and its file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "map/map.h"

const int grid_step = 8;

// A level as the editor holds it. The file keeps the fly's start once for the whole level; the
// reader copies it into every object, and so does the editor after each change.
struct EditLevel {
    std::vector<object> objects;  // in file order: the game indexes robots and the key by position
    int start_x = 40;
    int start_y = 380;
};

struct Editor {
    std::string path;
    std::vector<EditLevel> history{EditLevel{}};  // every state of the session, the first as opened
    size_t at = 0;                                // the state shown
    size_t saved_at = 0;                          // the state the file holds (the first when there is
                                                  // no file: nothing to lose); npos when none does
    bool file_exists = false;
    bool may_overwrite = true;                    // false: the file is there but could not be read
    std::string header;                           // the file's leading comment lines, kept on save
};

enum {
    OPEN_OK = 0,      // read; the level is the file's
    OPEN_NEW = 1,     // no such file: an empty level, written on the first save
    OPEN_REFUSED = 2  // there is a file, but not one the game reads: an empty level, and the
                      // file is not overwritten
};

// Opens a level file; message says what happened in words for the status line.
int open_level(Editor& e, const std::string& path, std::string& message);

const EditLevel& current(const Editor& e);
bool unsaved(const Editor& e);


// Each change is one step of the history and drops the redo steps. Each returns false (and
// changes nothing) when the index is out of range or nothing would change.
bool place_object(Editor& e, int type, int x, int y);  // the new object goes at the end
bool move_object(Editor& e, int index, int x, int y);
bool delete_object(Editor& e, int index);
bool set_sign_text(Editor& e, int index, int text);
bool move_start(Editor& e, int x, int y);
bool undo(Editor& e);
bool redo(Editor& e);

// The nearest multiple of the grid step, or v itself without the grid.
int snap(int v, bool grid);

// The topmost object whose box holds the point (later objects are drawn over earlier ones), or -1.
int object_at(const EditLevel& l, int x, int y);

// The level file's text: the kept header, MAIN, then one section per object in list order.
std::string level_text(const EditLevel& l, const std::string& header);

// Why the game would refuse to load this level, or "" when it would load it.
std::string refusal(const EditLevel& l, const std::string& text);

// Writes the level beside its file and renames it over the file, after reading the written copy
// back with the game's reader. False with the reason in message when nothing was written.
bool save_level(Editor& e, std::string& message);
