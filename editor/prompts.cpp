// SPDX-License-Identifier: MIT
#include "editor/prompts.h"

#include <allegro.h>

#include <algorithm>

#include "editor/platform/files.h"
#include "editor/session_parts.h"

namespace editor_ui {

void request_leave(EditSession& ui) {
    if (unsaved(ui.ed) || !kept_for_later(ui).empty()) {
        ui.ask.leave = true;
    } else {
        keep_session(ui);  // changes kept earlier and undone since are nothing to offer
        ui.done = true;
    }
}

// The leave question: S saves and leaves, Q leaves, ESC goes on editing.
void leave_input(EditSession& ui, int k) {
    if (k == KEY_S && unsaved(ui.ed)) {
        save(ui);
        ui.done = !unsaved(ui.ed);
        ui.ask.leave_after_save = ui.ask.replacing != REPLACE_NONE;  // asked first: leaves after Y
        ui.ask.leave = false;
    } else if (k == KEY_Q) {
        drop_own_kept(ui.ed);  // thrown away on purpose, or undone since they were kept
        ui.done = true;
    } else if (k == KEY_ESC) {
        ui.ask.leave = false;
    }
}

void start_save_as(EditSession& ui) {
    ui.drag.mode = DRAG_NONE;
    ui.save_as.typing = true;
    ui.save_as.name.text = proposed_name(ui.ed);
    ui.save_as.name.cursor = ui.save_as.name.text.size();
    ui.message.clear();
}

// Save As: the name typed in the window, Enter saves, ESC gives up.
void naming_input(EditSession& ui, int pressed, int character) {
    const int k = pressed >> 8;
    if (k == KEY_ENTER || k == KEY_ENTER_PAD) {
        std::string msg;
        // As the player's system writes a path (a backslash between folders on Windows).
        const std::string path = path_from_player(ui.save_as.name.text);
        if (other_file_at(ui.ed, path)) {
            // Another level of that name: replaced only when the player says so.
            ui.ask.replacing = REPLACE_OTHER_FILE;
            ui.ask.replace_path = path;
            return;
        }
        if (save_as(ui.ed, path, msg)) {
            ui.save_as.typing = false;
            ui.note.clear();
        }
        ui.message = msg;
    } else if (k == KEY_ESC) {
        ui.save_as.typing = false;
        ui.message = "Save As given up: nothing written";
    } else {
        edit_name(ui.save_as.name, k, character);
    }
}

// The question before a save replaces a file: Y saves over it, N or ESC writes nothing.
void replace_input(EditSession& ui, int k) {
    if (k != KEY_Y && k != KEY_N && k != KEY_ESC) return;
    const int what = ui.ask.replacing;
    ui.ask.replacing = REPLACE_NONE;
    const bool leave = ui.ask.leave_after_save;
    ui.ask.leave_after_save = false;
    if (k != KEY_Y) {
        ui.message = "not saved: " + ui.ask.replace_path + " is left as it is" +
                     (what == REPLACE_OTHER_FILE ? ": type another name" : "");
        return;
    }
    std::string msg;
    if (what == REPLACE_OTHER_FILE && save_as(ui.ed, ui.ask.replace_path, msg, true)) {
        ui.save_as.typing = false;
        ui.note.clear();
    }
    if (what == REPLACE_CHANGED_FILE) ui.done = save_level(ui.ed, msg, true) && leave;
    ui.message = msg;
}

void save(EditSession& ui) {
    if (ui.ed.may_overwrite && changed_on_disk(ui.ed)) {
        // Someone else's work there: replaced only when the player says so.
        ui.ask.replacing = REPLACE_CHANGED_FILE;
        ui.ask.replace_path = ui.ed.path;
        return;
    }
    std::string msg;
    save_level(ui.ed, msg);
    ui.message = msg;
}

const int prompt_x0 = 140, prompt_y0 = 180, prompt_x1 = 500;

const int prompt_text_x = prompt_x0 + 14, prompt_text_y = prompt_y0 + 34, prompt_line = 14;

// A box over the view: a title, then `room` empty lines, then lines of text.
void draw_prompt(BITMAP* f, const std::string& title, const std::vector<std::string>& lines, int room) {
    const int x0 = prompt_x0, y0 = prompt_y0, x1 = prompt_x1, width = x1 - x0 - 28;
    std::vector<std::string> shown(static_cast<size_t>(room));
    for (const std::string& l : lines)
        for (const std::string& w : wrapped(l, width, 3)) shown.push_back(w);
    const int y1 = std::max(290, y0 + 44 + 14 * static_cast<int>(shown.size()));
    rectfill(f, x0, y0, x1, y1, ink(20, 22, 30));
    rect(f, x0, y0, x1, y1, ink(255, 230, 0));
    text_line(f, x0 + 14, y0 + 14, abbreviated(title, width), ink(255, 230, 0));
    for (size_t k = 0; k < shown.size(); ++k)
        text_line(f, prompt_text_x, prompt_text_y + prompt_line * static_cast<int>(k), shown[k], ink(240, 240, 240));
}

namespace {

void draw_leave_prompt(EditSession& ui, BITMAP* f) {
    std::string others;
    for (const KeptLevel& k : kept_for_later(ui)) others += (others.empty() ? "" : ", ") + short_name(k.level);
    const std::string kept = others.empty() ? "" : "Kept unsaved, offered when opened again: " + others + ".";
    if (unsaved(ui.ed))
        draw_prompt(f, "Unsaved changes to " + short_name(ui.ed.path),
                    {"S    save and leave", "Q    leave without saving", "ESC  go on editing", kept});
    else if (!others.empty())
        draw_prompt(f, "Unsaved changes to other levels", {kept, "", "Q    leave (they stay kept)", "ESC  go on editing"});
    else
        draw_prompt(f, "Leave the editor?", {"Q    leave", "ESC  go on editing"});
}

// The name on the box's first line, with its cursor: a bar before the character it is at. A name
// longer than the line shows the part round the cursor.
void draw_naming(EditSession& ui, BITMAP* f) {
    draw_prompt(f, "Save as (Enter saves, ESC gives up)", {ui.message}, 2);
    const std::string& t = ui.save_as.name.text;
    const size_t fits = static_cast<size_t>((prompt_x1 - prompt_x0 - 28) / glyph) - 1;
    const size_t cursor = char_count(t.substr(0, std::min(ui.save_as.name.cursor, t.size())));
    // Some of what follows the cursor stays in sight.
    const size_t after = std::min<size_t>(char_count(t) - cursor, 8);
    const size_t first = cursor + after > fits ? cursor + after - fits : 0;
    const size_t from = char_offset(t, first);
    const std::string shown = t.substr(from, char_offset(t.substr(from), fits + 1));
    text_line(f, prompt_text_x, prompt_text_y, shown, ink(240, 240, 240));
    const int x = prompt_text_x + glyph * static_cast<int>(cursor - first) - 1;
    vline(f, x, prompt_text_y - 2, prompt_text_y + glyph + 1, ink(255, 230, 0));
}

void draw_replace(EditSession& ui, BITMAP* f) {
    if (ui.ask.replacing == REPLACE_CHANGED_FILE) {
        draw_prompt(f, short_name(ui.ask.replace_path) + " was changed on disk",
                    {"Another editor or program has written it since it was read here.", "",
                     "Y    replace it with this level", "N    leave it (Ctrl+Shift+S saves under another name)"});
        return;
    }
    draw_prompt(f, "Replace " + short_name(ui.ask.replace_path) + "?",
                {"There is already a level named " + short_name(ui.ask.replace_path) + " in that folder.", "",
                 "Y    replace it with this level", "N    leave it as it is"});
}

}  // namespace

void draw_questions(EditSession& ui, BITMAP* f) {
    if (ui.ask.leave) draw_leave_prompt(ui, f);
    if (ui.save_as.typing) draw_naming(ui, f);
    if (ui.ask.replacing != REPLACE_NONE) draw_replace(ui, f);
}

}  // namespace editor_ui
