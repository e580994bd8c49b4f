// SPDX-License-Identifier: MIT
#include "editor/session.h"

#include <allegro.h>

#include <algorithm>

#include "editor/session_parts.h"
#include "levelkit/levelkit.h"
#include "main/game.h"

namespace editor_ui {

namespace {

const int esc_after_play = 30;  // ticks after a test play in which ESC is still taken as the play's

// The pause menu may ask for full screen; the editor keeps its window.
int keep_window(void*, int mode) { return mode == MODE_WINDOWED ? 0 : -1; }

// Undo and redo: the state shown with what was picked with it, and nothing when nothing was.
void to_state(EditSession& ui, bool moved, const std::string& what) {
    ui.drag.mode = DRAG_NONE;
    if (!moved) return;
    after_edit(ui, true, what);
    ui.sel.last = ui.sel.which.empty() ? -1 : ui.sel.which.back();
}

void take_keys(EditSession& ui, bool held) {
    for (size_t n = 0; n < ui.in.keys.size(); ++n) {
        const int pressed = ui.in.keys[n];
        const int k = pressed >> 8;
        // ESC held down asks nothing: only a press of its own leaves, answers or gives up.
        if (k == KEY_ESC && repeated(ui.in, n)) continue;
        // Shift as it was at this press, where the window knows it.
        ui.in.shift = n < ui.in.shifted.size() ? ui.in.shifted[n] : held;
        // Ctrl as it was at the press (a quick Ctrl+S is over before the buffer is read): the
        // library gives a letter typed with Ctrl its control code.
        const bool ctrl = k >= KEY_A && k <= KEY_Z && (pressed & 0xff) == k - KEY_A + 1;
        if (ui.recovery.offering) {
            offer_input(ui, k);
            continue;
        }
        if (ui.ask.replacing != REPLACE_NONE) {
            replace_input(ui, k);
            continue;
        }
        if (ui.save_as.typing) {
            naming_input(ui, pressed, n < ui.in.chars.size() ? ui.in.chars[n] : pressed & 0xff);
            continue;
        }
        if (ui.ask.leave) {
            leave_input(ui, k);
            continue;
        }
        if (ctrl && k == KEY_Z && !ui.in.shift) {
            to_state(ui, undo(ui.ed), "undone");
        } else if (ctrl && (k == KEY_Y || k == KEY_Z)) {
            to_state(ui, redo(ui.ed), "redone");
        } else if (ctrl && k == KEY_S && ui.in.shift) {
            start_save_as(ui);
        } else if (ctrl && k == KEY_S) {
            save(ui);
        } else if (ctrl && k == KEY_C) {
            copy_selection(ui);
        } else if (ctrl && k == KEY_V) {
            paste(ui);
        } else if (ctrl && k == KEY_D) {
            duplicate(ui);
        } else if (k == KEY_LEFT || k == KEY_RIGHT || k == KEY_UP || k == KEY_DOWN) {
            nudge(ui, k);
        } else if (const ObjectKind* picked = kind_on_key(k)) {
            pick_kind(ui, picked->type);
        } else if (k == KEY_0) {
            pick_kind(ui, 0);
        } else if (k == KEY_G) {
            ui.place.grid = !ui.place.grid;
            ui.message = ui.place.grid ? "grid on: positions snap to 8 px (hold Shift for a free one)" : "grid off";
        } else if (k == KEY_DEL) {
            const int under = in_view(ui) ? pick(level(ui), ui.in.mouse_x, ui.in.mouse_y) : -1;
            if (ui.sel.which.size() > 1 && (under < 0 || chosen(ui, under))) remove_objects(ui, ui.sel.which);
            else remove_at(ui, under >= 0 ? under : ui.sel.last);
        } else if (k == KEY_OPENBRACE) {
            change_sign_text(ui, -1);
        } else if (k == KEY_CLOSEBRACE) {
            change_sign_text(ui, 1);
        } else if (k == KEY_F5) {
            ui.search.wanted = true;
            start_route_search(ui);
        } else if (k == KEY_T) {
            enter_play(ui);
            return;
        } else if (k == KEY_P) {
            play_folder(ui);
        } else if (k == KEY_PGUP || k == KEY_PGDN) {
            step_level(ui, k == KEY_PGUP ? -1 : 1);
            return;
        } else if (k == KEY_ESC) {
            // Pressed again just after a test play ended, it was meant for the play: ask.
            if (ui.ticks - ui.play.ended < esc_after_play) ui.ask.leave = true;
            else request_leave(ui);
        }
    }
}

}  // namespace

const EditLevel& level(const EditSession& ui) { return current(ui.ed); }

std::string short_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The level as it is shown now: during a drag, with the dragged thing where the pointer has it.
EditLevel shown_level(const EditSession& ui) {
    EditLevel l = level(ui);
    if (ui.drag.mode == DRAG_OBJECT) {
        shift_objects(l, ui.sel.which, ui.drag.move_dx, ui.drag.move_dy);
    } else if (ui.drag.mode == DRAG_PAINT) {
        l.objects.insert(l.objects.end(), ui.drag.paint.begin(), ui.drag.paint.end());
    } else if (ui.drag.mode == DRAG_START) {
        l.start_x = ui.drag.x;
        l.start_y = ui.drag.y;
    }
    for (object& o : l.objects) {
        o.playerx = l.start_x;
        o.playery = l.start_y;
    }
    return l;
}

// Puts the shown level in the game state the drawing reads, the fly at the start.
void stage_view(EditSession& ui) {
    GameState& g = *ui.g;
    const EditLevel l = shown_level(ui);
    stage_level(g, l.objects);
    g.ps.player.x = l.start_x;
    g.ps.player.y = l.start_y;
}

// After every change: the rules at once, what the level does when left alone in the background,
// and the route again if one was asked for.
void level_changed(EditSession& ui) {
    const EditLevel& l = level(ui);
    if (ui.sel.last >= static_cast<int>(l.objects.size())) ui.sel.last = -1;
    // The state's own: an undo brings back what was picked before the step, another level starts
    // with nothing picked.
    ui.sel.which = l.selection;
    ui.sel.which.erase(std::remove_if(ui.sel.which.begin(), ui.sel.which.end(),
                                      [&](int i) { return i >= static_cast<int>(l.objects.size()); }),
                       ui.sel.which.end());
    start_checks(ui);
    stage_view(ui);
}

// A level file in the window, as if the editor had just been started on it.
void open_file(EditSession& ui, const std::string& path) {
    cancel_background(ui.search.job);
    ui.sel.last = -1;
    ui.drag.mode = DRAG_NONE;
    ui.search.wanted = false;
    ui.search.line.clear();
    ui.note.clear();
    ui.recovery.kept_tick = ui.ticks;
    if (open_level(ui.ed, path, ui.message) == OPEN_REFUSED) ui.note = ui.message;
    ui.recovery.offering = kept_level(path, ui.recovery.level, ui.recovery.when, &ui.recovery.file);
    level_changed(ui);
}

void after_edit(EditSession& ui, bool changed, const std::string& what) {
    if (!changed) return;
    ui.message = what;
    level_changed(ui);
}

bool repeated(const EditInput& in, size_t n) { return n < in.repeats.size() && in.repeats[n]; }

void key_input(EditSession& ui) {
    const bool held = ui.in.shift;
    take_keys(ui, held);
    ui.in.shift = held;
}

}  // namespace editor_ui

using namespace editor_ui;

void open_session(EditSession& s, GameState& g, BITMAP* frame, const std::string& path) {
    s.g = &g;
    s.frame = frame;
    g.platform.message = print_message;
    g.platform.set_mode = keep_window;
    open_file(s, path);
}

void session_frame(EditSession& s, const EditInput& in) {
    s.in = in;
    s.ticks += in.ticks;
    hear_game_end(s);
    if (s.play.active) {
        // Before the ticks: the game's tick reads no ESC, and this press is over before the frame.
        if (esc_ends_play(s)) key_input(s);
        else play_ticks(s, in.ticks);
    } else {
        poll_jobs(s);
        // The pointer first: a click ends with its release, and a key pressed after it (Ctrl+S,
        // P) must find the change made.
        if (!s.ask.leave && !s.save_as.typing && !s.recovery.offering) mouse_input(s);
        key_input(s);
    }
    if (in.close) {
        if (s.play.active) leave_play(s, "ended by the close button");
        s.save_as.typing = false;  // the leave question replaces the name being typed
        s.ask.replacing = REPLACE_NONE;
        keep_session(s);
        request_leave(s);
    }
    keep_in_time(s);
}

void draw_session(EditSession& ui) {
    GameState& g = *ui.g;
    BITMAP* f = ui.frame;
    draw_play_frame(g);
    if (!ui.play.active) draw_edit_overlay(ui, g.back_buffer);
    blit(g.back_buffer, f, 0, 0, 0, 0, view_w, view_h);
    clear_to_color(g.back_buffer, 0);
    draw_palette(ui, f);
    draw_status(ui, f);
    draw_questions(ui, f);
    if (ui.recovery.offering) draw_offer(ui, f);
    if (g.sprites.mouse_cursor != nullptr) draw_sprite(f, g.sprites.mouse_cursor, ui.in.mouse_x, ui.in.mouse_y);
}

void close_session(EditSession& s) {
    // The game's platform gets its own keyboard and messages back.
    if (s.play.active) leave_play(s, "ended");
    end_background(s.checks.job);
    end_background(s.search.job);
}
