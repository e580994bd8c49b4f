// SPDX-License-Identifier: MIT
// The questions the editor asks over the view: leave (with unsaved changes), Save As with the name
// typed in the window, and whether a save may replace a file.
#pragma once

#include <string>
#include <vector>

#include "editor/editing.h"

struct BITMAP;
struct EditSession;

enum {
    REPLACE_NONE,
    REPLACE_OTHER_FILE,   // Save As names another file that is there
    REPLACE_CHANGED_FILE  // the level's file was changed by someone else since it was read
};

struct Questions {
    bool leave = false;             // asking whether to leave
    int replacing = REPLACE_NONE;   // a save that would replace a file asks first: Y or N
    std::string replace_path;
    bool leave_after_save = false;  // S in the leave question: the editor ends once it has saved
};

struct SaveAs {
    bool typing = false;  // the name being typed
    NameLine name;
};

namespace editor_ui {

// ESC or the close button: leaves at once when nothing would be lost, else asks.
void request_leave(EditSession& ui);
// Ctrl+S: asks first when someone else changed the file.
void save(EditSession& ui);
// Ctrl+Shift+S: the name typed starts as the one proposed.
void start_save_as(EditSession& ui);
// A key while a question is asked.
void leave_input(EditSession& ui, int k);
void naming_input(EditSession& ui, int pressed, int character);
void replace_input(EditSession& ui, int k);

// A box over the view: a title, then `room` empty lines, then lines of text.
void draw_prompt(BITMAP* f, const std::string& title, const std::vector<std::string>& lines, int room = 0);
// The question asked now, if any (the offer of kept changes is the recovery's).
void draw_questions(EditSession& ui, BITMAP* f);

}  // namespace editor_ui
