// SPDX-License-Identifier: MIT
// What is selected, and what acts on it: moves with the arrows, copies, pastes, duplicates,
// removals and a sign's text.
#pragma once

#include <vector>

#include "map/map.h"

struct EditSession;

struct Selection {
    int last = -1;                  // the object last picked (a sign's text, the line about it)
    std::vector<int> which;         // what moves, nudges, copies and deletes together
    std::vector<object> clipboard;
};

namespace editor_ui {

bool chosen(const EditSession& ui, int i);
// Makes these objects the selection (each once, in list order), the last one the one picked.
void choose(EditSession& ui, std::vector<int> which);
void remove_objects(EditSession& ui, const std::vector<int>& which);
void remove_at(EditSession& ui, int index);
void copy_selection(EditSession& ui);
void paste(EditSession& ui);
void duplicate(EditSession& ui);
// The arrow keys move the selection 1 px, with Shift a grid step.
void nudge(EditSession& ui, int k);
// [ and ]: the picked sign's text, or the one under the pointer.
void change_sign_text(EditSession& ui, int step);

}  // namespace editor_ui
