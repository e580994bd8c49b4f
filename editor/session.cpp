// SPDX-License-Identifier: MIT
#include "editor/session.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "levelkit/levelkit.h"
#include "main/game.h"

namespace {

const int win_w = edit_win_w, win_h = edit_win_h;
const int view_w = edit_view_w, view_h = edit_view_h;
const int cell_h = palette_cell_h;
const int drag_start = 3;    // pixels the pointer moves before a press on an object becomes a drag
const int findings_shown = 8;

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
    if (ui.drag == DRAG_OBJECT && ui.drag_index >= 0 && static_cast<size_t>(ui.drag_index) < l.objects.size()) {
        l.objects[static_cast<size_t>(ui.drag_index)].x = ui.drag_x;
        l.objects[static_cast<size_t>(ui.drag_index)].y = ui.drag_y;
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

// After every change: the rules at once, what the level does when left alone in the background,
// and the route again if one was asked for.
void level_changed(EditSession& ui) {
    const EditLevel& l = level(ui);
    if (ui.selected >= static_cast<int>(l.objects.size())) ui.selected = -1;
    const std::vector<object> list = l.objects;
    ui.layout = check_layout(list);
    const std::vector<Finding> overlaps = overlap_findings(l.objects);
    ui.layout.insert(ui.layout.end(), overlaps.begin(), overlaps.end());
    ui.idle.clear();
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
    } else {
        ui.route_line = "route: " + gave_up + ", so nothing is proven";
    }
}

void poll_jobs(EditSession& ui) {
    if (poll_background(ui.idle_job) == BG_DONE) {
        ui.idle_known = true;
        ui.idle = ui.idle_job.answer.findings;
    }
    const int route = poll_background(ui.route_job);
    if (route == BG_DONE) {
        route_answered(ui, ui.route_job.answer.route);
    } else if (route == BG_RUNNING) {
        const std::string seconds = std::to_string((ui.ticks - ui.route_started) / 30) + " s";
        ui.route_line = ui.route_replayed ? route_length(ui.route) + " (last route, still wins; seeking a shorter one... " + seconds + ")"
                                          : "route: searching... " + seconds;
    }
}

void after_edit(EditSession& ui, bool changed, const std::string& what) {
    if (!changed) return;
    ui.message = what;
    level_changed(ui);
}

// ---------------------------------------------------------------------------------------------
// Test play

void enter_play(EditSession& ui) {
    if (level(ui).objects.empty()) {
        ui.message = "nothing to play: the level has no objects";
        return;
    }
    GameState& g = *ui.g;
    stage_level(g, level(ui).objects);
    g.platform.message = play_message;
    g.platform.ctx = &ui;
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
    ui.message = "test play: " + why + " after " + std::to_string(ui.play_ticks / 30) + " s, " +
                 std::to_string(ui.deaths) + (ui.deaths == 1 ? " death" : " deaths");
    ui.swallow_esc = true;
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

int snapped(const EditSession& ui, int v) { return snap(v, ui.grid && !ui.in.shift); }

bool on_start(const EditSession& ui, int x, int y) {
    const EditLevel& l = level(ui);
    return x >= l.start_x && y >= l.start_y && x < static_cast<long long>(l.start_x) + fly_size &&
           y < static_cast<long long>(l.start_y) + fly_size;
}

// The kind whose palette key this is (the number keys), or null.
const ObjectKind* kind_on_key(int scancode) {
    for (const ObjectKind& k : object_kinds)
        if (scancode == KEY_1 + (k.palette_key - '1')) return &k;
    return nullptr;
}

void press_left(EditSession& ui, int mx, int my) {
    if (mx >= view_w) {
        if (my >= 0 && my < object_kind_count * cell_h) {
            ui.kind = object_kinds[my / cell_h].type;
            ui.message = std::string("placing: ") + kind_of(ui.kind)->name;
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
    const int i = object_at(l, mx, my);
    if (i >= 0) {
        const object& o = l.objects[static_cast<size_t>(i)];
        ui.selected = i;
        ui.drag = DRAG_PENDING;
        ui.drag_index = i;
        ui.grab_dx = static_cast<long long>(mx) - o.x;
        ui.grab_dy = static_cast<long long>(my) - o.y;
        ui.drag_x = o.x;
        ui.drag_y = o.y;
        return;
    }
    const ObjectKind* p = kind_of(ui.kind);
    const int x = snapped(ui, mx - p->w / 2), y = snapped(ui, my - p->h / 2);
    if (place_object(ui.ed, ui.kind, x, y)) {
        ui.selected = static_cast<int>(level(ui).objects.size()) - 1;
        after_edit(ui, true, std::string("placed ") + describe(level(ui).objects.back(), level(ui).objects.size() - 1));
    }
}

void hold_left(EditSession& ui, int mx, int my) {
    if (ui.drag == DRAG_PENDING && (std::abs(mx - ui.press_x) >= drag_start || std::abs(my - ui.press_y) >= drag_start))
        ui.drag = DRAG_OBJECT;
    if (ui.drag != DRAG_OBJECT && ui.drag != DRAG_START) return;
    // Wide: a loaded level may hold a huge box, grabbed far from its corner.
    const int x = snapped(ui, sat_add(mx, -ui.grab_dx)), y = snapped(ui, sat_add(my, -ui.grab_dy));
    if (x != ui.drag_x || y != ui.drag_y) {
        ui.drag_x = x;
        ui.drag_y = y;
        stage_view(ui);
    }
}

void release_left(EditSession& ui) {
    const int drag = ui.drag;
    ui.drag = DRAG_NONE;
    if (drag == DRAG_OBJECT) {
        const bool moved = move_object(ui.ed, ui.drag_index, ui.drag_x, ui.drag_y);
        if (moved) after_edit(ui, true, "moved " + describe(level(ui).objects[static_cast<size_t>(ui.drag_index)],
                                                             static_cast<size_t>(ui.drag_index)));
        else stage_view(ui);
    } else if (drag == DRAG_START) {
        if (move_start(ui.ed, ui.drag_x, ui.drag_y))
            after_edit(ui, true, "start moved to " + std::to_string(ui.drag_x) + "," + std::to_string(ui.drag_y));
        else stage_view(ui);
    }
}

void remove_at(EditSession& ui, int index) {
    if (index < 0) return;
    ui.drag = DRAG_NONE;  // the list is about to change under a drag
    const std::string what = describe(level(ui).objects[static_cast<size_t>(index)], static_cast<size_t>(index));
    if (delete_object(ui.ed, index)) {
        if (ui.selected == index) ui.selected = -1;
        else if (ui.selected > index) --ui.selected;
        after_edit(ui, true, "removed " + what);
    }
}

void mouse_input(EditSession& ui) {
    const int mx = ui.in.mouse_x, my = ui.in.mouse_y, b = ui.in.buttons;
    const int pressed = b & ~ui.buttons;
    const int released = ui.buttons & ~b;
    ui.buttons = b;
    if (pressed & 1) press_left(ui, mx, my);
    else if (b & 1) hold_left(ui, mx, my);
    if (released & 1) release_left(ui);
    if ((pressed & 2) && ui.drag == DRAG_NONE && mx < view_w && my < view_h) remove_at(ui, object_at(level(ui), mx, my));
}

void request_leave(EditSession& ui) {
    if (unsaved(ui.ed)) ui.asking_leave = true;
    else ui.done = true;
}

void save(EditSession& ui) {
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
    const int text = std::clamp(l.objects[static_cast<size_t>(i)].text + step, 0, sign_text_count - 1);
    ui.selected = i;
    ui.drag = DRAG_NONE;
    after_edit(ui, set_sign_text(ui.ed, i, text), "sign text " + std::to_string(text) + ": " + sign_texts[text]);
}

void key_input(EditSession& ui) {
    for (const int pressed : ui.in.keys) {
        const int k = pressed >> 8;
        // Ctrl as it was at the press (a quick Ctrl+S is over before the buffer is read): the
        // library gives a letter typed with Ctrl its control code.
        const bool ctrl = k >= KEY_A && k <= KEY_Z && (pressed & 0xff) == k - KEY_A + 1;
        if (ui.asking_leave) {
            if (k == KEY_S) {
                save(ui);
                ui.done = !unsaved(ui.ed);
                ui.asking_leave = false;
            } else if (k == KEY_Q) {
                ui.done = true;
            } else if (k == KEY_ESC) {
                ui.asking_leave = false;
            }
            continue;
        }
        if (ctrl && k == KEY_Z) {
            ui.drag = DRAG_NONE;
            after_edit(ui, undo(ui.ed), "undone");
        } else if (ctrl && k == KEY_Y) {
            ui.drag = DRAG_NONE;
            after_edit(ui, redo(ui.ed), "redone");
        } else if (ctrl && k == KEY_S) {
            save(ui);
        } else if (const ObjectKind* picked = kind_on_key(k)) {
            ui.kind = picked->type;
            ui.message = std::string("placing: ") + kind_of(ui.kind)->name;
        } else if (k == KEY_G) {
            ui.grid = !ui.grid;
            ui.message = ui.grid ? "grid on: positions snap to 8 px (hold Shift for a free one)" : "grid off";
        } else if (k == KEY_DEL) {
            const int under = in_view(ui) ? object_at(level(ui), ui.in.mouse_x, ui.in.mouse_y) : -1;
            remove_at(ui, under >= 0 ? under : ui.selected);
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
        } else if (k == KEY_ESC) {
            request_leave(ui);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

int ink(int r, int g, int b) { return makecol(r, g, b); }

void outline(BITMAP* b, const object& o, int color, int grow) {
    const long long x0 = static_cast<long long>(o.x) - grow, y0 = static_cast<long long>(o.y) - grow;
    const long long x1 = static_cast<long long>(o.x) + o.w - 1 + grow, y1 = static_cast<long long>(o.y) + o.h - 1 + grow;
    if (x1 < 0 || y1 < 0 || x0 >= view_w || y0 >= view_h) return;
    auto clip = [](long long v, int hi) { return static_cast<int>(std::clamp(v, -4LL, static_cast<long long>(hi) + 4)); };
    rect(b, clip(x0, view_w), clip(y0, view_h), clip(x1, view_w), clip(y1, view_h), color);
}

void draw_edit_overlay(EditSession& ui, BITMAP* b) {
    const EditLevel l = shown_level(ui);
    for (const std::vector<Finding>* list : {&ui.layout, &ui.idle})
        for (const Finding& f : *list)
            if (f.object >= 0 && static_cast<size_t>(f.object) < l.objects.size()) {
                outline(b, l.objects[static_cast<size_t>(f.object)], ink(255, 40, 40), 0);
                outline(b, l.objects[static_cast<size_t>(f.object)], ink(255, 40, 40), 1);
            }
    if (ui.selected >= 0 && static_cast<size_t>(ui.selected) < l.objects.size())
        outline(b, l.objects[static_cast<size_t>(ui.selected)], ink(255, 230, 0), 2);
    object start;
    start.x = l.start_x;
    start.y = l.start_y;
    start.w = start.h = fly_size;
    outline(b, start, ink(0, 255, 255), 1);
    textout_ex(b, font, "start", sat_add(l.start_x, -8), sat_add(l.start_y, -11), ink(0, 255, 255), ink(0, 0, 0));
    if (ui.route_shown) draw_route(b, ui.route.trace);
    // Where a click would place the picked kind.
    const int mx = ui.in.mouse_x, my = ui.in.mouse_y;
    if (ui.drag == DRAG_NONE && in_view(ui) && !on_start(ui, mx, my) && object_at(l, mx, my) < 0) {
        object o;
        const ObjectKind* p = kind_of(ui.kind);
        new_object(ui.kind, snapped(ui, mx - p->w / 2), snapped(ui, my - p->h / 2), o);
        outline(b, o, ink(255, 255, 255), 0);
    }
}

void text_line(BITMAP* b, int x, int y, const std::string& s, int color) {
    textout_ex(b, font, s.c_str(), x, y, color, -1);
}

void draw_palette(EditSession& ui, BITMAP* f) {
    rectfill(f, view_w, 0, win_w - 1, view_h - 1, ink(36, 38, 48));
    if (ui.playing) {
        text_line(f, view_w + 8, 12, "TEST PLAY", ink(255, 230, 0));
        text_line(f, view_w + 8, 28, "ESC: back to editing", ink(230, 230, 230));
        text_line(f, view_w + 8, 44, "deaths: " + std::to_string(ui.deaths), ink(230, 230, 230));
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
    const char* const keys[] = {ui.grid ? "G grid: 8 px" : "G grid: off", "F5 route  T play", "Ctrl+S save",
                                "[ ] sign text", "Ctrl+Z/Y undo/redo"};
    for (int k = 0; k < 5; ++k) text_line(f, view_w + 6, object_kind_count * cell_h + 4 + 11 * k, keys[k], c);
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

void draw_status(EditSession& ui, BITMAP* f) {
    rectfill(f, 0, view_h, win_w - 1, win_h - 1, ink(20, 22, 30));
    const int white = ink(240, 240, 240), grey = ink(170, 175, 190), red = ink(255, 110, 100);
    if (ui.playing) {
        text_line(f, 6, view_h + 6, "test play of " + short_name(ui.ed.path) + ": " + std::to_string(ui.play_ticks / 30) +
                                         " s, " + std::to_string(ui.deaths) + (ui.deaths == 1 ? " death" : " deaths") +
                                         " - ESC returns to editing", white);
        return;
    }
    text_line(f, 6, view_h + 6, short_name(ui.ed.path) + (unsaved(ui.ed) ? "*" : "") + "  " + ui.message, white);
    text_line(f, 6, view_h + 18, ui.route_line.empty() ? "route: F5 searches for one" : ui.route_line, white);
    text_line(f, 6, view_h + 30, info_line(ui), grey);
    std::vector<std::string> lines;
    for (const Finding& x : ui.layout) lines.push_back(x.text);
    for (const Finding& x : ui.idle) lines.push_back(x.text);
    if (!ui.idle_known) lines.push_back("(checking the level left alone...)");
    if (lines.empty()) {
        text_line(f, 6, view_h + 46, "no findings: the level keeps every rule", ink(120, 230, 120));
        return;
    }
    for (size_t k = 0; k < lines.size() && k < findings_shown; ++k) {
        std::string s = lines[k];
        if (k + 1 == findings_shown && lines.size() > findings_shown)
            s = "... and " + std::to_string(lines.size() - findings_shown + 1) + " more";
        text_line(f, 6, view_h + 46 + 10 * static_cast<int>(k), s, red);
    }
}

void draw_leave_prompt(EditSession& ui, BITMAP* f) {
    const int x0 = 140, y0 = 180, x1 = 500, y1 = 290;
    rectfill(f, x0, y0, x1, y1, ink(20, 22, 30));
    rect(f, x0, y0, x1, y1, ink(255, 230, 0));
    text_line(f, x0 + 14, y0 + 14, "Unsaved changes to " + short_name(ui.ed.path), ink(255, 230, 0));
    text_line(f, x0 + 14, y0 + 40, "S    save and leave", ink(240, 240, 240));
    text_line(f, x0 + 14, y0 + 56, "Q    leave without saving", ink(240, 240, 240));
    text_line(f, x0 + 14, y0 + 72, "ESC  go on editing", ink(240, 240, 240));
}

}  // namespace

void open_session(EditSession& s, GameState& g, BITMAP* frame, const std::string& path) {
    s.g = &g;
    s.frame = frame;
    g.platform.message = print_message;
    g.platform.set_mode = keep_window;
    open_level(s.ed, path, s.message);
    level_changed(s);
}

void session_frame(EditSession& s, const EditInput& in) {
    s.in = in;
    if (s.playing) {
        play_ticks(s, in.ticks);
    } else {
        s.ticks += in.ticks;
        poll_jobs(s);
        if (s.swallow_esc && !in.esc) s.swallow_esc = false;
        if (!s.swallow_esc) key_input(s);
        if (!s.playing && !s.asking_leave) mouse_input(s);
    }
    if (in.close) {
        if (s.playing) leave_play(s, "ended by the close button");
        request_leave(s);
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
    if (g.sprites.mouse_cursor != nullptr) draw_sprite(f, g.sprites.mouse_cursor, ui.in.mouse_x, ui.in.mouse_y);
}


void close_session(EditSession& s) {
    end_background(s.idle_job);
    end_background(s.route_job);
}
