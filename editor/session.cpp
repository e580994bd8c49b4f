// SPDX-License-Identifier: MIT
#include "editor/session.h"

#include <allegro.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "levelkit/levelkit.h"
#include "main/game.h"

namespace {

const int win_w = edit_win_w, win_h = edit_win_h;
const int view_w = edit_view_w, view_h = edit_view_h;
const int cell_h = palette_cell_h;
const int drag_start = 3;    // pixels the pointer moves before a press on an object becomes a drag
const int keep_every = 90;   // ticks between two keepings of the unsaved changes (3 s)
const int esc_after_play = 30;  // ticks after a test play in which ESC is still taken as the play's

// While the editor shows the level, the game's messages go to the terminal; in a test play a
// death is counted instead of stopping on a box.
void print_message(void*, const char* text) { std::fprintf(stderr, "wingless-edit: %s\n", text); }

void play_message(void* ctx, const char* text) {
    EditSession& ui = *static_cast<EditSession*>(ctx);
    if (std::string(text) == "Game Over") ++ui.deaths;
    else ui.won = true;
}

// The pause menu may ask for full screen; the editor keeps its window.
int keep_window(void*, int mode) { return mode == MODE_WINDOWED ? 0 : -1; }

const EditLevel& level(const EditSession& ui) { return current(ui.ed); }

std::string short_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The level as it is shown now: during a drag, with the dragged thing where the pointer has it.
EditLevel shown_level(const EditSession& ui) {
    EditLevel l = level(ui);
    if (ui.drag == DRAG_OBJECT) {
        shift_objects(l, ui.selection, ui.move_dx, ui.move_dy);
    } else if (ui.drag == DRAG_PAINT) {
        l.objects.insert(l.objects.end(), ui.paint.begin(), ui.paint.end());
    } else if (ui.drag == DRAG_START) {
        l.start_x = ui.drag_x;
        l.start_y = ui.drag_y;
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

std::string route_length(const RouteAnswer& a) { return "route: " + std::to_string(a.ticks) + " ticks"; }

// What is known at once: the rules' answer, or the last route if it still wins on the level as it
// now stands; then the search, for a route or a shorter one.
void start_route_search(EditSession& ui) {
    const std::vector<object> list = level(ui).objects;
    cancel_background(ui.route_job);
    bool proven = false;
    const std::string rule = route_by_rule(list, proven);
    if (!rule.empty()) {
        ui.route_shown = false;
        ui.route_line = proven ? "route: none - " + rule + ", so the level cannot be won"
                               : "route: not searched - " + rule + "; move it out first";
        return;
    }
    ui.route_replayed = false;
    if (ui.route_shown && !ui.route.script.empty()) {
        Script script;
        std::string error;
        Trace t;
        if (parse_script(ui.route.script, script, error)) t = trace_script(list, script);
        ui.route_replayed = t.won_at > 0;
        ui.route.trace = t;
        ui.route.ticks = t.won_at;
    }
    ui.route_shown = ui.route_replayed;
    start_background(ui.route_job, [list](Answer& out, const std::atomic<bool>& cancel) {
        route_work(list, SearchLimits{}, out, cancel);
    });
    ui.route_started = ui.ticks;
    ui.route_line = ui.route_replayed ? route_length(ui.route) + " (last route, still wins; seeking a shorter one...)"
                                      : "route: searching...";
}

void open_file(EditSession& ui, const std::string& path);

// After every change: the rules at once, what the level does when left alone in the background,
// and the route again if one was asked for.
void level_changed(EditSession& ui) {
    const EditLevel& l = level(ui);
    if (ui.selected >= static_cast<int>(l.objects.size())) ui.selected = -1;
    // The state's own: an undo brings back what was picked before the step, another level starts
    // with nothing picked.
    ui.selection = l.selection;
    ui.selection.erase(std::remove_if(ui.selection.begin(), ui.selection.end(),
                                      [&](int i) { return i >= static_cast<int>(l.objects.size()); }),
                       ui.selection.end());
    const std::vector<object> list = l.objects;
    ui.layout = check_layout(list);
    const std::vector<Finding> overlaps = overlap_findings(l.objects);
    ui.layout.insert(ui.layout.end(), overlaps.begin(), overlaps.end());
    ui.idle.clear();
    ui.route_findings.clear();
    ui.idle_known = false;
    start_background(ui.idle_job, [list](Answer& out, const std::atomic<bool>&) { idle_work(list, out); });
    cancel_background(ui.route_job);
    if (ui.route_wanted) start_route_search(ui);
    else ui.route_shown = false;
    stage_view(ui);
}

void route_answered(EditSession& ui, const RouteAnswer& a) {
    const std::string states = std::to_string(a.states) + " states";
    const std::string gave_up = "gave up after " + states + " (the search's cap)";
    if (a.outcome == ROUTE_FOUND && !(ui.route_replayed && ui.route.ticks <= a.ticks)) {
        ui.route = a;
        ui.route_shown = true;
        ui.route_replayed = false;
        ui.route_line = route_length(a) + " (" + (a.shortest ? "the shortest" : "guided search, maybe not the shortest") +
                        "; " + states + " searched)";
    } else if (ui.route_replayed) {
        ui.route_line = route_length(ui.route) + " (last route; " +
                        (a.outcome == ROUTE_CAPPED ? "a shorter one: " + gave_up : "none shorter found") + ")";
    } else if (a.outcome == ROUTE_NONE) {
        ui.route_line = "route: none - every way was tried, the level cannot be won";
        // The search proves more than the rules can: which of the level's things no way reaches.
        const std::vector<object>& list = level(ui).objects;
        for (size_t i = 0; i < list.size() && a.key_unreached; ++i)
            if (list[i].type == OBJ_KEY)
                ui.route_findings.push_back(
                    Finding{static_cast<int>(i), describe(list[i], i) + ": out of reach, no way from the start takes it"});
    } else {
        ui.route_line = "route: " + gave_up + ", so nothing is proven";
    }
}

void poll_jobs(EditSession& ui) {
    if (poll_background(ui.idle_job) == BG_DONE) {
        const std::string& unstarted = ui.idle_job.answer.unstarted;
        ui.idle_known = true;
        ui.idle = ui.idle_job.answer.findings;
        if (!unstarted.empty()) ui.idle = {Finding{-1, "the level left alone was not checked: " + unstarted}};
    }
    const int route = poll_background(ui.route_job);
    if (route == BG_DONE && !ui.route_job.answer.unstarted.empty()) {
        ui.route_line = "route: not searched - " + ui.route_job.answer.unstarted;
    } else if (route == BG_DONE) {
        route_answered(ui, ui.route_job.answer.route);
    } else if (route == BG_RUNNING) {
        const std::string seconds = std::to_string((ui.ticks - ui.route_started) / 30) + " s";
        ui.route_line = ui.route_replayed ? route_length(ui.route) + " (last route, still wins; seeking a shorter one... " + seconds + ")"
                                          : "route: searching... " + seconds;
    }
}

// A level file in the window, as if the editor had just been started on it.
void open_file(EditSession& ui, const std::string& path) {
    cancel_background(ui.route_job);
    ui.selected = -1;
    ui.drag = DRAG_NONE;
    ui.route_wanted = false;
    ui.route_line.clear();
    ui.note.clear();
    ui.kept_tick = ui.ticks;
    if (open_level(ui.ed, path, ui.message) == OPEN_REFUSED) ui.note = ui.message;
    ui.offering = kept_level(path, ui.offered, ui.offered_when, &ui.offered_file);
    level_changed(ui);
}

void after_edit(EditSession& ui, bool changed, const std::string& what) {
    if (!changed) return;
    ui.message = what;
    level_changed(ui);
}

// ---------------------------------------------------------------------------------------------
// Test play

// In a test play the game reads every key but ESC: the editor takes ESC from the presses, so that
// a press shorter than a tick ends the play too, and the press that ends it is the editor's own.
int play_key_held(void* ctx, int scancode) {
    const EditSession& ui = *static_cast<const EditSession*>(ctx);
    if (scancode == KEY_ESC) return 0;
    if (ui.game_key_held != nullptr) return ui.game_key_held(nullptr, scancode);
    return scancode >= 0 && scancode < input_key_slots ? ui.g->platform.held.key[scancode] : 0;
}

void enter_play(EditSession& ui) {
    if (level(ui).objects.empty()) {
        ui.message = "nothing to play: the level has no objects";
        return;
    }
    GameState& g = *ui.g;
    stage_level(g, level(ui).objects);
    g.platform.message = play_message;
    g.platform.ctx = &ui;
    ui.game_key_held = g.platform.key_held;
    g.platform.key_held = play_key_held;
    ui.playing = true;
    ui.deaths = 0;
    ui.play_ticks = 0;
    ui.won = false;
    ui.drag = DRAG_NONE;
}

void leave_play(EditSession& ui, const std::string& why) {
    GameState& g = *ui.g;
    ui.playing = false;
    g.platform.message = print_message;
    g.platform.ctx = nullptr;
    g.platform.key_held = ui.game_key_held;
    ui.message = "test play: " + why + " after " + std::to_string(ui.play_ticks / 30) + " s, " +
                 std::to_string(ui.deaths) + (ui.deaths == 1 ? " death" : " deaths");
    ui.play_ended = ui.ticks;
    stage_view(ui);
}

// The game's play tick reads the held keys itself (in the editor, the real keyboard); the presses
// of the frame are the game's, not the editor's.
void play_ticks(EditSession& ui, int owed) {
    GameState& g = *ui.g;
    for (int t = 0; t < owed && ui.playing; ++t) {
        play_tick(g);
        ++ui.play_ticks;
        if (ui.won || g.end_status >= 0) leave_play(ui, "the door reached");
        else if (g.quit_flag != 0 || g.screen_state != SCREEN_PLAY) leave_play(ui, "ended");
    }
}

// ---------------------------------------------------------------------------------------------
// Editing with the mouse and keys

bool in_view(const EditSession& ui) {
    return ui.in.mouse_x >= 0 && ui.in.mouse_y >= 0 && ui.in.mouse_x < view_w && ui.in.mouse_y < view_h;
}

bool free_placement(const EditSession& ui) { return !ui.grid || ui.in.shift; }
int snapped(const EditSession& ui, int v) { return snap(v, !free_placement(ui)); }
int snapped_feet(const EditSession& ui, int y, int h) { return snap_feet(y, h, !free_placement(ui)); }

bool on_start(const EditSession& ui, int x, int y) {
    const EditLevel& l = level(ui);
    return x >= l.start_x && y >= l.start_y && x < static_cast<long long>(l.start_x) + fly_size &&
           y < static_cast<long long>(l.start_y) + fly_size;
}

const int edge_mark = 12;  // the square an object outside the view is shown as, at the view's edge

// Where an object is shown: its own box when any of it is in the view, else a small square at
// the nearest place of the view's edge.
bool in_sight(const object& o) {
    return o.x < view_w && o.y < view_h && static_cast<long long>(o.x) + o.w > 0 && static_cast<long long>(o.y) + o.h > 0;
}

object shown_box(const object& o) {
    if (in_sight(o)) return o;
    object m = o;
    m.x = static_cast<int>(std::clamp<long long>(o.x, 0, view_w - edge_mark));
    m.y = static_cast<int>(std::clamp<long long>(o.y, 0, view_h - edge_mark));
    m.w = m.h = edge_mark;
    return m;
}

// The object under the pointer: the topmost whose box holds it, else one outside the view whose
// square at the edge does.
int pick(const EditLevel& l, int x, int y) {
    const int i = object_at(l, x, y);
    if (i >= 0) return i;
    for (size_t k = l.objects.size(); k > 0; --k) {
        const object m = shown_box(l.objects[k - 1]);
        if (x >= m.x && y >= m.y && x < static_cast<long long>(m.x) + m.w && y < static_cast<long long>(m.y) + m.h)
            return static_cast<int>(k - 1);
    }
    return -1;
}

bool chosen(const EditSession& ui, int i) {
    return std::find(ui.selection.begin(), ui.selection.end(), i) != ui.selection.end();
}

void choose(EditSession& ui, std::vector<int> which) {
    std::sort(which.begin(), which.end());
    which.erase(std::unique(which.begin(), which.end()), which.end());
    ui.selection = which;
    ui.selected = which.empty() ? -1 : which.back();
    keep_selection(ui.ed, which);
}

// A new object of the picked kind centred on the pointer, its feet on the grid, and inside the
// level: one placed or painted from near an edge starts at the edge, not past it.
bool new_at_pointer(const EditSession& ui, int mx, int my, object& o) {
    const ObjectKind* p = kind_of(ui.kind);
    if (p == nullptr) return false;
    const bool grid = !free_placement(ui);
    // The places nearest the edges that keep the corner, or the feet, on the grid.
    const int far_x = level_w - p->w - (grid ? (level_w - p->w) % grid_step : 0);
    const int near_y = grid ? (grid_step - p->h % grid_step) % grid_step : 0;
    const int x = std::clamp(snapped(ui, mx - p->w / 2), 0, far_x);
    int y = std::clamp(snapped_feet(ui, my - p->h / 2, p->h), near_y, level_h - p->h);
    // A robot walks on what it stands on: on the grid, it lands on the ground near its feet.
    if (grid && ui.kind == OBJ_ROBOT) y = std::clamp(onto_ground(level(ui), x, y, p->w, p->h), 0, level_h - p->h);
    return new_object(ui.kind, x, y, o);
}

void pick_kind(EditSession& ui, int kind) {
    ui.kind = kind;
    ui.message = kind == 0 ? "selecting: drag a box round objects (Shift adds to the selection)"
                           : std::string("placing: ") + kind_of(kind)->name + " (drag to paint a row)";
}

// The kind whose palette key this is (the number keys), or null.
const ObjectKind* kind_on_key(int scancode) {
    for (const ObjectKind& k : object_kinds)
        if (scancode == KEY_1 + (k.palette_key - '1')) return &k;
    return nullptr;
}

void press_left(EditSession& ui, int mx, int my) {
    if (mx >= view_w) {
        // The kind already picked, clicked again: none, and a drag selects.
        if (my >= 0 && my < object_kind_count * cell_h) {
            const int kind = object_kinds[my / cell_h].type;
            pick_kind(ui, kind == ui.kind ? 0 : kind);
        }
        return;
    }
    if (my >= view_h) return;
    const EditLevel& l = level(ui);
    ui.press_x = mx;
    ui.press_y = my;
    if (on_start(ui, mx, my)) {
        ui.drag = DRAG_START;
        ui.grab_dx = mx - l.start_x;
        ui.grab_dy = my - l.start_y;
        ui.drag_x = l.start_x;
        ui.drag_y = l.start_y;
        return;
    }
    const int i = pick(l, mx, my);
    if (i >= 0) {
        std::vector<int> now = ui.selection;
        if (ui.in.shift && chosen(ui, i)) {
            now.erase(std::find(now.begin(), now.end(), i));
            choose(ui, now);
            return;
        }
        if (ui.in.shift) now.push_back(i);
        else if (!chosen(ui, i)) now = {i};
        choose(ui, now);
        if (now.size() > 1) ui.message = std::to_string(now.size()) + " selected";
        ui.selected = i;
        // Grabbed where it is shown: one outside the view comes in with the pointer.
        const object shown = shown_box(l.objects[static_cast<size_t>(i)]);
        ui.drag = DRAG_PENDING;
        ui.drag_index = i;
        ui.grab_dx = static_cast<long long>(mx) - shown.x;
        ui.grab_dy = static_cast<long long>(my) - shown.y;
        ui.move_dx = ui.move_dy = 0;
        return;
    }
    if (!ui.in.shift || ui.kind == 0) choose(ui, {});
    object o;
    if (ui.kind == 0 || !new_at_pointer(ui, mx, my, o)) {
        ui.drag = DRAG_RECT;
        ui.drag_x = mx;
        ui.drag_y = my;
        return;
    }
    ui.drag = DRAG_PAINT;
    ui.paint = {o};
    stage_view(ui);
}

// A row of the picked kind from the first one, along the axis the pointer went furthest, one
// picture's size apart, as far as the pointer and no further than the level's edge.
void paint_row(EditSession& ui, int mx, int my) {
    object first = ui.paint.front();
    const long long dx = static_cast<long long>(mx) - ui.press_x, dy = static_cast<long long>(my) - ui.press_y;
    const bool across = std::llabs(dx) >= std::llabs(dy);
    const long long step = std::max(1, across ? first.w : first.h), d = across ? dx : dy;
    const long long n = (std::llabs(d) + step / 2) / step;
    std::vector<object> row = {first};
    for (long long k = 1; k <= n; ++k) {
        object o = first;
        const long long at = (across ? first.x : first.y) + (d < 0 ? -k : k) * step;
        if (at < 0 || at + step > (across ? level_w : level_h)) break;
        (across ? o.x : o.y) = static_cast<int>(at);
        row.push_back(o);
    }
    if (row.size() != ui.paint.size() || (across ? row.back().x != ui.paint.back().x : row.back().y != ui.paint.back().y)) {
        ui.paint = row;
        stage_view(ui);
    }
}

void hold_left(EditSession& ui, int mx, int my) {
    if (ui.drag == DRAG_PENDING && (std::abs(mx - ui.press_x) >= drag_start || std::abs(my - ui.press_y) >= drag_start))
        ui.drag = DRAG_OBJECT;
    if (ui.drag == DRAG_PAINT) {
        paint_row(ui, mx, my);
    } else if (ui.drag == DRAG_RECT) {
        ui.drag_x = mx;
        ui.drag_y = my;
    } else if (ui.drag == DRAG_OBJECT) {
        // The grabbed object's corner follows the pointer, its feet on the grid; the others
        // keep their places beside it.
        const object& o = level(ui).objects[static_cast<size_t>(ui.drag_index)];
        const long long x = snapped(ui, sat_add(mx, -ui.grab_dx));
        long long y = snapped_feet(ui, sat_add(my, -ui.grab_dy), o.h);
        if (!free_placement(ui) && o.type == OBJ_ROBOT && ui.selection.size() == 1)
            y = onto_ground(level(ui), static_cast<int>(x), static_cast<int>(y), o.w, o.h, ui.drag_index);
        if (x - o.x != ui.move_dx || y - o.y != ui.move_dy) {
            ui.move_dx = x - o.x;
            ui.move_dy = y - o.y;
            stage_view(ui);
        }
    } else if (ui.drag == DRAG_START) {
        // Kept in the level as objects are: outside the view it could not be grabbed again.
        const int x = std::clamp(snapped(ui, sat_add(mx, -ui.grab_dx)), 0, level_w - fly_size);
        const int y = std::clamp(snapped_feet(ui, sat_add(my, -ui.grab_dy), fly_size), 0, level_h - fly_size);
        if (x != ui.drag_x || y != ui.drag_y) {
            ui.drag_x = x;
            ui.drag_y = y;
            stage_view(ui);
        }
    }
}

// The objects a dragged box touches.
void finish_box(EditSession& ui) {
    const int x0 = std::min(ui.press_x, ui.drag_x), x1 = std::max(ui.press_x, ui.drag_x);
    const int y0 = std::min(ui.press_y, ui.drag_y), y1 = std::max(ui.press_y, ui.drag_y);
    std::vector<int> now = ui.in.shift ? ui.selection : std::vector<int>{};
    const EditLevel& l = level(ui);
    for (size_t k = 0; k < l.objects.size(); ++k) {
        const object b = shown_box(l.objects[k]);
        if (b.x <= x1 && b.y <= y1 && static_cast<long long>(b.x) + b.w > x0 && static_cast<long long>(b.y) + b.h > y0)
            now.push_back(static_cast<int>(k));
    }
    choose(ui, now);
    ui.message = std::to_string(ui.selection.size()) + " selected: drag, arrows (Shift: 8 px), Delete, Ctrl+C, Ctrl+D";
    stage_view(ui);
}

void release_left(EditSession& ui) {
    const int drag = ui.drag;
    ui.drag = DRAG_NONE;
    if (drag == DRAG_OBJECT) {
        const std::vector<int> which = ui.selection;
        if (move_objects(ui.ed, which, ui.move_dx, ui.move_dy))
            after_edit(ui, true, which.size() == 1 ? "moved " + describe(level(ui).objects[static_cast<size_t>(which[0])],
                                                                          static_cast<size_t>(which[0]))
                                                   : "moved " + std::to_string(which.size()) + " objects");
        else stage_view(ui);
    } else if (drag == DRAG_START) {
        if (move_start(ui.ed, ui.drag_x, ui.drag_y))
            after_edit(ui, true, "start moved to " + std::to_string(ui.drag_x) + "," + std::to_string(ui.drag_y));
        else stage_view(ui);
    } else if (drag == DRAG_PAINT) {
        const size_t first = level(ui).objects.size();
        const std::vector<object> row = ui.paint;
        ui.paint.clear();
        if (add_objects(ui.ed, row)) {
            std::vector<int> added;
            for (size_t k = first; k < level(ui).objects.size(); ++k) added.push_back(static_cast<int>(k));
            choose(ui, added);
            after_edit(ui, true, row.size() == 1 ? "placed " + describe(level(ui).objects.back(), first)
                                                 : "placed a row of " + std::to_string(row.size()) + " " +
                                                       kind_of(row[0].type)->name + "s");
        }
    } else if (drag == DRAG_RECT) {
        finish_box(ui);
    }
}

void remove_objects(EditSession& ui, const std::vector<int>& which) {
    if (which.empty()) return;
    ui.drag = DRAG_NONE;  // the list is about to change under a drag
    const std::string what = which.size() == 1 ? describe(level(ui).objects[static_cast<size_t>(which[0])],
                                                          static_cast<size_t>(which[0]))
                                               : std::to_string(which.size()) + " objects";
    if (delete_objects(ui.ed, which)) {
        choose(ui, {});
        after_edit(ui, true, "removed " + what);
    }
}

void remove_at(EditSession& ui, int index) {
    if (index >= 0) remove_objects(ui, {index});
}

void mouse_input(EditSession& ui) {
    const int mx = ui.in.mouse_x, my = ui.in.mouse_y, b = ui.in.buttons;
    // A tap is pressed and released between two frames: a press and a release in this one.
    const int pressed = (b | ui.in.clicked) & ~ui.buttons;
    const int released = (ui.buttons | pressed) & ~b;
    ui.buttons = b;
    if (pressed & 1) press_left(ui, mx, my);
    else if (b & 1) hold_left(ui, mx, my);
    if (released & 1) release_left(ui);
    // The right button removes what is under it; on a free place, it drags a selection box.
    if ((pressed & 2) && ui.drag == DRAG_NONE && mx < view_w && my < view_h) {
        const int i = pick(level(ui), mx, my);
        if (i >= 0) {
            remove_at(ui, i);
        } else {
            if (!ui.in.shift) choose(ui, {});
            ui.press_x = ui.drag_x = mx;
            ui.press_y = ui.drag_y = my;
            ui.drag = DRAG_RECT;
            ui.box_button = 2;
        }
    } else if ((b & 2) && ui.drag == DRAG_RECT) {
        ui.drag_x = mx;
        ui.drag_y = my;
    }
    if ((released & 2) && ui.drag == DRAG_RECT && ui.box_button == 2) {
        ui.drag = DRAG_NONE;
        ui.box_button = 1;
        finish_box(ui);
    }
}

std::vector<object> selected_objects(const EditSession& ui) {
    std::vector<object> list;
    for (const int i : ui.selection) list.push_back(level(ui).objects[static_cast<size_t>(i)]);
    return list;
}

void copy_selection(EditSession& ui) {
    if (ui.selection.empty()) {
        ui.message = "nothing selected to copy: click an object, or drag a box round some";
        return;
    }
    ui.clipboard = selected_objects(ui);
    ui.message = "copied " + std::to_string(ui.clipboard.size()) + (ui.clipboard.size() == 1 ? " object" : " objects");
}

// Copies of these objects added as one step: their top-left corner at the pointer (on the grid),
// or for a duplicate two grid steps down and right of the originals; they are the selection then.
void add_copies(EditSession& ui, const std::vector<object>& from, bool at_pointer) {
    long long x0 = LLONG_MAX, y0 = LLONG_MAX;
    for (const object& o : from) {
        x0 = std::min<long long>(x0, o.x);
        y0 = std::min<long long>(y0, o.y);
    }
    long long dx = 2 * grid_step, dy = 2 * grid_step;
    if (at_pointer && in_view(ui)) {
        dx = snapped(ui, ui.in.mouse_x) - x0;
        dy = snapped(ui, ui.in.mouse_y) - y0;
    }
    std::vector<object> added = from;
    for (object& o : added) {
        o.x = sat_add(o.x, dx);
        o.y = sat_add(o.y, dy);
    }
    const size_t first = level(ui).objects.size();
    ui.drag = DRAG_NONE;
    if (!add_objects(ui.ed, added)) return;
    std::vector<int> now;
    for (size_t k = first; k < level(ui).objects.size(); ++k) now.push_back(static_cast<int>(k));
    choose(ui, now);
    after_edit(ui, true, std::string(at_pointer ? "pasted " : "duplicated ") + std::to_string(added.size()) +
                             (added.size() == 1 ? " object" : " objects"));
}

void paste(EditSession& ui) {
    if (ui.clipboard.empty()) ui.message = "nothing copied yet: Ctrl+C copies the selection";
    else add_copies(ui, ui.clipboard, true);
}

// What is selected, beside itself; what was copied stays copied.
void duplicate(EditSession& ui) {
    if (ui.selection.empty()) ui.message = "nothing selected to duplicate: click an object, or drag a box round some";
    else add_copies(ui, selected_objects(ui), false);
}

// The arrow keys move the selection 1 px, with Shift a grid step.
void nudge(EditSession& ui, int k) {
    if (ui.selection.empty()) {
        ui.message = "the arrow keys move the selection: click an object first";
        return;
    }
    const int d = ui.in.shift ? grid_step : 1;
    const int dx = k == KEY_LEFT ? -d : k == KEY_RIGHT ? d : 0, dy = k == KEY_UP ? -d : k == KEY_DOWN ? d : 0;
    ui.drag = DRAG_NONE;
    after_edit(ui, move_objects(ui.ed, ui.selection, dx, dy),
               "moved " + std::to_string(ui.selection.size()) + (ui.selection.size() == 1 ? " object " : " objects ") +
                   std::to_string(dx) + "," + std::to_string(dy));
}

void request_leave(EditSession& ui) {
    if (unsaved(ui.ed) || !kept_for_later(ui).empty()) {
        ui.asking_leave = true;
    } else {
        keep_session(ui);  // changes kept earlier and undone since are nothing to offer
        ui.done = true;
    }
}

// The number of a level of a folder's set (Level1.kmp to Level8.kmp), or 0.
int set_number(const std::string& path) {
    const std::string name = short_name(path);
    return name.size() == 10 && name.compare(0, 5, "Level") == 0 && name.compare(6, 4, ".kmp") == 0 &&
                   name[5] >= '1' && name[5] <= '8'
               ? name[5] - '0'
               : 0;
}

std::string folder_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// PgUp and PgDn: the folder's level before or after this one; unsaved changes are kept and
// offered back when this level is opened again.
void step_level(EditSession& ui, int step) {
    const int n = set_number(ui.ed.path);
    if (n == 0) {
        ui.message = "PgUp and PgDn move between the levels Level1.kmp to Level8.kmp of a folder";
        return;
    }
    const int to = std::clamp(n + step, 1, 8);
    if (to == n) {
        ui.message = to == 1 ? "this is the folder's first level" : "this is the folder's last level";
        return;
    }
    const bool had_changes = unsaved(ui.ed);
    if (!keep_session(ui)) {
        ui.message += ", so " + short_name(ui.ed.path) + " stays open: Ctrl+S saves them";
        return;
    }
    // What stays kept of this level, only in its recovery file: leaving asks about it.
    KeptLevel kept{ui.ed.path, ui.offering ? ui.offered_file : ui.ed.kept_file, ""};
    ui.kept_elsewhere.erase(std::remove_if(ui.kept_elsewhere.begin(), ui.kept_elsewhere.end(),
                                           [&](const KeptLevel& k) { return k.level == kept.level; }),
                            ui.kept_elsewhere.end());
    if (ui.offering ? !kept.file.empty() : had_changes && kept_now(ui.ed)) {
        kept.text = ui.offering ? text_of(kept.file) : ui.ed.kept_text;
        ui.kept_elsewhere.push_back(kept);
    }
    const std::string left = short_name(ui.ed.path);
    open_file(ui, folder_name(ui.ed.path) + "/Level" + std::to_string(to) + ".kmp");
    if (had_changes) ui.message += " (the unsaved changes to " + left + " are kept for its next opening)";
}

// P: the folder's levels in the game, from the first, through the game's launcher; this level
// is saved first.
void play_folder(EditSession& ui) {
    // One game at a time: it is waited for by its id.
    if (ui.game_pid > 0) {
        ui.message = "the game is still running: close it, then P plays the folder again";
        return;
    }
    if (unsaved(ui.ed) || !ui.ed.file_exists) {
        std::string msg;
        if (!save_level(ui.ed, msg)) {
            ui.message = "P plays the saved levels: " + msg;
            return;
        }
    }
    const char* launcher = std::getenv("WINGLESS_PLAY");
    if (launcher == nullptr || launcher[0] == '\0') {
        ui.message = "P needs the game's launcher: the installed editor names it (WINGLESS_PLAY)";
        return;
    }
    std::string folder = folder_name(ui.ed.path);
    std::vector<char*> argv = {const_cast<char*>(launcher), &folder[0], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, launcher, nullptr, nullptr, argv.data(), environ) != 0) {
        ui.message = std::string("the game could not be started: ") + launcher;
        return;
    }
    ui.game_pid = pid;
    ui.message = "the game plays " + folder + " from Level1.kmp (shipped levels fill the numbers missing)";
    if (set_number(ui.ed.path) == 0) ui.message += "; this level is not one of them: name it Level1.kmp to Level8.kmp";
}

std::string clock_time(long long when) {
    const time_t t = static_cast<time_t>(when);
    struct tm local;
    char text[32] = "?";
    if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The question about the changes kept from an earlier run: R restores them, D throws them away.
void offer_input(EditSession& ui, int k) {
    if (k == KEY_R) {
        ui.offering = false;
        replace_level(ui.ed, ui.offered);
        adopt_kept(ui.ed, ui.offered_file);  // the recovery file holds this state
        after_edit(ui, true, "restored the unsaved changes kept at " + clock_time(ui.offered_when) + " (Ctrl+Z: the file's level)");
    } else if (k == KEY_D) {
        ui.offering = false;
        drop_kept_file(ui.offered_file);
        ui.message = "the kept changes were thrown away";
    }
}

// Save As: the name typed in the window, Enter saves, ESC gives up.
void naming_input(EditSession& ui, int pressed, int character) {
    const int k = pressed >> 8;
    if (k == KEY_ENTER || k == KEY_ENTER_PAD) {
        std::string msg;
        if (other_file_at(ui.ed, ui.name.text)) {
            // Another level of that name: replaced only when the player says so.
            ui.replacing = REPLACE_OTHER_FILE;
            ui.replace_path = ui.name.text;
            return;
        }
        if (save_as(ui.ed, ui.name.text, msg)) {
            ui.naming = false;
            ui.note.clear();
        }
        ui.message = msg;
    } else if (k == KEY_ESC) {
        ui.naming = false;
        ui.message = "Save As given up: nothing written";
    } else {
        edit_name(ui.name, k, character);
    }
}

// The question before a save replaces a file: Y saves over it, N or ESC writes nothing.
void replace_input(EditSession& ui, int k) {
    if (k != KEY_Y && k != KEY_N && k != KEY_ESC) return;
    const int what = ui.replacing;
    ui.replacing = REPLACE_NONE;
    const bool leave = ui.leave_after_save;
    ui.leave_after_save = false;
    if (k != KEY_Y) {
        ui.message = "not saved: " + ui.replace_path + " is left as it is" +
                     (what == REPLACE_OTHER_FILE ? ": type another name" : "");
        return;
    }
    std::string msg;
    if (what == REPLACE_OTHER_FILE && save_as(ui.ed, ui.replace_path, msg, true)) {
        ui.naming = false;
        ui.note.clear();
    }
    if (what == REPLACE_CHANGED_FILE) ui.done = save_level(ui.ed, msg, true) && leave;
    ui.message = msg;
}

void save(EditSession& ui) {
    if (ui.ed.may_overwrite && changed_on_disk(ui.ed)) {
        // Someone else's work there: replaced only when the player says so.
        ui.replacing = REPLACE_CHANGED_FILE;
        ui.replace_path = ui.ed.path;
        return;
    }
    std::string msg;
    save_level(ui.ed, msg);
    ui.message = msg;
}

void change_sign_text(EditSession& ui, int step) {
    const EditLevel& l = level(ui);
    int i = ui.selected;
    if ((i < 0 || l.objects[static_cast<size_t>(i)].type != OBJ_SIGN) && in_view(ui))
        i = object_at(l, ui.in.mouse_x, ui.in.mouse_y);
    if (i < 0 || l.objects[static_cast<size_t>(i)].type != OBJ_SIGN) {
        ui.message = "[ and ] change a sign's text: click a sign first";
        return;
    }
    const int text = static_cast<int>(
        std::clamp<long long>(static_cast<long long>(l.objects[static_cast<size_t>(i)].text) + step, 0, sign_text_count - 1));
    // The sign changed is the one picked: Delete and the arrows act on what the frame shows.
    if (chosen(ui, i)) ui.selected = i;
    else choose(ui, {i});
    ui.drag = DRAG_NONE;
    after_edit(ui, set_sign_text(ui.ed, i, text), "sign text " + std::to_string(text) + ": " + sign_texts[text]);
}

// Undo and redo: the state shown with what was picked with it, and nothing when nothing was.
void to_state(EditSession& ui, bool moved, const std::string& what) {
    ui.drag = DRAG_NONE;
    if (!moved) return;
    after_edit(ui, true, what);
    ui.selected = ui.selection.empty() ? -1 : ui.selection.back();
}

bool repeated(const EditInput& in, size_t n) { return n < in.repeats.size() && in.repeats[n]; }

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
        if (ui.offering) {
            offer_input(ui, k);
            continue;
        }
        if (ui.replacing != REPLACE_NONE) {
            replace_input(ui, k);
            continue;
        }
        if (ui.naming) {
            naming_input(ui, pressed, n < ui.in.chars.size() ? ui.in.chars[n] : pressed & 0xff);
            continue;
        }
        if (ui.asking_leave) {
            if (k == KEY_S && unsaved(ui.ed)) {
                save(ui);
                ui.done = !unsaved(ui.ed);
                ui.leave_after_save = ui.replacing != REPLACE_NONE;  // asked first: leaves after Y
                ui.asking_leave = false;
            } else if (k == KEY_Q) {
                drop_own_kept(ui.ed);  // thrown away on purpose, or undone since they were kept
                ui.done = true;
            } else if (k == KEY_ESC) {
                ui.asking_leave = false;
            }
            continue;
        }
        if (ctrl && k == KEY_Z && !ui.in.shift) {
            to_state(ui, undo(ui.ed), "undone");
        } else if (ctrl && (k == KEY_Y || k == KEY_Z)) {
            to_state(ui, redo(ui.ed), "redone");
        } else if (ctrl && k == KEY_S && ui.in.shift) {
            ui.drag = DRAG_NONE;
            ui.naming = true;
            ui.name.text = proposed_name(ui.ed);
            ui.name.cursor = ui.name.text.size();
            ui.message.clear();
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
            ui.grid = !ui.grid;
            ui.message = ui.grid ? "grid on: positions snap to 8 px (hold Shift for a free one)" : "grid off";
        } else if (k == KEY_DEL) {
            const int under = in_view(ui) ? pick(level(ui), ui.in.mouse_x, ui.in.mouse_y) : -1;
            if (ui.selection.size() > 1 && (under < 0 || chosen(ui, under))) remove_objects(ui, ui.selection);
            else remove_at(ui, under >= 0 ? under : ui.selected);
        } else if (k == KEY_OPENBRACE) {
            change_sign_text(ui, -1);
        } else if (k == KEY_CLOSEBRACE) {
            change_sign_text(ui, 1);
        } else if (k == KEY_F5) {
            ui.route_wanted = true;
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
            if (ui.ticks - ui.play_ended < esc_after_play) ui.asking_leave = true;
            else request_leave(ui);
        }
    }
}

void key_input(EditSession& ui) {
    const bool held = ui.in.shift;
    take_keys(ui, held);
    ui.in.shift = held;
}

// ---------------------------------------------------------------------------------------------
// Drawing

int ink(int r, int g, int b) { return makecol(r, g, b); }

const int glyph = 8;  // the built-in font's cell, wide and high
const int status_step = 10;  // the status area's lines, under the level
const size_t status_row_count = static_cast<size_t>((win_h - view_h - 4) / status_step);

// Text at any position a level can put a label: the library's glyph drawing only clips what is
// near the picture, so anything wholly off it is not drawn at all.
void label(BITMAP* b, long long x, long long y, const std::string& s, int color, int bg) {
    const long long w = static_cast<long long>(char_count(s)) * glyph;
    if (x >= b->w || y >= b->h || x + w <= 0 || y + glyph <= 0) return;
    textout_ex(b, font, s.c_str(), static_cast<int>(x), static_cast<int>(y), color, bg);
}

void outline(BITMAP* b, const object& o, int color, int grow) {
    const long long x0 = static_cast<long long>(o.x) - grow, y0 = static_cast<long long>(o.y) - grow;
    const long long x1 = static_cast<long long>(o.x) + o.w - 1 + grow, y1 = static_cast<long long>(o.y) + o.h - 1 + grow;
    if (x1 < 0 || y1 < 0 || x0 >= view_w || y0 >= view_h) return;
    auto clip = [](long long v, int hi) { return static_cast<int>(std::clamp(v, -4LL, static_cast<long long>(hi) + 4)); };
    rect(b, clip(x0, view_w), clip(y0, view_h), clip(x1, view_w), clip(y1, view_h), color);
}

void draw_edit_overlay(EditSession& ui, BITMAP* b) {
    const EditLevel l = shown_level(ui);
    // Objects outside the view, as squares at its edge.
    for (const object& o : l.objects)
        if (!in_sight(o)) {
            const object m = shown_box(o);
            rectfill(b, m.x, m.y, m.x + m.w - 1, m.y + m.h - 1, ink(255, 140, 0));
            rect(b, m.x, m.y, m.x + m.w - 1, m.y + m.h - 1, ink(0, 0, 0));
        }
    for (const std::vector<Finding>* list : {&ui.layout, &ui.idle, &ui.route_findings})
        for (const Finding& f : *list)
            if (f.object >= 0 && static_cast<size_t>(f.object) < l.objects.size()) {
                outline(b, shown_box(l.objects[static_cast<size_t>(f.object)]), ink(255, 40, 40), 0);
                outline(b, shown_box(l.objects[static_cast<size_t>(f.object)]), ink(255, 40, 40), 1);
            }
    for (const int i : ui.selection)
        if (i >= 0 && static_cast<size_t>(i) < l.objects.size())
            outline(b, shown_box(l.objects[static_cast<size_t>(i)]), ink(255, 230, 0), 2);
    if (ui.drag == DRAG_RECT) {
        // The box, and a small square where it began, seen beside the pointer.
        rect(b, ui.press_x, ui.press_y, ui.drag_x, ui.drag_y, ink(255, 255, 255));
        rect(b, ui.press_x - 2, ui.press_y - 2, ui.press_x + 2, ui.press_y + 2, ink(255, 255, 255));
    }
    object start;
    start.x = l.start_x;
    start.y = l.start_y;
    start.w = start.h = fly_size;
    outline(b, start, ink(0, 255, 255), 1);
    label(b, static_cast<long long>(l.start_x) - 8, static_cast<long long>(l.start_y) - 11, "start", ink(0, 255, 255),
          ink(0, 0, 0));
    if (ui.route_shown) draw_route(b, ui.route.trace);
    // Where a click would place the picked kind.
    const int mx = ui.in.mouse_x, my = ui.in.mouse_y;
    object o;
    if (ui.drag == DRAG_NONE && in_view(ui) && !on_start(ui, mx, my) && pick(l, mx, my) < 0 && new_at_pointer(ui, mx, my, o))
        outline(b, o, ink(255, 255, 255), 0);
}

void text_line(BITMAP* b, int x, int y, const std::string& s, int color) { label(b, x, y, s, color, -1); }

// A line cut to `width` pixels, its end shown as "..." when cut.
std::string abbreviated(const std::string& s, int width) {
    const size_t fits = static_cast<size_t>(std::max(width / glyph, 3));
    return char_count(s) <= fits ? s : s.substr(0, char_offset(s, fits - 3)) + "...";
}

// Text broken at spaces into lines of `width` pixels (a word longer than a line is broken where
// it must be); at most `most` lines, the last abbreviated when more would follow.
std::vector<std::string> wrapped(const std::string& s, int width, size_t most) {
    const size_t fits = static_cast<size_t>(std::max(width / glyph, 4));
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && s[at] == ' ') ++at;
        if (at >= s.size()) break;
        if (out.size() + 1 == most) {
            out.push_back(abbreviated(s.substr(at), width));
            break;
        }
        size_t end = at + char_offset(s.substr(at), fits);
        if (end >= s.size()) {
            out.push_back(s.substr(at));
            break;
        }
        const size_t space = s.rfind(' ', end);
        if (space != std::string::npos && space > at) end = space;
        out.push_back(s.substr(at, end - at));
        at = end;
    }
    return out;
}

void draw_palette(EditSession& ui, BITMAP* f) {
    rectfill(f, view_w, 0, win_w - 1, view_h - 1, ink(36, 38, 48));
    if (ui.playing) {
        text_line(f, view_w + 8, 12, "TEST PLAY", ink(255, 230, 0));
        int y = 28;
        for (const std::string& line : wrapped("ESC: back to editing", win_w - view_w - 12, 3)) {
            text_line(f, view_w + 8, y, line, ink(230, 230, 230));
            y += 11;
        }
        text_line(f, view_w + 8, y + 5, abbreviated("deaths: " + std::to_string(ui.deaths), win_w - view_w - 12),
                  ink(230, 230, 230));
        return;
    }
    for (int cell = 0; cell < object_kind_count; ++cell) {
        const ObjectKind& kind = object_kinds[cell];
        const int k = kind.type;
        const int y0 = cell * cell_h;
        if (k == ui.kind) rectfill(f, view_w + 2, y0 + 2, win_w - 3, y0 + cell_h - 3, ink(70, 80, 130));
        if (BITMAP* pic = kind_sprite(ui.g->sprites, k)) {
            const int w = std::min(pic->w, 64), h = std::min(pic->h, cell_h - 8);
            masked_blit(pic, f, 0, 0, view_w + 6 + (64 - w) / 2, y0 + (cell_h - h) / 2, w, h);
        }
        text_line(f, view_w + 76, y0 + 26, std::string(1, kind.palette_key) + " " + kind.name, ink(240, 240, 240));
    }
    const int c = ink(200, 200, 210);
    const char* const keys[] = {ui.grid ? "G grid 8px 0 select" : "G grid off 0 select",
                                "F5 route  T test",
                                "P play the folder",
                                "PgUp PgDn: level",
                                "[ ] sign text",
                                "^S save +Shift: as",
                                "^Z undo  ^Y redo",
                                "^C copy  ^V paste",
                                "^D duplicate"};
    for (int k = 0; k < 9; ++k) text_line(f, view_w + 6, object_kind_count * cell_h + 3 + 9 * k, keys[k], c);
}

std::string info_line(const EditSession& ui) {
    const EditLevel& l = level(ui);
    int i = in_view(ui) ? object_at(l, ui.in.mouse_x, ui.in.mouse_y) : -1;
    if (i < 0) i = ui.selected;
    if (i >= 0 && static_cast<size_t>(i) < l.objects.size()) {
        const object& o = l.objects[static_cast<size_t>(i)];
        std::string s = describe(o, static_cast<size_t>(i)) + (o.solid == 1 ? " solid" : " passable");
        if (o.type == OBJ_SIGN)
            s += o.text >= 0 && o.text < sign_text_count ? " text " + std::to_string(o.text) + ": " + sign_texts[o.text]
                                                         : " text " + std::to_string(o.text) + ": none";
        return s;
    }
    return std::to_string(l.objects.size()) + " objects, start " + std::to_string(l.start_x) + "," +
           std::to_string(l.start_y) + (unsaved(ui.ed) ? ", unsaved changes" : "");
}

// The status area's lines and their colours: the note, the last thing done, the route, the line
// about the object under the pointer, then the findings. Every finding gets a line first; the
// lines left over then carry the rest of each, in order, so advice at the end of a long one is read.
std::vector<std::pair<std::string, int>> status_rows(const EditSession& ui) {
    const int white = ink(240, 240, 240), grey = ink(170, 175, 190), red = ink(255, 110, 100);
    const int width = win_w - 12;
    const size_t rows = status_row_count;
    std::vector<std::pair<std::string, int>> lines;
    auto add = [&](const std::vector<std::string>& text, int color) {
        for (const std::string& l : text) lines.emplace_back(l, color);
    };
    if (ui.playing) {
        add(wrapped("test play of " + short_name(ui.ed.path) + ": " + std::to_string(ui.play_ticks / 30) + " s, " +
                        std::to_string(ui.deaths) + (ui.deaths == 1 ? " death" : " deaths") + " - ESC returns to editing",
                    width, 2),
            white);
        return lines;
    }
    const std::vector<std::string> note = ui.note.empty() ? std::vector<std::string>{} : wrapped(ui.note, width, 3);
    const std::vector<std::string> route = wrapped(ui.route_line.empty() ? "route: F5 searches for one" : ui.route_line, width, 2);
    // The message may take what the rest leaves, keeping a line for the findings.
    const size_t others = note.size() + route.size() + 2;
    add(note, ink(255, 180, 80));
    add(wrapped(short_name(ui.ed.path) + (unsaved(ui.ed) ? "*" : "") + "  " + ui.message, width,
                std::max<size_t>(3, rows > others ? rows - others : 0)),
        white);
    add(route, white);
    lines.emplace_back(abbreviated(info_line(ui), width), grey);
    std::vector<std::string> found;
    for (const Finding& x : ui.layout) found.push_back(x.text);
    for (const Finding& x : ui.idle) found.push_back(x.text);
    for (const Finding& x : ui.route_findings) found.push_back(x.text);
    if (!ui.idle_known) found.push_back("(checking the level left alone...)");
    if (found.empty()) lines.emplace_back("no findings: the level keeps every rule", ink(120, 230, 120));
    const size_t room = rows > lines.size() ? rows - lines.size() : 0;
    if (room == 0 || found.empty()) return lines;
    const size_t shown = found.size() <= room ? found.size() : room - 1;
    size_t spare = room - shown - (shown < found.size() ? 1 : 0);
    for (size_t k = 0; k < shown; ++k) {
        const std::vector<std::string> w = wrapped(found[k], width, 1 + spare);
        spare -= w.size() - 1;
        add(w, red);
    }
    if (shown < found.size()) lines.emplace_back("... and " + std::to_string(found.size() - shown) + " more", red);
    return lines;
}

void draw_status(EditSession& ui, BITMAP* f) {
    rectfill(f, 0, view_h, win_w - 1, win_h - 1, ink(20, 22, 30));
    const std::vector<std::pair<std::string, int>> lines = status_rows(ui);
    for (size_t k = 0; k < lines.size() && k < status_row_count; ++k)
        text_line(f, 6, view_h + 4 + status_step * static_cast<int>(k), lines[k].first, lines[k].second);
}

const int prompt_x0 = 140, prompt_y0 = 180, prompt_x1 = 500;
const int prompt_text_x = prompt_x0 + 14, prompt_text_y = prompt_y0 + 34, prompt_line = 14;

// A box over the view: a title, then `room` empty lines, then lines of text.
void draw_prompt(BITMAP* f, const std::string& title, const std::vector<std::string>& lines, int room = 0) {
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
    const std::string& t = ui.name.text;
    const size_t fits = static_cast<size_t>((prompt_x1 - prompt_x0 - 28) / glyph) - 1;
    const size_t cursor = char_count(t.substr(0, std::min(ui.name.cursor, t.size())));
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
    if (ui.replacing == REPLACE_CHANGED_FILE) {
        draw_prompt(f, short_name(ui.replace_path) + " was changed on disk",
                    {"Another editor or program has written it since it was read here.", "",
                     "Y    replace it with this level", "N    leave it (Ctrl+Shift+S saves under another name)"});
        return;
    }
    draw_prompt(f, "Replace " + short_name(ui.replace_path) + "?",
                {"There is already a level named " + short_name(ui.replace_path) + " in that folder.", "",
                 "Y    replace it with this level", "N    leave it as it is"});
}

void draw_offer(EditSession& ui, BITMAP* f) {
    draw_prompt(f, "Unsaved changes were kept",
                {short_name(ui.ed.path) + " was left with unsaved changes at " + clock_time(ui.offered_when) + ".",
                 "", "R    restore them (Ctrl+Z goes back to the file)", "D    throw them away"});
}

}  // namespace

void open_session(EditSession& s, GameState& g, BITMAP* frame, const std::string& path) {
    s.g = &g;
    s.frame = frame;
    g.platform.message = print_message;
    g.platform.set_mode = keep_window;
    open_file(s, path);
}

namespace {

// An ESC pressed (not the repeat of one held) in a test play ends it; the keys pressed after it
// in the same frame are the editor's.
bool esc_ends_play(EditSession& s) {
    std::vector<int>& keys = s.in.keys;
    for (size_t n = 0; n < keys.size(); ++n) {
        if ((keys[n] >> 8) != KEY_ESC || repeated(s.in, n)) continue;
        leave_play(s, "ended");
        auto drop = [n](auto& v) { v.erase(v.begin(), v.begin() + static_cast<long>(std::min(n + 1, v.size()))); };
        drop(keys);
        drop(s.in.chars);
        drop(s.in.shifted);
        drop(s.in.repeats);
        return true;
    }
    return false;
}

}  // namespace

void session_frame(EditSession& s, const EditInput& in) {
    s.in = in;
    s.ticks += in.ticks;
    int status = 0;
    if (s.game_pid > 0 && waitpid(s.game_pid, &status, WNOHANG) == s.game_pid) {
        s.game_pid = 0;
        s.message = "the game ended";
    }
    if (s.playing) {
        // Before the ticks: the game's tick reads no ESC, and this press is over before the frame.
        if (esc_ends_play(s)) key_input(s);
        else play_ticks(s, in.ticks);
    } else {
        poll_jobs(s);
        // The pointer first: a click ends with its release, and a key pressed after it (Ctrl+S,
        // P) must find the change made.
        if (!s.asking_leave && !s.naming && !s.offering) mouse_input(s);
        key_input(s);
    }
    if (in.close) {
        if (s.playing) leave_play(s, "ended by the close button");
        s.naming = false;  // the leave question replaces the name being typed
        s.replacing = REPLACE_NONE;
        keep_session(s);
        request_leave(s);
    }
    if (!s.playing && s.ticks - s.kept_tick >= keep_every) {
        s.kept_tick = s.ticks;
        keep_session(s);
    }
}

void draw_session(EditSession& ui) {
    GameState& g = *ui.g;
    BITMAP* f = ui.frame;
    draw_play_frame(g);
    if (!ui.playing) draw_edit_overlay(ui, g.back_buffer);
    blit(g.back_buffer, f, 0, 0, 0, 0, view_w, view_h);
    clear_to_color(g.back_buffer, 0);
    draw_palette(ui, f);
    draw_status(ui, f);
    if (ui.asking_leave) draw_leave_prompt(ui, f);
    if (ui.naming) draw_naming(ui, f);
    if (ui.replacing != REPLACE_NONE) draw_replace(ui, f);
    if (ui.offering) draw_offer(ui, f);
    if (g.sprites.mouse_cursor != nullptr) draw_sprite(f, g.sprites.mouse_cursor, ui.in.mouse_x, ui.in.mouse_y);
}


std::vector<KeptLevel> kept_for_later(const EditSession& s) {
    std::vector<KeptLevel> out;
    for (const KeptLevel& k : s.kept_elsewhere)
        if (k.level != s.ed.path && file_holds(k.file, k.text)) out.push_back(k);
    return out;
}

std::vector<std::string> status_lines(const EditSession& s) {
    std::vector<std::string> out;
    for (const auto& line : status_rows(s))
        if (out.size() < status_row_count) out.push_back(line.first);
    return out;
}

bool keep_session(EditSession& s) {
    // While the kept changes are offered, the file holds them, not the level shown.
    if (s.offering || keep_unsaved(s.ed)) return true;
    s.message = "the unsaved changes could not be kept in " + kept_file_name(s.ed);
    return false;
}

std::string keep_at_exit(EditSession& s) {
    if (s.offering || !unsaved(s.ed)) return "";
    const std::string what = "the unsaved changes to " + s.ed.path;
    if (keep_session(s) && kept_now(s.ed)) return what + " are kept in " + kept_file_name(s.ed);
    if (current(s.ed).objects.empty()) return what + " are not kept: the level is empty";
    return what + " could not be kept in " + kept_file_name(s.ed);
}

void close_session(EditSession& s) {
    // The game's platform gets its own keyboard and messages back.
    if (s.playing) leave_play(s, "ended");
    end_background(s.idle_job);
    end_background(s.route_job);
}
