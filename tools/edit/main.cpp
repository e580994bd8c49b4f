// The level editor: a window that shows the level as the game draws it, edits it with the mouse
// and keys, checks its rules after every change, searches for a way through it, and plays it.
//   wingless-edit [--content DIR] [--stats] LEVEL.kmp
// The game's pictures are read from DIR, or from the current directory (build/content holds them);
// LEVEL.kmp is named from the current directory and created on the first save.
#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "edit/background.h"
#include "edit/editing.h"
#include "levelkit/levelkit.h"
#include "main/game.h"

namespace {

// The window is split into three: the game view of 640x480 at the top left, the palette in the 160
// pixels to its right, and the status strip in the 120 pixels below both. Mouse code tells the
// areas apart by comparing with view_w and view_h alone.
const int win_w = 800, win_h = 600;
const int view_w = 640, view_h = 480;
// Seven cells take 7 * 60 = 420 pixels, which leaves 60 of the view's 480 for the key hints under
// them.
const int cell_h = 60;       // one palette cell per kind, kinds 1 to 7 from the top
const int drag_start = 3;    // pixels the pointer moves before a press on an object becomes a drag
const int findings_shown = 8;

// The callback just raises this flag. The frame loop lowers it with exchange and does the real
// work there, so leaving a test play and asking about unsaved changes happen between frames and
// not inside a library callback.
std::atomic<bool> close_asked{false};
void on_close_button() { close_asked.store(true); }
END_OF_FUNCTION(on_close_button)

void timer_tick() { increment_speed_counter(); }
END_OF_FUNCTION(timer_tick)

enum { DRAG_NONE, DRAG_PENDING, DRAG_OBJECT, DRAG_START };

// What the window keeps from one frame to the next. The level itself lives in ed and is changed
// through the editing calls; the rest is view state, findings worked out from the level, or the
// progress of the two background jobs. selected and drag_index are positions in the object list,
// so code that removes or reorders objects must correct or drop them.
struct Ui {
    GameState* g = nullptr;
    BITMAP* frame = nullptr;
    Editor ed;
    int kind = OBJ_CRATE;
    bool grid = true;
    int selected = -1;

    int drag = DRAG_NONE;
    int drag_index = -1;
    // grab_dx and grab_dy are how far inside the thing the pointer took hold, so the thing does
    // not jump under the pointer when the drag begins.
    int press_x = 0, press_y = 0, grab_dx = 0, grab_dy = 0;
    // Where the dragged thing is now. It reaches the edited level at the release; until then
    // shown_level lays it over a copy.
    int drag_x = 0, drag_y = 0;
    int buttons = 0;

    std::string message;
    std::vector<Finding> layout;
    std::vector<Finding> idle;
    // While this is false the status strip shows a waiting line, which keeps it from reporting a
    // level without findings too early.
    bool idle_known = false;
    Background idle_job;

    bool route_wanted = false;  // F5 was pressed: every change searches again
    Background route_job;
    int route_started = 0;      // frame-loop ticks when the search began
    bool route_shown = false;
    RouteAnswer route;
    std::string route_line;

    bool playing = false;
    int deaths = 0;
    long play_ticks = 0;
    bool won = false;
    bool swallow_esc = false;  // ESC that ended a test play is still held

    bool asking_leave = false;
    bool done = false;
    long ticks = 0;
};

// While the editor shows the level, the game's messages go to the terminal; in a test play a
// death is counted instead of stopping on a box.
void print_message(void*, const char* text) { std::fprintf(stderr, "wingless-edit: %s\n", text); }

// Called from inside play_tick. Any text other than "Game Over" is taken as the win. It just
// records what happened; play_ticks looks at won after the tick has finished, so the state is not
// restaged in the middle of one.
void play_message(void* ctx, const char* text) {
    Ui& ui = *static_cast<Ui*>(ctx);
    if (std::string(text) == "Game Over") ++ui.deaths;
    else ui.won = true;
}

// The pause menu may ask for full screen; the editor keeps its window.
int keep_window(void*, int mode) { return mode == MODE_WINDOWED ? 0 : -1; }

const EditLevel& level(const Ui& ui) { return current(ui.ed); }

std::string short_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The level as it is shown now: during a drag, with the dragged thing where the pointer has it.
EditLevel shown_level(const Ui& ui) {
    // A copy, so a drag shows on screen without touching the edited level, its undo steps or its
    // findings.
    EditLevel l = level(ui);
    if (ui.drag == DRAG_OBJECT && ui.drag_index >= 0 && static_cast<size_t>(ui.drag_index) < l.objects.size()) {
        l.objects[static_cast<size_t>(ui.drag_index)].x = ui.drag_x;
        l.objects[static_cast<size_t>(ui.drag_index)].y = ui.drag_y;
    } else if (ui.drag == DRAG_START) {
        l.start_x = ui.drag_x;
        l.start_y = ui.drag_y;
    }
    // Each object carries the start position too, so the copies must follow a start that is being
    // dragged.
    for (object& o : l.objects) {
        o.playerx = l.start_x;
        o.playery = l.start_y;
    }
    return l;
}

// Puts the shown level in the game state the drawing reads, the fly at the start.
void stage_view(Ui& ui) {
    GameState& g = *ui.g;
    const EditLevel l = shown_level(ui);
    stage_level(g, l.objects);
    // Taken from the level itself and not from an object, so the fly stands at the start even when
    // the list is empty and no object carries it.
    g.ps.player.x = l.start_x;
    g.ps.player.y = l.start_y;
    // A test play may have ended with the pause menu or a sign open; both are closed so that the
    // editor's view shows the level.
    g.pause.paused = 0;
    g.sign.sign_open = 0;
}

void start_route_search(Ui& ui) {
    // The search gets its own copy of the list, captured by value, so editing can go on while it
    // runs.
    const std::vector<object> list = level(ui).objects;
    ui.route_shown = false;
    if (!start_background(ui.route_job, [list] { return route_answer(list, SearchLimits{}); })) {
        ui.route_line = "route: the search could not be started";
        return;
    }
    ui.route_started = static_cast<int>(ui.ticks);
    ui.route_line = "route: searching...";
}

// After every change: the rules at once, what the level does when left alone in the background,
// and the route again if one was asked for.
void level_changed(Ui& ui) {
    // Findings, the route and the staged view all describe one state of the level, so they are
    // renewed together here. An edit that skipped this function would leave the old ones on
    // screen.
    const EditLevel& l = level(ui);
    // An undo can shorten the list, and the selection must not point past its end.
    if (ui.selected >= static_cast<int>(l.objects.size())) ui.selected = -1;
    ui.layout = check_layout(l.objects);
    const std::vector<Finding> overlaps = overlap_findings(l.objects);
    ui.layout.insert(ui.layout.end(), overlaps.begin(), overlaps.end());
    ui.idle.clear();
    ui.idle_known = false;
    const std::vector<object> list = l.objects;
    if (!start_background(ui.idle_job, [list] { return idle_answer(list); })) ui.idle_known = true;
    // A search still running is about the level as it was before the change; its answer must not
    // be shown over the new one.
    cancel_background(ui.route_job);
    ui.route_shown = false;
    if (ui.route_wanted) start_route_search(ui);
    stage_view(ui);
}

// Runs once per editing frame and not during a test play, so an answer that arrives meanwhile is
// picked up on return.
void poll_jobs(Ui& ui) {
    const int idle = poll_background(ui.idle_job);
    if (idle == BG_DONE || idle == BG_FAILED) {
        ui.idle_known = true;
        // A job that failed and an answer that cannot be read end the same way: one finding with
        // object -1, which appears in the status strip but outlines nothing.
        if (idle == BG_FAILED || !read_idle_answer(ui.idle_job.output, ui.idle))
            ui.idle = {Finding{-1, "the check of the level left alone failed"}};
    }
    const int route = poll_background(ui.route_job);
    if (route == BG_DONE) {
        // Read into a local first. ui.route is replaced, and drawing it switched on, just when a
        // route was found.
        RouteAnswer a;
        if (!read_route_answer(ui.route_job.output, a)) {
            ui.route_line = "route: the search's answer could not be read";
        } else if (a.outcome == ROUTE_FOUND) {
            ui.route = a;
            ui.route_shown = true;
            ui.route_line = "route: " + std::to_string(a.ticks) + " ticks (" +
                            (a.shortest ? "the shortest" : "found by the guided search, maybe not the shortest") +
                            "; " + std::to_string(a.states) + " states searched)";
        } else if (a.outcome == ROUTE_NONE) {
            // This outcome says the level has no way through, unlike the one below, where the
            // search stopped at its cap and the question stays open.
            ui.route_line = "route: none - every way was tried, the level cannot be won";
        } else {
            ui.route_line = "route: no route found within the search's cap (" + std::to_string(a.states) + " states)";
        }
    } else if (route == BG_FAILED) {
        ui.route_line = "route: the search ended without an answer";
    } else if (route == BG_RUNNING) {
        // Counts 30 ticks as a second: a search begun at tick 100 and polled at tick 195 shows 95
        // / 30 = 3 s. ui.ticks stands still during a test play, so that time is not counted.
        ui.route_line = "route: searching... " + std::to_string((ui.ticks - ui.route_started) / 30) + " s";
    }
}

// The common end of an edit. When the editing call reports no change, the message stays and the
// background checks are not restarted for nothing.
void after_edit(Ui& ui, bool changed, const std::string& what) {
    if (!changed) return;
    ui.message = what;
    level_changed(ui);
}

// ---------------------------------------------------------------------------------------------
// Test play

void enter_play(Ui& ui) {
    if (level(ui).objects.empty()) {
        ui.message = "nothing to play: the level has no objects";
        return;
    }
    GameState& g = *ui.g;
    stage_level(g, level(ui).objects);
    // A fresh menu and sign, so nothing carries over from an earlier play. The tables are filled
    // after the reset, which would otherwise wipe them.
    g.pause = PauseMenu{};
    init_pause_tables(g.pause);
    g.sign = SignState{};
    g.quit_flag = 0;
    // From here to leave_play the game's messages land in play_message, which needs ctx to point
    // at this Ui.
    g.platform.message = play_message;
    g.platform.ctx = &ui;
    ui.playing = true;
    ui.deaths = 0;
    ui.play_ticks = 0;
    ui.won = false;
    ui.drag = DRAG_NONE;
    // Ticks that piled up while editing would otherwise all be played in the first frame.
    speed_counter.store(0);
    clear_keybuf();
}

// Undoes what enter_play set up: messages go back to the terminal, and the view is staged again
// from the edited level, since play moved things in the game state. The edited level was not
// touched.
void leave_play(Ui& ui, const std::string& why) {
    GameState& g = *ui.g;
    ui.playing = false;
    g.platform.message = print_message;
    g.platform.ctx = nullptr;
    ui.message = "test play: " + why + " after " + std::to_string(ui.play_ticks / 30) + " s, " +
                 std::to_string(ui.deaths) + (ui.deaths == 1 ? " death" : " deaths");
    // The frame loop drops key presses until ESC is seen released; a held key that repeats would
    // otherwise go on to ask about leaving the editor.
    ui.swallow_esc = true;
    clear_keybuf();
    stage_view(ui);
}

// Plays the ticks the timer has counted since the last frame, so the game keeps its speed when
// drawing is slow: three pending ticks mean three steps and then one frame. leave_play clears
// playing, which stops the loop even with ticks left.
void play_ticks(Ui& ui) {
    GameState& g = *ui.g;
    while (ui.playing && speed_counter.load() > 0) {
        play_tick(g);
        speed_counter.fetch_sub(1);
        ++ui.play_ticks;
        // The win is looked at first, so a tick that both wins and leaves the play screen is
        // reported as the door reached.
        if (ui.won || g.end_status >= 0) leave_play(ui, "the door reached");
        else if (g.quit_flag != 0 || g.screen_state != SCREEN_PLAY) leave_play(ui, "ended");
    }
    clear_keybuf();  // the game reads held keys; presses must not pile up for the editor
}

// ---------------------------------------------------------------------------------------------
// Editing with the mouse and keys

bool shift_held() { return key[KEY_LSHIFT] || key[KEY_RSHIFT]; }

// Shift frees a position while it is held; it does not turn snapping on when the grid is off.
int snapped(const Ui& ui, int v) { return snap(v, ui.grid && !shift_held()); }

// The far edges are outside: with the start at x 100, the pixels from 100 to 100 + fly_size - 1
// count.
bool on_start(const Ui& ui, int x, int y) {
    const EditLevel& l = level(ui);
    return x >= l.start_x && y >= l.start_y && x < l.start_x + fly_size && y < l.start_y + fly_size;
}

// The order of the tests decides what a press means: palette, status strip, start, object, and
// last an empty spot, where the picked kind is placed. The start wins over an object beneath it,
// so it can be grabbed even when covered.
void press_left(Ui& ui, int mx, int my) {
    if (mx >= view_w) {
        if (my < 7 * cell_h) {
            // A press at y 130 gives 1 + 130 / 60 = 3. The bound above keeps the result within 1
            // to 7; the hints below the cells do nothing.
            ui.kind = 1 + my / cell_h;
            ui.message = std::string("placing: ") + picture_of(ui.kind)->name;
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
        // The press has already selected the object; whether it also moves is settled in
        // hold_left.
        ui.drag = DRAG_PENDING;
        ui.drag_index = i;
        ui.grab_dx = mx - o.x;
        ui.grab_dy = my - o.y;
        ui.drag_x = o.x;
        ui.drag_y = o.y;
        return;
    }
    const Picture* p = picture_of(ui.kind);
    // Half the picture is taken off so the object lands centred on the pointer, and then it is
    // snapped. draw_edit_overlay repeats this sum for its white outline, so the two must stay the
    // same.
    const int x = snapped(ui, mx - p->w / 2), y = snapped(ui, my - p->h / 2);
    if (place_object(ui.ed, ui.kind, x, y)) {
        // A placed object goes to the end of the list, so the last index is the new one.
        ui.selected = static_cast<int>(level(ui).objects.size()) - 1;
        after_edit(ui, true, std::string("placed ") + describe(level(ui).objects.back(), level(ui).objects.size() - 1));
    }
}

// Runs in the frames after the press while the button is down. An object grabbed at 70 with its
// left edge at 64 has grab_dx 6; with the pointer at 81 its edge goes to 75 before snapping.
void hold_left(Ui& ui, int mx, int my) {
    if (ui.drag == DRAG_PENDING && (std::abs(mx - ui.press_x) >= drag_start || std::abs(my - ui.press_y) >= drag_start))
        ui.drag = DRAG_OBJECT;
    if (ui.drag != DRAG_OBJECT && ui.drag != DRAG_START) return;
    const int x = snapped(ui, mx - ui.grab_dx), y = snapped(ui, my - ui.grab_dy);
    // With the grid on, many pointer moves give the same position; the view is staged again just
    // when it differs.
    if (x != ui.drag_x || y != ui.drag_y) {
        ui.drag_x = x;
        ui.drag_y = y;
        stage_view(ui);
    }
}

// The drag is ended before anything else, so the staging that follows shows the level and no
// longer the dragged position. A drag still pending was a plain click and changes nothing.
void release_left(Ui& ui) {
    const int drag = ui.drag;
    ui.drag = DRAG_NONE;
    if (drag == DRAG_OBJECT) {
        // When the move is refused or changes nothing, the view still holds the dragged position
        // and has to be staged again from the level.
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

void remove_at(Ui& ui, int index) {
    if (index < 0) return;
    ui.drag = DRAG_NONE;  // the list is about to change under a drag
    // Described before the removal; afterwards this index names another object or none.
    const std::string what = describe(level(ui).objects[static_cast<size_t>(index)], static_cast<size_t>(index));
    if (delete_object(ui.ed, index)) {
        // Objects after the removed one move down by one: with 5 selected and 3 removed, the
        // selection becomes 4.
        if (ui.selected == index) ui.selected = -1;
        else if (ui.selected > index) --ui.selected;
        after_edit(ui, true, "removed " + what);
    }
}

// Compares the buttons with those of the last call to find changes: from 1 to 3, pressed is 2 and
// released is 0. The pointer is read once, so one position serves the whole call.
void mouse_input(Ui& ui) {
    const int mx = mouse_x, my = mouse_y, b = mouse_b;
    const int pressed = b & ~ui.buttons;
    const int released = ui.buttons & ~b;
    ui.buttons = b;
    if (pressed & 1) press_left(ui, mx, my);
    else if (b & 1) hold_left(ui, mx, my);
    if (released & 1) release_left(ui);
    // A right click during a drag is ignored, since removing an object would shift the index being
    // dragged.
    if ((pressed & 2) && ui.drag == DRAG_NONE && mx < view_w && my < view_h) remove_at(ui, object_at(level(ui), mx, my));
}

// Used by ESC and by the close button, so both ask about unsaved changes.
void request_leave(Ui& ui) {
    if (unsaved(ui.ed)) ui.asking_leave = true;
    else ui.done = true;
}

// The outcome goes to the message line; a caller that must know whether it worked asks unsaved()
// afterwards.
void save(Ui& ui) {
    std::string msg;
    save_level(ui.ed, msg);
    ui.message = msg;
}

void change_sign_text(Ui& ui, int step) {
    const EditLevel& l = level(ui);
    int i = ui.selected;
    // A selected sign comes first, wherever the pointer is; otherwise the sign under the pointer
    // is taken.
    if (i < 0 || l.objects[static_cast<size_t>(i)].type != OBJ_SIGN) i = object_at(l, mouse_x, mouse_y);
    if (i < 0 || l.objects[static_cast<size_t>(i)].type != OBJ_SIGN) {
        ui.message = "[ and ] change a sign's text: click a sign first";
        return;
    }
    // Stays at the ends instead of wrapping: text 0 with step -1 remains 0. The clamp also keeps
    // the index into sign_texts below in range.
    const int text = std::clamp(l.objects[static_cast<size_t>(i)].text + step, 0, sign_text_count - 1);
    ui.selected = i;
    ui.drag = DRAG_NONE;
    after_edit(ui, set_sign_text(ui.ed, i, text), "sign text " + std::to_string(text) + ": " + sign_texts[text]);
}

void key_input(Ui& ui) {
    while (keypressed()) {
        // The library packs the key's scancode in the high bits and its character in the low byte.
        const int pressed = readkey();
        const int k = pressed >> 8;
        // Ctrl as it was at the press (a quick Ctrl+S is over before the buffer is read): the
        // library gives a letter typed with Ctrl its control code.
        const bool ctrl = k >= KEY_A && k <= KEY_Z && (pressed & 0xff) == k - KEY_A + 1;
        // While the question is open, keys other than its three answers are dropped, so nothing
        // edits the level behind it.
        if (ui.asking_leave) {
            if (k == KEY_S) {
                save(ui);
                // If the save failed the editor stays open: the question closes and the message
                // line tells why.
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
            // Undo and redo can change the list, and a drag holds an index into it.
            ui.drag = DRAG_NONE;
            after_edit(ui, undo(ui.ed), "undone");
        } else if (ctrl && k == KEY_Y) {
            ui.drag = DRAG_NONE;
            after_edit(ui, redo(ui.ed), "redone");
        } else if (ctrl && k == KEY_S) {
            save(ui);
        } else if (k >= KEY_1 && k <= KEY_7) {
            ui.kind = k - KEY_1 + 1;
            ui.message = std::string("placing: ") + picture_of(ui.kind)->name;
        } else if (k == KEY_G) {
            ui.grid = !ui.grid;
            ui.message = ui.grid ? "grid on: positions snap to 8 px (hold Shift for a free one)" : "grid off";
        } else if (k == KEY_DEL) {
            const int under = mouse_x < view_w && mouse_y < view_h ? object_at(level(ui), mouse_x, mouse_y) : -1;
            // The object under the pointer goes before the selected one; remove_at does nothing
            // when there is neither.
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
            // Stops here so that a later key in the buffer cannot edit a level that is being
            // played.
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
    // Worked in 64 bits because a level can hold extreme coordinates, where adding the width in
    // int could overflow.
    const long long x0 = static_cast<long long>(o.x) - grow, y0 = static_cast<long long>(o.y) - grow;
    const long long x1 = static_cast<long long>(o.x) + o.w - 1 + grow, y1 = static_cast<long long>(o.y) + o.h - 1 + grow;
    if (x1 < 0 || y1 < 0 || x0 >= view_w || y0 >= view_h) return;
    // Far corners are pulled to 4 pixels outside the view, so an edge that is off the view stays
    // off it. An object at x -1000 and 2000 wide runs to 999 and is drawn from -4 to 644, with
    // neither side edge visible.
    auto clip = [](long long v, int hi) { return static_cast<int>(std::clamp(v, -4LL, static_cast<long long>(hi) + 4)); };
    rect(b, clip(x0, view_w), clip(y0, view_h), clip(x1, view_w), clip(y1, view_h), color);
}

BITMAP* kind_picture(const GameState& g, int type) {
    const SpriteSet& s = g.sprites;
    // Indexed by kind, so the order must follow the kinds' numbers; slot 0 is unused. A kind
    // outside 1 to 7 gives null, which the palette skips.
    BITMAP* by_type[8] = {nullptr, s.wood_crate, s.dirt_ground, s.gold_key, s.grass_platform,
                          s.goal_image, s.robot_standr, s.sign_image};
    return type >= 1 && type <= 7 ? by_type[type] : nullptr;
}

void draw_edit_overlay(Ui& ui, BITMAP* b) {
    // The shown level and not the edited one, so the outlines follow an object while it is
    // dragged.
    const EditLevel l = shown_level(ui);
    for (const std::vector<Finding>* list : {&ui.layout, &ui.idle})
        for (const Finding& f : *list)
            if (f.object >= 0 && static_cast<size_t>(f.object) < l.objects.size()) {
                // Two nested rectangles make a line two pixels thick. The selection is drawn at
                // distance 2, just outside them, so both marks can be seen on one object.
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
    textout_ex(b, font, "start", l.start_x - 8, l.start_y - 11, ink(0, 255, 255), ink(0, 0, 0));
    if (ui.route_shown) draw_route(b, ui.route.trace);
    // Where a click would place the picked kind.
    const int mx = mouse_x, my = mouse_y;
    // Drawn just where a press would place something: not during a drag, nor over the start or an
    // object, where a press would grab.
    if (ui.drag == DRAG_NONE && mx < view_w && my < view_h && !on_start(ui, mx, my) && object_at(l, mx, my) < 0) {
        object o;
        const Picture* p = picture_of(ui.kind);
        new_object(ui.kind, snapped(ui, mx - p->w / 2), snapped(ui, my - p->h / 2), o);
        outline(b, o, ink(255, 255, 255), 0);
    }
}

void text_line(BITMAP* b, int x, int y, const std::string& s, int color) {
    // Background -1 makes the library draw the text without filling behind it.
    textout_ex(b, font, s.c_str(), x, y, color, -1);
}

void draw_palette(Ui& ui, BITMAP* f) {
    rectfill(f, view_w, 0, win_w - 1, view_h - 1, ink(36, 38, 48));
    if (ui.playing) {
        text_line(f, view_w + 8, 12, "TEST PLAY", ink(255, 230, 0));
        text_line(f, view_w + 8, 28, "ESC: back to editing", ink(230, 230, 230));
        text_line(f, view_w + 8, 44, "deaths: " + std::to_string(ui.deaths), ink(230, 230, 230));
        return;
    }
    for (int k = 1; k <= 7; ++k) {
        const int y0 = (k - 1) * cell_h;
        if (k == ui.kind) rectfill(f, view_w + 2, y0 + 2, win_w - 3, y0 + cell_h - 3, ink(70, 80, 130));
        if (BITMAP* pic = kind_picture(*ui.g, k)) {
            // Larger pictures are cropped, not scaled, to 64 by 52. One 40 pixels wide is centred
            // by starting at 640 + 6 + 12 = 658.
            const int w = std::min(pic->w, 64), h = std::min(pic->h, cell_h - 8);
            masked_blit(pic, f, 0, 0, view_w + 6 + (64 - w) / 2, y0 + (cell_h - h) / 2, w, h);
        }
        text_line(f, view_w + 76, y0 + 26, std::to_string(k) + " " + picture_of(k)->name, ink(240, 240, 240));
    }
    const int c = ink(200, 200, 210);
    const char* const keys[] = {ui.grid ? "G grid: 8 px" : "G grid: off", "F5 route  T play", "Ctrl+S save",
                                "[ ] sign text", "Ctrl+Z/Y undo/redo"};
    for (int k = 0; k < 5; ++k) text_line(f, view_w + 6, 7 * cell_h + 4 + 11 * k, keys[k], c);
}

std::string info_line(const Ui& ui) {
    const EditLevel& l = level(ui);
    // The object under the pointer is described first, then the selected one; with neither, the
    // line sums up the level.
    int i = mouse_x < view_w && mouse_y < view_h ? object_at(l, mouse_x, mouse_y) : -1;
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

void draw_status(Ui& ui, BITMAP* f) {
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
    // This line also keeps the list from being empty, so the green verdict waits until the level
    // left alone has been checked.
    if (!ui.idle_known) lines.push_back("(checking the level left alone...)");
    if (lines.empty()) {
        text_line(f, 6, view_h + 46, "no findings: the level keeps every rule", ink(120, 230, 120));
        return;
    }
    for (size_t k = 0; k < lines.size() && k < findings_shown; ++k) {
        std::string s = lines[k];
        // The last row gives way to a count when there are too many: 10 findings show seven, then
        // "... and 3 more" (10 - 8 + 1).
        if (k + 1 == findings_shown && lines.size() > findings_shown)
            s = "... and " + std::to_string(lines.size() - findings_shown + 1) + " more";
        text_line(f, 6, view_h + 46 + 10 * static_cast<int>(k), s, red);
    }
}

// Just the picture of the question; key_input takes the answers, so the keys named here must match
// it.
void draw_leave_prompt(Ui& ui, BITMAP* f) {
    const int x0 = 140, y0 = 180, x1 = 500, y1 = 290;
    rectfill(f, x0, y0, x1, y1, ink(20, 22, 30));
    rect(f, x0, y0, x1, y1, ink(255, 230, 0));
    text_line(f, x0 + 14, y0 + 14, "Unsaved changes to " + short_name(ui.ed.path), ink(255, 230, 0));
    text_line(f, x0 + 14, y0 + 40, "S    save and leave", ink(240, 240, 240));
    text_line(f, x0 + 14, y0 + 56, "Q    leave without saving", ink(240, 240, 240));
    text_line(f, x0 + 14, y0 + 72, "ESC  go on editing", ink(240, 240, 240));
}

// Everything is put together in ui.frame and reaches the screen in one blit, so no half-drawn
// frame is seen. The overlay goes into the game's buffer before the copy, which cuts it off at the
// view's edge.
void draw_frame(Ui& ui) {
    GameState& g = *ui.g;
    BITMAP* f = ui.frame;
    draw_play_frame(g);
    if (!ui.playing) draw_edit_overlay(ui, g.back_buffer);
    blit(g.back_buffer, f, 0, 0, 0, 0, view_w, view_h);
    // Cleared after the copy, so the next frame starts from black.
    clear_to_color(g.back_buffer, 0);
    draw_palette(ui, f);
    draw_status(ui, f);
    if (ui.asking_leave) draw_leave_prompt(ui, f);
    // Drawn last so that it lies above the palette, the status strip and the question.
    if (g.sprites.mouse_cursor != nullptr) draw_sprite(f, g.sprites.mouse_cursor, mouse_x, mouse_y);
    if (screen != nullptr) blit(f, screen, 0, 0, 0, 0, win_w, win_h);
}

// ---------------------------------------------------------------------------------------------

int usage() {
    std::fprintf(stderr, "usage: wingless-edit [--content DIR] [--stats] LEVEL.kmp\n");
    return 2;
}

int fail(const char* what) {
    std::fprintf(stderr, "wingless-edit: cannot set up %s%s%s\n", what, allegro_error[0] ? ": " : "", allegro_error);
    return 1;
}

// Returns 2 for misuse, 1 when something could not be set up and 0 after a normal end. The order
// of the steps matters: library, window, pictures, buffers, timer, level, and then the frame loop.
int run(int argc, char** argv) {
    std::string content, path;
    bool stats = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        // A --content with nothing after it fails this test, falls through to the check for a
        // leading dash and ends in the usage message.
        if (arg == "--content" && a + 1 < argc) content = argv[++a];
        else if (arg == "--stats") stats = true;
        else if (!arg.empty() && arg[0] == '-') return usage();
        else if (path.empty()) path = arg;
        else return usage();
    }
    if (path.empty()) return usage();
    // The pictures are read in the content directory; the level stays named as it was given.
    const int started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started_in < 0) return fail("the current directory");
    if (!content.empty() && chdir(content.c_str()) != 0) {
        std::fprintf(stderr, "wingless-edit: no content directory %s\n", content.c_str());
        return 1;
    }

    if (allegro_init() != 0) return fail("the game library (no display?)");
    if (install_keyboard() != 0) return fail("the keyboard");
    if (install_timer() != 0) return fail("the timer");
    if (install_mouse() < 0) return fail("the mouse");

    static GameState g;  // large, and it lives for the whole run
    g.platform.message = print_message;
    g.platform.set_mode = keep_window;
    // The depth has to be chosen before the mode is set, and the pictures are loaded after both so
    // that they are converted to it.
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, win_w, win_h, 0, 0) != 0) return fail("the 800x600 window");
    set_window_title(("wingless-edit - " + short_name(path)).c_str());
    const int pictures = load_sprite_set(g);
    // Must come before open_level, since a relative level path counts from the starting directory.
    // The load's result is looked at after the return.
    if (fchdir(started_in) != 0) return fail("the directory it was started in");
    close(started_in);
    if (pictures < 0) {
        std::fprintf(stderr,
                     "wingless-edit: the game's pictures are not in %s: run the editor in a content directory "
                     "(build/content) or name one with --content DIR\n",
                     content.empty() ? "the current directory" : content.c_str());
        return 1;
    }
    g.back_buffer = create_bitmap(view_w, view_h);
    static Ui ui;
    ui.g = &g;
    ui.frame = create_bitmap(win_w, win_h);
    if (g.back_buffer == nullptr || ui.frame == nullptr) return fail("the drawing buffers");
    // The library does not clear a new bitmap, and draw_frame clears this one just after copying
    // it.
    clear_bitmap(g.back_buffer);

    // Goes with the END_OF_FUNCTION marks above, the library's way of keeping callback code in
    // memory on platforms that need it.
    LOCK_FUNCTION(timer_tick);
    LOCK_FUNCTION(on_close_button);
    if (install_int_ex(timer_tick, BPS_TO_TIMER(g.ticks_per_second)) != 0) return fail("the timer callback");
    set_close_button_callback(on_close_button);

    open_level(ui.ed, path, ui.message);
    std::fprintf(stderr, "wingless-edit: %s\n", ui.message.c_str());
    // Gives the first findings and stages the first view, so it must run before a frame is drawn.
    level_changed(ui);

    // Frames drawn while a route search runs and while none does (--stats prints them).
    double seconds[2] = {0, 0};
    long frames[2] = {0, 0};
    auto last = std::chrono::steady_clock::now();
    while (!ui.done) {
        if (ui.playing) {
            play_ticks(ui);
        } else {
            // Reads and clears the counter in one step, so a tick arriving in between is not lost.
            // While editing, ticks serve just as a clock.
            ui.ticks += speed_counter.exchange(0);
            poll_jobs(ui);
            if (ui.swallow_esc) {
                if (!key[KEY_ESC]) ui.swallow_esc = false;
                clear_keybuf();
            }
            key_input(ui);
            // Tested again because key_input may just have started a test play or opened the
            // question.
            if (!ui.playing && !ui.asking_leave) mouse_input(ui);
        }
        // Closing during a test play ends the play first, then asks or leaves as ESC does in the
        // editor.
        if (close_asked.exchange(false)) {
            if (ui.playing) leave_play(ui, "ended by the close button");
            request_leave(ui);
        }
        draw_frame(ui);
        // Rests less during play, so that a due tick is played sooner.
        rest(ui.playing ? 1 : 5);
        const auto now = std::chrono::steady_clock::now();
        // The whole frame is booked by whether a search is running at its end.
        const int k = running(ui.route_job) ? 1 : 0;
        seconds[k] += std::chrono::duration<double>(now - last).count();
        ++frames[k];
        last = now;
    }
    if (stats)
        for (int k = 0; k < 2; ++k)
            std::fprintf(stderr, "wingless-edit: %ld frames in %.1f s (%.0f a second) %s\n", frames[k], seconds[k],
                         seconds[k] > 0 ? frames[k] / seconds[k] : 0.0, k ? "while searching" : "otherwise");
    cancel_background(ui.idle_job);
    cancel_background(ui.route_job);
    // The timer is stopped before the buffers and pictures are released.
    remove_int(timer_tick);
    destroy_bitmap(ui.frame);
    clean_up(g);
    release_sprite_set(g.sprites);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
// The library needs this mark right after main on platforms where it supplies the program's real
// entry point.
END_OF_MAIN()
