// SPDX-License-Identifier: MIT
// What the session's files share: the window's layout, the level shown, what follows a change,
// and the drawing of text. Only the session's own files include this.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "editor/session.h"

namespace editor_ui {

const int win_w = edit_win_w, win_h = edit_win_h;
const int view_w = edit_view_w, view_h = edit_view_h;
const int cell_h = palette_cell_h;

const EditLevel& level(const EditSession& ui);
std::string short_name(const std::string& path);
// The level as it is shown now: during a drag, with the dragged thing where the pointer has it.
EditLevel shown_level(const EditSession& ui);
// Puts the shown level in the game state the drawing reads, the fly at the start.
void stage_view(EditSession& ui);
// A level file in the window, as if the editor had just been started on it.
void open_file(EditSession& ui, const std::string& path);
// After every change: the selection kept in the level, the checks, the view.
void level_changed(EditSession& ui);
void after_edit(EditSession& ui, bool changed, const std::string& what);
// The key at this place of the frame's presses is the keyboard's repeat of a held key.
bool repeated(const EditInput& in, size_t n);
void key_input(EditSession& ui);

// Drawing.
const int glyph = 8;  // the built-in font's cell, wide and high
int ink(int r, int g, int b);
void text_line(BITMAP* b, int x, int y, const std::string& s, int color);
// A line cut to `width` pixels, its end shown as "..." when cut.
std::string abbreviated(const std::string& s, int width);
// Text broken at spaces into lines of `width` pixels; at most `most` lines.
std::vector<std::string> wrapped(const std::string& s, int width, size_t most);
void draw_edit_overlay(EditSession& ui, BITMAP* b);
void draw_palette(EditSession& ui, BITMAP* f);
void draw_status(EditSession& ui, BITMAP* f);

}  // namespace editor_ui
