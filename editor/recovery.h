// SPDX-License-Identifier: MIT
// Unsaved changes kept in the level's recovery file: kept every few seconds and when the editor
// ends, offered back when the level is opened again, and kept for each level left with PgUp or PgDn.
#pragma once

#include <string>
#include <vector>

#include "editor/editing.h"

struct BITMAP;
struct EditSession;

// A level left with PgUp or PgDn, its unsaved changes kept in a recovery file for its next opening.
struct KeptLevel {
    std::string level, file, text;
};

struct Recovery {
    bool offering = false;  // unsaved changes kept from an earlier run, offered back
    EditLevel level;
    long long when = 0;
    std::string file;
    std::vector<KeptLevel> elsewhere;  // other levels of this session left with changes kept
    long kept_tick = 0;                // the session's ticks when the unsaved changes were last kept
};

namespace editor_ui {

// Keeps the unsaved changes when it is time.
void keep_in_time(EditSession& ui);
// The question about the changes kept from an earlier run: R restores them, D throws them away.
void offer_input(EditSession& ui, int k);
void draw_offer(EditSession& ui, BITMAP* f);
// PgUp and PgDn: the folder's level before or after this one, this one's changes kept.
void step_level(EditSession& ui, int step);

}  // namespace editor_ui
