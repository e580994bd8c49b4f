// SPDX-License-Identifier: MIT
// The editor's window without a window: frames of mouse and key input in, the level, the file and
// the picture out.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor/session.h"
#include "headless/png_file.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

std::string shipped(int k) { return std::string(WINGLESS_SOURCE_DIR) + "/data/levels/Level" + std::to_string(k) + ".kmp"; }

int press(int scancode, int ascii = 0) { return scancode << 8 | ascii; }
int ctrl(int letter_scancode) { return press(letter_scancode, letter_scancode - KEY_A + 1); }
const int esc = KEY_ESC << 8 | 27;

struct Pixel {
    int r, g, b;
};
Pixel at(BITMAP* b, int x, int y) {
    const int c = getpixel(b, x, y);
    return Pixel{getr32(c), getg32(c), getb32(c)};
}
bool is(BITMAP* b, int x, int y, int r, int g, int bl) {
    const Pixel p = at(b, x, y);
    return p.r == r && p.g == g && p.b == bl;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        // The player's folders: fresh for each test, nothing kept from an earlier one.
        setenv("XDG_STATE_HOME", scratch_dir("session_state").c_str(), 1);
        setenv("XDG_DATA_HOME", scratch_dir("session_data").c_str(), 1);
        ASSERT_EQ(start_in(*g, r, content_dir()), -1);
        frame = create_bitmap(edit_win_w, edit_win_h);
        release_input(*g);
    }
    void TearDown() override {
        close_session(s);
        destroy_bitmap(frame);
        free_game(*g);
        release_input(*g);
    }

    void open(const std::string& path) { open_session(s, *g, frame, path); }
    // Ends the session and makes a fresh one in its place, as a new editor would start: its
    // background runs hold threads, so it is made anew rather than assigned.
    void renew() {
        close_session(s);
        s.~EditSession();
        new (&s) EditSession{};
    }

    // One frame: the pointer at (x, y), these buttons held, these keys pressed.
    void step(int x, int y, int buttons = 0, std::vector<int> keys = {}, int clicked = 0, int ticks = 0) {
        EditInput in;
        in.mouse_x = x;
        in.mouse_y = y;
        in.buttons = buttons;
        in.shift = shift;
        in.keys = std::move(keys);
        in.clicked = clicked;
        in.ticks = ticks;
        session_frame(s, in);
    }
    void keys(std::vector<int> k) { step(700, 590, 0, std::move(k)); }
    // The keyboard's repeats of a key held down: presses with no release between them.
    void repeats(int key, int count) {
        EditInput in;
        in.mouse_x = 700;
        in.mouse_y = 590;
        in.keys.assign(static_cast<size_t>(count), key);
        in.repeats.assign(static_cast<size_t>(count), true);
        session_frame(s, in);
    }
    void type(const std::string& text) {
        for (const char c : text) keys({press(0, c)});
    }
    void click(int x, int y, int button = 1) {
        step(x, y, button);
        step(x, y, 0);
    }
    void drag(int x0, int y0, int x1, int y1) {
        step(x0, y0, 1);
        step((x0 + x1) / 2, (y0 + y1) / 2, 1);
        step(x1, y1, 1);
        step(x1, y1, 0);
    }
    // Frames of `ticks` update ticks until done() holds; bounded for a loaded machine.
    template <class F>
    bool frames_until(F done, int ticks = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            EditInput in;
            in.mouse_x = 700;
            in.mouse_y = 590;
            in.ticks = ticks;
            session_frame(s, in);
            if (ticks == 0) usleep(2000);
        }
        return true;
    }
    const std::vector<object>& objects() const { return current(s.ed).objects; }

    std::unique_ptr<GameState> g = std::make_unique<GameState>();
    Recorder r;
    BITMAP* frame = nullptr;
    EditSession s;
    bool shift = false;
};

TEST_F(Session, ClicksPlaceOnTheGridAndUndoRedoFollow) {
    const std::string path = scratch_dir("session_place") + "/new.kmp";
    open(path);
    keys({press(KEY_3, '3')});
    EXPECT_EQ(s.place.kind, OBJ_KEY);
    click(200, 300);  // a key 24x16 centred on the pointer, its corner on the grid
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0].type, OBJ_KEY);
    EXPECT_EQ(objects()[0].x, 192);
    EXPECT_EQ(objects()[0].y, 296);
    // The palette picks too; Shift places freely.
    click(edit_view_w + 20, 0 * palette_cell_h + 30);
    EXPECT_EQ(s.place.kind, OBJ_CRATE);
    shift = true;
    click(303, 401);
    shift = false;
    ASSERT_EQ(objects().size(), 2u);
    EXPECT_EQ(objects()[1].x, 303 - 16);
    EXPECT_EQ(objects()[1].y, 401 - 16);
    keys({press(KEY_G, 'g')});
    click(303, 101);
    EXPECT_EQ(objects()[2].x, 287);
    keys({ctrl(KEY_Z), ctrl(KEY_Z)});
    EXPECT_EQ(objects().size(), 1u);
    keys({ctrl(KEY_Y)});
    EXPECT_EQ(objects().size(), 2u);
    keys({ctrl(KEY_S)});
    MAP map;
    ASSERT_EQ(load_map(map, path.c_str()), LOAD_OK);
    ASSERT_EQ(map.object_list.size(), 2u);
    EXPECT_EQ(map.object_list[1].type, OBJ_CRATE);
    EXPECT_FALSE(unsaved(s.ed));
}

TEST_F(Session, DragsMoveObjectsAndTheStartAsOneStep) {
    const std::string dir = scratch_dir("session_drag");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    const std::vector<object> before = objects();
    const int i = object_at(current(s.ed), 20, 460);
    ASSERT_GE(i, 0);
    const size_t steps = s.ed.history.size();
    // A press without a move only selects.
    click(20, 460);
    EXPECT_EQ(s.sel.last, i);
    EXPECT_EQ(s.ed.history.size(), steps);
    drag(20, 460, 20 + 37, 460 - 101);
    EXPECT_EQ(s.ed.history.size(), steps + 1);
    EXPECT_EQ(objects()[static_cast<size_t>(i)].x, before[static_cast<size_t>(i)].x + 40);
    EXPECT_EQ(objects()[static_cast<size_t>(i)].y, before[static_cast<size_t>(i)].y - 104);
    // The start marker: over the fly at the start.
    const int sx = current(s.ed).start_x, sy = current(s.ed).start_y;
    drag(sx + 5, sy + 5, sx + 5 + 64, sy + 5 - 32);
    EXPECT_EQ(current(s.ed).start_x, snap(sx + 64, true));
    EXPECT_EQ(current(s.ed).start_y, snap(sy - 32, true));
    for (const object& o : objects()) EXPECT_EQ(o.playerx, snap(sx + 64, true));
    keys({ctrl(KEY_Z), ctrl(KEY_Z)});
    EXPECT_EQ(objects()[static_cast<size_t>(i)].x, before[static_cast<size_t>(i)].x);
    EXPECT_EQ(current(s.ed).start_x, sx);
    EXPECT_FALSE(unsaved(s.ed));
}

TEST_F(Session, RightClickAndDeleteRemoveAndSignTextsStepWithBrackets) {
    const std::string dir = scratch_dir("session_remove");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    const size_t n = objects().size();
    const int sign = [&] {
        for (size_t k = 0; k < objects().size(); ++k)
            if (objects()[k].type == OBJ_SIGN) return static_cast<int>(k);
        return -1;
    }();
    ASSERT_GE(sign, 0);
    const object o = objects()[static_cast<size_t>(sign)];
    click(o.x + 4, o.y + 4);
    const int text = o.text;
    keys({press(KEY_CLOSEBRACE, ']')});
    EXPECT_EQ(objects()[static_cast<size_t>(sign)].text, std::min(text + 1, sign_text_count - 1));
    for (int k = 0; k < 10; ++k) keys({press(KEY_OPENBRACE, '[')});
    EXPECT_EQ(objects()[static_cast<size_t>(sign)].text, 0);
    // Right click removes what is under the pointer; Delete too.
    click(o.x + 4, o.y + 4, 2);
    EXPECT_EQ(objects().size(), n - 1);
    const object& first = objects()[0];
    step(first.x + 2, first.y + 2, 0, {press(KEY_DEL)});
    EXPECT_EQ(objects().size(), n - 2);
    // Nothing under the pointer: right click does nothing.
    click(300, 20, 2);
    EXPECT_EQ(objects().size(), n - 2);
}

TEST_F(Session, LeavingWithUnsavedChangesAsksFirst) {
    const std::string dir = scratch_dir("session_leave");
    fs::copy_file(shipped(2), dir + "/l.kmp");
    open(dir + "/l.kmp");
    keys({press(KEY_ESC, 27)});
    EXPECT_TRUE(s.done) << "nothing changed: no question";
    s.done = false;
    click(300, 60);
    ASSERT_TRUE(unsaved(s.ed));
    keys({press(KEY_ESC, 27)});
    EXPECT_TRUE(s.ask.leave);
    EXPECT_FALSE(s.done);
    // While asking, the mouse does not edit.
    const size_t n = objects().size();
    click(300, 200);
    EXPECT_EQ(objects().size(), n);
    keys({press(KEY_ESC, 27)});
    EXPECT_FALSE(s.ask.leave);
    EditInput close;
    close.close = true;
    session_frame(s, close);
    EXPECT_TRUE(s.ask.leave);
    // The close button while a name is typed for Save As: only the leave question is open.
    keys({press(KEY_ESC, 27)});
    shift = true;
    keys({ctrl(KEY_S)});
    shift = false;
    ASSERT_TRUE(s.save_as.typing);
    session_frame(s, close);
    EXPECT_TRUE(s.ask.leave);
    EXPECT_FALSE(s.save_as.typing);
    keys({press(KEY_S, 's')});
    EXPECT_TRUE(s.done);
    MAP map;
    ASSERT_EQ(load_map(map, (dir + "/l.kmp").c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), n);
}

// ESC on a level with nothing unsaved, when another level was left with changes kept only in its
// recovery file: the editor asks, naming it, rather than leaving without a word.
TEST_F(Session, LeavingAsksWhileAnotherLevelsChangesAreKeptUnsaved) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> after;  // keys after Level1 is changed and left with PgDn
        bool thrown_away;                     // its recovery file removed meanwhile
        bool asks;
    };
    const std::vector<Case> cases = {
        {"kept", {}, false, true},
        {"kept, then its file removed", {}, true, false},
        {"restored and saved", {{press(KEY_PGUP)}, {press(KEY_R, 'r')}, {ctrl(KEY_S)}, {press(KEY_PGDN)}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        const std::string dir = scratch_dir("session_leave_kept") + "/" + std::to_string(&c - cases.data());
        fs::create_directories(dir);
        fs::copy_file(shipped(1), dir + "/Level1.kmp");
        fs::copy_file(shipped(2), dir + "/Level2.kmp");
        open(dir + "/Level1.kmp");
        click(300, 40);
        keys({press(KEY_PGDN)});
        ASSERT_EQ(s.ed.path, dir + "/Level2.kmp");
        for (const std::vector<int>& k : c.after) keys(k);
        if (c.thrown_away) fs::remove(recovery_file(dir + "/Level1.kmp"));
        ASSERT_FALSE(unsaved(s.ed));
        keys({esc});
        EXPECT_EQ(s.ask.leave, c.asks);
        EXPECT_EQ(s.done, !c.asks);
        if (!c.asks) continue;
        draw_session(s);
        std::string error;
        EXPECT_TRUE(write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_leave_kept_frame.png", frame, false, error)) << error;
        ASSERT_EQ(kept_for_later(s).size(), 1u);
        EXPECT_EQ(kept_for_later(s)[0].level, dir + "/Level1.kmp");
        keys({esc});
        EXPECT_FALSE(s.ask.leave);
        EXPECT_FALSE(s.done);
        keys({esc});
        keys({press(KEY_Q, 'q')});
        EXPECT_TRUE(s.done);
        EXPECT_TRUE(fs::exists(recovery_file(dir + "/Level1.kmp"))) << "leaving keeps them for the next opening";
    }
}

TEST_F(Session, ASaveTheGameWouldRefuseLeavesTheEditorRunningWithTheReason) {
    const std::string path = scratch_dir("session_refused") + "/new.kmp";
    open(path);
    click(300, 60);
    keys({ctrl(KEY_Z)});
    click(300, 60);
    keys({press(KEY_DEL)});  // the crate just placed is selected
    ASSERT_TRUE(objects().empty());
    ASSERT_TRUE(unsaved(s.ed));
    keys({press(KEY_ESC, 27), press(KEY_S, 's')});
    EXPECT_FALSE(s.done);
    EXPECT_NE(s.message.find("not saved"), std::string::npos) << s.message;
    EXPECT_FALSE(fs::exists(path));
    keys({press(KEY_ESC, 27), press(KEY_Q, 'q')});
    EXPECT_TRUE(s.done);
}

TEST_F(Session, ATestPlayCountsDeathsAndESCReturnsToEditingExactlyAsBefore) {
    const std::string path = scratch_dir("session_play") + "/fall.kmp";
    open(path);
    click(400, 100);  // a crate far from the start: the fly falls off the screen
    keys({press(KEY_G, 'g'), press(KEY_5, '5')});
    draw_session(s);
    BITMAP* before = create_bitmap(edit_win_w, edit_win_h);
    blit(frame, before, 0, 0, 0, 0, edit_win_w, edit_win_h);
    const std::vector<object> level = objects();

    keys({press(KEY_T, 't'), press(KEY_Q, 'q')});  // keys after T are the game's
    ASSERT_TRUE(s.play.active);
    EXPECT_FALSE(s.done);
    ASSERT_TRUE(frames_until([&] { return s.play.deaths >= 2; }, 3));
    draw_session(s);
    EXPECT_FALSE(is(frame, edit_view_w + 4, 4, 70, 80, 130)) << "the palette is not shown in a test play";

    keys({esc});
    EXPECT_FALSE(s.play.active);
    // Still held: its repeats are not taken as a wish to leave.
    repeats(esc, 2);
    EXPECT_FALSE(s.ask.leave);
    EXPECT_EQ(s.place.kind, OBJ_GOAL);
    EXPECT_FALSE(s.place.grid);
    EXPECT_EQ(s.sel.last, 0);
    EXPECT_EQ(objects().size(), level.size());
    EXPECT_NE(s.message.find("deaths"), std::string::npos) << s.message;
    draw_session(s);
    int differ = 0;
    for (int y = 0; y < edit_view_h; ++y)
        for (int x = 0; x < edit_win_w; ++x) differ += getpixel(frame, x, y) != getpixel(before, x, y);
    EXPECT_EQ(differ, 0) << "the level view and the palette as before the play";
    destroy_bitmap(before);
    keys({press(KEY_ESC, 27)});
    EXPECT_TRUE(s.ask.leave);
}

TEST_F(Session, F5DrawsTheRouteAndAChangeSearchesAgain) {
    const std::string dir = scratch_dir("session_route");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    draw_session(s);
    BITMAP* before = create_bitmap(edit_win_w, edit_win_h);
    blit(frame, before, 0, 0, 0, 0, edit_win_w, edit_win_h);
    keys({press(KEY_F5)});
    ASSERT_TRUE(running(s.search.job));
    const std::shared_ptr<Job> first = s.search.job.current.job;
    // A change: the older search is told to stop, unless it has already ended (on level 1 it may
    // end within a frame or two; the flag itself is proven on a run that waits for it in the
    // background tests), and a new one runs on the level as it is.
    // (A click places on its release; checked in that frame: the next may already take the new
    // answer.)
    step(300, 40, 1);
    step(300, 40, 0);
    EXPECT_TRUE(first->cancel.load() || first->finished.load());
    ASSERT_TRUE(running(s.search.job));
    EXPECT_NE(s.search.job.current.job, first);
    ASSERT_TRUE(frames_until([&] { return !running(s.search.job); }));
    ASSERT_TRUE(s.search.shown) << s.search.line;
    EXPECT_NE(s.search.line.find("ticks"), std::string::npos) << s.search.line;
    draw_session(s);
    // The door's ring in gold where the route passes the door.
    const TraceTick& last = s.search.route.trace.ticks.back();
    EXPECT_EQ(last.mark, MARK_DOOR);
    const int cx = last.x + fly_size / 2, cy = last.y + fly_size / 2;
    int gold = 0;
    for (int y = cy - 12; y <= cy + 12; ++y)
        for (int x = cx - 12; x <= cx + 12; ++x) gold += is(frame, x, y, 255, 215, 0) && !is(before, x, y, 255, 215, 0);
    EXPECT_GT(gold, 20);
    std::string error;
    write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_route_frame.png", frame, false, error);
    destroy_bitmap(before);
}

std::string no_thread(SystemThread*&, void (*)(void*), void*) { return std::strerror(EAGAIN); }

// With no thread to be had, the editor says so where the answers would be, and goes on editing.
TEST_F(Session, WithNoThreadTheChecksSayTheyDidNotRunAndEditingGoesOn) {
    const std::string dir = scratch_dir("session_no_thread");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    ASSERT_TRUE(frames_until([&] { return s.checks.known; }));
    s.checks.job.start_thread = no_thread;
    s.search.job.start_thread = no_thread;
    const size_t count = objects().size();
    click(300, 40);
    ASSERT_EQ(objects().size(), count + 1);
    keys({press(KEY_F5)});
    ASSERT_TRUE(frames_until([&] { return s.checks.known && !running(s.search.job); }));
    EXPECT_EQ(s.search.line.rfind("route: not searched - no thread", 0), 0u) << s.search.line;
    ASSERT_EQ(s.checks.idle.size(), 1u);
    EXPECT_NE(s.checks.idle[0].text.find("not checked"), std::string::npos) << s.checks.idle[0].text;
    EXPECT_FALSE(s.search.shown);
    draw_session(s);
    // Threads again: the next change is checked and searched as usual.
    s.checks.job.start_thread = start_thread;
    s.search.job.start_thread = start_thread;
    keys({ctrl(KEY_Z)});
    ASSERT_EQ(objects().size(), count);
    ASSERT_TRUE(frames_until([&] { return s.checks.known && !running(s.search.job); }));
    EXPECT_TRUE(s.search.shown) << s.search.line;
    EXPECT_TRUE(s.checks.idle.empty());
}

// F5 on a level the rules already judge answers in the same frame, with no search.
TEST_F(Session, F5SaysAtOnceWhatTheRulesKnow) {
    struct Case {
        const char* name;
        int removed_type;  // every object of this type taken out, or 0
        bool start_in_ground;
        const char* said;
    };
    const Case cases[] = {
        {"no key", OBJ_KEY, false, "route: none - the level has no key, so the level cannot be won"},
        {"no door", OBJ_GOAL, false, "route: none - the level has no door, so the level cannot be won"},
        {"start in a wall", 0, true, "route: not searched - the start is inside object-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_dir("session_rules") + "/l.kmp";
        fs::remove(path);
        fs::copy_file(shipped(1), path);
        EditSession fresh;
        open_session(fresh, *g, frame, path);
        for (size_t i = current(fresh.ed).objects.size(); i-- > 0;) {
            if (current(fresh.ed).objects[i].type == c.removed_type) {
                ASSERT_TRUE(delete_object(fresh.ed, static_cast<int>(i)));
            }
        }
        if (c.start_in_ground) {
            const std::vector<object> level = current(fresh.ed).objects;
            const auto ground = std::find_if(level.begin(), level.end(), [](const object& o) { return o.type == OBJ_GROUND; });
            ASSERT_NE(ground, level.end());
            ASSERT_TRUE(move_start(fresh.ed, ground->x, ground->y));
        }
        EditInput in;
        in.keys = {press(KEY_F5)};
        session_frame(fresh, in);
        EXPECT_EQ(fresh.search.line.rfind(c.said, 0), 0u) << fresh.search.line;
        EXPECT_FALSE(running(fresh.search.job));
        EXPECT_FALSE(fresh.search.shown);
        // The search itself takes the rules' proof, without a state.
        if (!c.start_in_ground) {
            const SearchResult r = find_route(current(fresh.ed).objects, SearchLimits{});
            EXPECT_EQ(r.outcome, ROUTE_NONE);
            EXPECT_EQ(r.states, 0);
        }
        close_session(fresh);
    }
}

// After a change the last route is played on the level as it now stands: still winning, it is
// shown in the same frame while the search looks for a shorter one; broken, it is gone.
TEST_F(Session, AfterAChangeTheLastRouteIsShownAtOnceIfItStillWins) {
    const std::string dir = scratch_dir("session_replay");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    keys({press(KEY_F5)});
    ASSERT_TRUE(frames_until([&] { return !running(s.search.job); }));
    ASSERT_TRUE(s.search.shown) << s.search.line;
    const RouteAnswer found = s.search.route;
    // A crate far from the route and from every object.
    auto clear_of = [&](int x, int y) {
        for (const TraceTick& t : found.trace.ticks)
            if (std::abs(t.x - x) < 120 && std::abs(t.y - y) < 120) return false;
        for (const object& o : objects())
            if (x + 40 > o.x && x - 40 < o.x + o.w && y + 40 > o.y && y - 40 < o.y + o.h) return false;
        return true;
    };
    int cx = -1, cy = -1;
    for (int y = 40; y < 440 && cx < 0; y += 40)
        for (int x = 40; x < 600 && cx < 0; x += 40)
            if (clear_of(x, y)) cx = x, cy = y;
    ASSERT_GE(cx, 0) << "no place away from the route";
    // A click places on its release; checked in that frame: the next may already take the
    // search's answer.
    step(cx, cy, 1);
    step(cx, cy, 0);
    EXPECT_TRUE(s.search.shown);
    EXPECT_TRUE(s.search.replayed);
    EXPECT_EQ(s.search.route.ticks, found.ticks);
    EXPECT_NE(s.search.line.find("last route, still wins"), std::string::npos) << s.search.line;
    EXPECT_TRUE(running(s.search.job));
    ASSERT_TRUE(frames_until([&] { return !running(s.search.job); }));
    EXPECT_TRUE(s.search.shown);
    EXPECT_LE(s.search.route.ticks, found.ticks);

    // A crate where the fly passes the door: the old route no longer wins, and is not shown.
    const TraceTick& last = s.search.route.trace.ticks.back();
    const int bx = last.x + fly_size / 2, by = last.y + fly_size / 2;
    step(bx, by, 1);
    step(bx, by, 0);
    EXPECT_FALSE(s.search.replayed);
    EXPECT_FALSE(s.search.shown);
    EXPECT_EQ(s.search.line, "route: searching...");
    ASSERT_TRUE(frames_until([&] { return !running(s.search.job); }));
}

TEST_F(Session, FindingsAreListedAndOutlined) {
    const std::string path = scratch_dir("session_findings") + "/l.kmp";
    open(path);
    click(300, 300);                          // a crate at 288,288
    keys({press(KEY_3, '3')});
    // A key dragged into the crate.
    click(100, 100);
    const object key_placed = objects()[1];
    drag(key_placed.x + 2, key_placed.y + 2, 290 + 2, 296 + 2);
    ASSERT_TRUE(frames_until([&] { return s.checks.known; }));
    bool listed = false;
    for (const Finding& f : s.checks.layout) listed |= f.object == 1 && f.text.find("overlaps object-1") != std::string::npos;
    EXPECT_TRUE(listed);
    draw_session(s);
    const object& k = objects()[1];
    EXPECT_TRUE(is(frame, k.x, k.y + k.h - 1, 255, 40, 40)) << "the key outlined in red";
    std::string error;
    write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_findings_frame.png", frame, false, error);
}

}  // namespace

namespace {

// A level with boxes at the ends of the 32-bit range: shown, grabbed, dragged, played, saved.
TEST_F(Session, BoxesAtTheEndsOfTheRangeAreEditedWithoutOverflow) {
    const std::string path = scratch_dir("session_extremes") + "/l.kmp";
    write_file(path,
               "[MAIN]\nobjects = 3\nplayerx = 2147483647\nplayery = -2147483648\n"
               "[object-1]\ntype = 2\nx = -2147483000\ny = -2147483000\nw = 2147483647\nh = 2147483647\nsolid = 1\n"
               "[object-2]\ntype = 6\nx = 2147483647\ny = 2147483647\nw = 2147483647\nh = 45\n"
               "[object-3]\ntype = 9\nx = 100\ny = 100\nw = -50\nh = 40\n");
    open(path);
    ASSERT_EQ(objects().size(), 3u);
    draw_session(s);
    drag(10, 10, 300, 200);  // the huge ground covers the whole view
    ASSERT_EQ(objects().size(), 3u);
    const int moved_x = objects()[0].x;
    EXPECT_NE(moved_x, -2147483000);
    EXPECT_EQ(moved_x % grid_step, 0);
    draw_session(s);
    // The checks and the search end with an answer (under the sanitizers too).
    keys({press(KEY_F5)});
    ASSERT_TRUE(frames_until([&] { return s.checks.known && !running(s.search.job); }));
    EXPECT_EQ(s.search.line.find("searching"), std::string::npos) << s.search.line;
    keys({press(KEY_T, 't')});
    ASSERT_TRUE(s.play.active);
    ASSERT_TRUE(frames_until([&] { return s.play.ticks >= 60; }, 3));
    draw_session(s);
    keys({esc});
    ASSERT_FALSE(s.play.active);
    keys({ctrl(KEY_S)});
    MAP map;
    ASSERT_EQ(load_map(map, path.c_str()), LOAD_OK);
    ASSERT_EQ(map.object_list.size(), 3u);
    EXPECT_EQ(map.object_list[0].x, moved_x);
    EXPECT_EQ(map.object_list[1].y, 2147483647);
    EXPECT_EQ(map.object_list[2].type, 9);
}

}  // namespace

namespace {

TEST_F(Session, ATestPlayEndsAtTheDoor) {
    const std::string path = scratch_dir("session_door") + "/l.kmp";
    write_file(path,
               "[MAIN]\nobjects = 4\nplayerx = 100\nplayery = 424\n"
               "[object-1]\ntype = 2\nx = 64\ny = 448\nw = 64\nh = 32\nsolid = 1\n"
               "[object-2]\ntype = 2\nx = 128\ny = 448\nw = 64\nh = 32\nsolid = 1\n"
               "[object-3]\ntype = 3\nx = 140\ny = 432\nw = 24\nh = 16\n"
               "[object-4]\ntype = 5\nx = 180\ny = 400\nw = 32\nh = 48\n");
    open(path);
    keys({press(KEY_T, 't')});
    ASSERT_TRUE(s.play.active);
    g->platform.held.key[KEY_RIGHT] = 1;
    ASSERT_TRUE(frames_until([&] { return !s.play.active || s.play.ticks > 300; }, 1));
    g->platform.held.key[KEY_RIGHT] = 0;
    EXPECT_FALSE(s.play.active);
    EXPECT_NE(s.message.find("the door reached"), std::string::npos) << s.message;
    EXPECT_EQ(s.play.deaths, 0);
    EXPECT_FALSE(unsaved(s.ed));
}

}  // namespace

namespace {

// Every label, outline and mark, at positions across the range a level file may hold: drawn
// where they are on the view, left out where they are not, never drawn out of bounds.
TEST_F(Session, LabelsOutlinesAndMarksAreDrawnSafelyAtAnyPosition) {
    const long long lo = -2147483648LL, hi = 2147483647LL;
    const long long places[][2] = {{2147483616, 100}, {hi, 100},      {hi - 8, hi - 11}, {lo, 100},  {100, lo},
                                   {100, hi},        {lo, lo},       {hi, lo},          {lo + 7, hi}, {-8, -11},
                                   {-40, 470},       {636, 476},     {100, 100},        {0, 0}};
    const std::string dir = scratch_dir("session_anywhere");
    int n = 0;
    for (const auto& p : places) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        const std::string path = dir + "/l" + std::to_string(n++) + ".kmp";
        const std::string x = std::to_string(p[0]), y = std::to_string(p[1]);
        // A key inside a solid ground (a finding, outlined), both at the place, the start there too.
        write_file(path, "[MAIN]\nobjects = 2\nplayerx = " + x + "\nplayery = " + y +
                             "\n[object-1]\ntype = 2\nx = " + x + "\ny = " + y +
                             "\nw = 2147483647\nh = 2147483647\nsolid = 1\n"
                             "[object-2]\ntype = 3\nx = " + x + "\ny = " + y + "\nw = 24\nh = 16\n");
        renew();
        open(path);
        ASSERT_EQ(objects().size(), 2u);
        s.sel.last = 1;
        s.search.shown = true;
        s.search.route.trace = Trace{};
        s.search.route.trace.start_x = static_cast<int>(p[0]);
        s.search.route.trace.start_y = static_cast<int>(p[1]);
        for (int mark = MARK_NONE; mark <= MARK_DEATH; ++mark) {
            TraceTick t;
            t.x = static_cast<int>(p[0]);
            t.y = static_cast<int>(p[1]);
            t.mark = mark;
            s.search.route.trace.ticks.push_back(t);
        }
        step(320, 240);  // the pointer over the view: the placement outline too
        draw_session(s);
        const bool shown = p[0] >= 1 && p[0] < 600 && p[1] >= 1 && p[1] < 440;
        if (shown) {
            EXPECT_TRUE(is(frame, static_cast<int>(p[0]) - 1, static_cast<int>(p[1]) - 1, 0, 255, 255));
        }
        keys({press(KEY_T, 't')});
        ASSERT_TRUE(s.play.active);
        draw_session(s);
    }
}

}  // namespace

namespace {

TEST_F(Session, SaveAsIsTypedInTheWindowAndALevelFromAnUnreadableFileCanBeKept) {
    const std::string dir = scratch_dir("session_save_as");
    const std::string garbage = dir + "/broken.kmp";
    write_file(garbage, std::string("\x7f" "ELF\0\0", 6));
    open(garbage);
    ASSERT_FALSE(s.note.empty());
    EXPECT_NE(s.note.find("cannot open"), std::string::npos) << s.note;
    click(100, 460);
    click(200, 200);  // the note stays after clicks
    EXPECT_NE(s.note.find("cannot open"), std::string::npos);
    keys({ctrl(KEY_S)});
    EXPECT_NE(s.message.find("Ctrl+Shift+S"), std::string::npos) << s.message;
    shift = true;
    keys({ctrl(KEY_S)});
    shift = false;
    ASSERT_TRUE(s.save_as.typing);
    EXPECT_EQ(s.save_as.name.text, dir + "/broken-edited.kmp");
    // Back over "-edited.kmp", then a name of the player's own.
    for (int k = 0; k < 11; ++k) keys({press(KEY_BACKSPACE, 8)});
    type("2.kmp");
    draw_session(s);
    std::string error;
    EXPECT_TRUE(write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_save_as_frame.png", frame, false, error)) << error;
    keys({press(KEY_ENTER, 13)});
    EXPECT_FALSE(s.save_as.typing) << s.message;
    EXPECT_TRUE(s.note.empty());
    EXPECT_EQ(s.ed.path, dir + "/broken2.kmp");
    MAP map;
    ASSERT_EQ(load_map(map, (dir + "/broken2.kmp").c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), 2u);
    // ESC gives up a Save As and writes nothing.
    shift = true;
    keys({ctrl(KEY_S)});
    shift = false;
    type("x");
    keys({press(KEY_ESC, 27)});
    EXPECT_FALSE(s.save_as.typing);
    EXPECT_FALSE(s.done);
    EXPECT_FALSE(fs::exists(dir + "/broken2.kmpx"));
}

TEST_F(Session, SaveAsOntoAnotherLevelAsksFirst) {
    const std::string dir = scratch_dir("session_save_as_other");
    fs::copy_file(shipped(1), dir + "/Level1.kmp");
    fs::copy_file(shipped(2), dir + "/Level2.kmp");
    const std::string other = read_text(dir + "/Level2.kmp");
    open(dir + "/Level1.kmp");
    click(300, 40);
    const size_t n = objects().size();
    shift = true;
    keys({ctrl(KEY_S)});
    shift = false;
    ASSERT_TRUE(s.save_as.typing);
    for (int k = 0; k < 5; ++k) keys({press(KEY_BACKSPACE, 8)});
    type("2.kmp");
    keys({press(KEY_ENTER, 13)});
    ASSERT_EQ(s.ask.replacing, REPLACE_OTHER_FILE) << s.message;
    draw_session(s);
    std::string error;
    EXPECT_TRUE(write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_replace_frame.png", frame, false, error)) << error;
    EXPECT_EQ(read_text(dir + "/Level2.kmp"), other);
    // N: nothing written, and the name can be typed again.
    keys({press(KEY_N, 'n')});
    EXPECT_EQ(s.ask.replacing, REPLACE_NONE);
    EXPECT_TRUE(s.save_as.typing);
    EXPECT_EQ(read_text(dir + "/Level2.kmp"), other);
    EXPECT_EQ(s.ed.path, dir + "/Level1.kmp");
    // Y replaces it, and the level is that file from then on.
    keys({press(KEY_ENTER, 13)});
    ASSERT_EQ(s.ask.replacing, REPLACE_OTHER_FILE);
    keys({press(KEY_Y, 'y')});
    EXPECT_FALSE(s.save_as.typing) << s.message;
    EXPECT_EQ(s.ed.path, dir + "/Level2.kmp");
    MAP map;
    ASSERT_EQ(load_map(map, (dir + "/Level2.kmp").c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), n);
}

// Another editor saves the level while this one has unsaved changes kept: they stay kept, what
// the other saved is replaced only after a question, and what is said at a signal is so.
TEST_F(Session, AnotherEditorsSaveAsksBeforeItIsReplacedAndLeavesTheKeptChanges) {
    const std::string dir = scratch_dir("session_two_editors");
    const std::string path = dir + "/l.kmp";
    fs::copy_file(shipped(1), path);
    open(path);
    click(300, 40);
    const std::vector<object> mine = objects();
    step(700, 590, 0, {}, 0, 90);  // kept
    ASSERT_TRUE(fs::exists(recovery_file(path)));
    Editor other;
    std::string msg;
    ASSERT_EQ(open_level(other, path, msg), OPEN_OK);
    ASSERT_TRUE(place_object(other, OBJ_KEY, 200, 200));
    ASSERT_TRUE(save_level(other, msg)) << msg;
    const std::string theirs = read_text(path);
    EXPECT_TRUE(fs::exists(recovery_file(path))) << "another editor's save removed this one's kept changes";
    keys({ctrl(KEY_S)});
    ASSERT_EQ(s.ask.replacing, REPLACE_CHANGED_FILE) << s.message;
    draw_session(s);
    keys({press(KEY_N, 'n')});
    EXPECT_EQ(read_text(path), theirs);
    EXPECT_TRUE(unsaved(s.ed));
    // Ended by a signal now, its kept file gone meanwhile: kept again, and so the words say.
    fs::remove(recovery_file(path));
    const std::string said = keep_at_exit(s);
    EXPECT_NE(said.find("are kept in " + recovery_file(path)), std::string::npos) << said;
    EditLevel kept;
    long long when = 0;
    ASSERT_TRUE(kept_level(path, kept, when));
    EXPECT_EQ(kept.objects.size(), mine.size());
    // Saving on the way out asks too; Y replaces it, and the editor ends.
    keys({esc});
    ASSERT_TRUE(s.ask.leave);
    keys({press(KEY_S, 's')});
    ASSERT_EQ(s.ask.replacing, REPLACE_CHANGED_FILE);
    EXPECT_FALSE(s.done);
    EXPECT_EQ(read_text(path), theirs);
    keys({press(KEY_Y, 'y')});
    EXPECT_FALSE(unsaved(s.ed)) << s.message;
    EXPECT_TRUE(s.done);
    MAP map;
    ASSERT_EQ(load_map(map, path.c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), mine.size());
    EXPECT_FALSE(fs::exists(recovery_file(path)));
    EXPECT_EQ(keep_at_exit(s), "") << "nothing unsaved: nothing said";
    // Changes that leave the level empty are not kept, and the words say that too.
    renew();
    open(dir + "/new.kmp");
    click(300, 40);
    click(300, 40, 2);
    ASSERT_TRUE(objects().empty());
    ASSERT_TRUE(unsaved(s.ed));
    const std::string empty = keep_at_exit(s);
    EXPECT_NE(empty.find("are not kept"), std::string::npos) << empty;
}

TEST_F(Session, UnsavedChangesAreKeptEveryFewSecondsAndOfferedOnTheNextOpening) {
    const std::string dir = scratch_dir("session_kept");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    const size_t n = objects().size();
    click(300, 40);
    const std::vector<object> changed = objects();
    ASSERT_EQ(changed.size(), n + 1);
    step(700, 590, 0, {}, 0, 90);  // three seconds later
    ASSERT_TRUE(fs::exists(recovery_file(dir + "/l.kmp")));
    // The editor is killed here: a new one opens the file and offers the changes back.
    renew();
    open(dir + "/l.kmp");
    ASSERT_TRUE(s.recovery.offering);
    EXPECT_EQ(objects().size(), n) << "the file's level until the player chooses";
    click(300, 300);
    EXPECT_EQ(objects().size(), n) << "no edit while the question is open";
    draw_session(s);
    keys({press(KEY_R, 'r')});
    EXPECT_FALSE(s.recovery.offering);
    ASSERT_EQ(objects().size(), n + 1);
    EXPECT_EQ(objects().back().x, changed.back().x);
    EXPECT_TRUE(unsaved(s.ed));
    keys({ctrl(KEY_S)});
    EXPECT_FALSE(fs::exists(recovery_file(dir + "/l.kmp")));
    // The close button keeps the changes at once; D throws them away on the next opening.
    click(500, 40);
    step(700, 590, 0);
    EditInput close;
    close.close = true;
    session_frame(s, close);
    EXPECT_TRUE(s.ask.leave);
    ASSERT_TRUE(fs::exists(recovery_file(dir + "/l.kmp")));
    renew();
    open(dir + "/l.kmp");
    ASSERT_TRUE(s.recovery.offering);
    keys({press(KEY_D, 'd')});
    EXPECT_FALSE(s.recovery.offering);
    EXPECT_FALSE(fs::exists(recovery_file(dir + "/l.kmp")));
    EXPECT_EQ(objects().size(), n + 1);
}

TEST_F(Session, ATapShorterThanAFrameIsAClick) {
    open(scratch_dir("session_tap") + "/l.kmp");
    step(200, 300, 0, {}, 1);  // pressed and released between two frames
    ASSERT_EQ(objects().size(), 1u);
    step(200, 300, 0, {}, 2);  // a right tap removes it
    EXPECT_EQ(objects().size(), 0u);
}

TEST_F(Session, EscapePressedTwiceInATestPlayOnlyReturnsToEditing) {
    const std::string dir = scratch_dir("session_esc_twice");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    keys({press(KEY_T, 't')});
    ASSERT_TRUE(s.play.active);
    keys({esc});
    ASSERT_FALSE(s.play.active);
    keys({press(KEY_ESC, 27)});  // the second press, just after
    EXPECT_FALSE(s.done);
    EXPECT_TRUE(s.ask.leave);
    keys({press(KEY_ESC, 27)});
    EXPECT_FALSE(s.ask.leave);
    EXPECT_FALSE(s.done);
    // Long after the play, ESC with nothing unsaved leaves as before.
    step(700, 590, 0, {}, 0, 60);
    keys({press(KEY_ESC, 27)});
    EXPECT_TRUE(s.done);
}

// In a test play every ESC pressed ends it, however short (the game's tick, which looks at the
// held keys 30 times a second, missed a press of a few milliseconds), and only the play: the
// game's tick never sees ESC. After it, the held key's repeats are no presses; every press of its
// own is taken, whenever it comes: at once, in the same frame as the one that ended the play, or
// later.
TEST_F(Session, EveryESCPressInAndAfterATestPlayIsTakenAndNoRepeat) {
    const struct {
        const char* what;
        std::vector<int> ending_frame;   // the keys of the frame the play ends in
        std::vector<bool> ending_repeats;
        int held_frames;                 // frames of the held key's repeats after it
        int ticks_after;                 // ticks before the new press (after a lone ending press)
        bool asks;                       // the new press, or the second press in the ending frame, asks
    } cases[] = {
        {"a press then a new press in the next frame", {esc}, {false}, 0, 0, true},
        {"both presses in one frame", {esc, esc}, {false, false}, 0, 0, true},
        {"a press, held, then a new press", {esc}, {false}, 3, 0, true},
        {"a press, held, a new press 20 ticks later", {esc}, {false}, 3, 20, true},
        {"a press, held, a new press 29 ticks later", {esc}, {false}, 1, 29, true},
        {"a press and a repeat of it in one frame", {esc, esc}, {false, true}, 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scratch_dir("session_esc_every");
        fs::copy_file(shipped(1), dir + "/l.kmp", fs::copy_options::overwrite_existing);
        renew();
        open(dir + "/l.kmp");
        keys({press(KEY_T, 't')});
        ASSERT_TRUE(s.play.active);
        step(700, 590, 0, {}, 0, 3);  // some ticks of play
        // The ESC press came and went between two frames: the tick never saw it held.
        EditInput ending;
        ending.keys = c.ending_frame;
        ending.repeats = c.ending_repeats;
        ending.ticks = 1;
        session_frame(s, ending);
        EXPECT_FALSE(s.play.active) << "the press did not end the play";
        EXPECT_NE(s.message.find("test play: ended"), std::string::npos) << s.message;
        for (int k = 0; k < c.held_frames; ++k) repeats(esc, 1);
        if (c.ending_frame.size() == 1) {
            EXPECT_FALSE(s.ask.leave) << "the press that ended the play, or its repeats, asked";
            if (c.ticks_after > 0) step(700, 590, 0, {}, 0, c.ticks_after);
            keys({esc});
        }
        EXPECT_EQ(s.ask.leave, c.asks);
        EXPECT_FALSE(s.done);
    }
}

// The game's tick in a test play does not read ESC: the play goes on while it is held (the
// editor ends it on the press), and the keys the game does read still reach it.
TEST_F(Session, TheTestPlaysTickReadsEveryKeyButESC) {
    const std::string dir = scratch_dir("session_esc_tick");
    fs::copy_file(shipped(1), dir + "/l.kmp", fs::copy_options::overwrite_existing);
    open(dir + "/l.kmp");
    keys({press(KEY_T, 't')});
    ASSERT_TRUE(s.play.active);
    ASSERT_TRUE(frames_until([&] { return s.play.ticks >= 30; }, 3));
    const int x0 = g->ps.player.x;
    g->platform.held.key[KEY_ESC] = 1;
    g->platform.held.key[KEY_RIGHT] = 1;
    step(700, 590, 0, {}, 0, 10);
    g->platform.held.key[KEY_ESC] = 0;
    g->platform.held.key[KEY_RIGHT] = 0;
    EXPECT_TRUE(s.play.active);
    EXPECT_GT(g->ps.player.x, x0) << "RIGHT held did not reach the game";
    keys({esc});
    EXPECT_FALSE(s.play.active);
    // Editing again, the game reads ESC as before.
    EXPECT_EQ(g->platform.key_held, nullptr);
}

}  // namespace

namespace {

// What is picked on one level is nothing on the next.
TEST_F(Session, ThePageKeysOpenTheNextLevelWithNothingPicked) {
    const std::string dir = scratch_dir("session_folder_pick");
    fs::copy_file(shipped(1), dir + "/Level1.kmp");
    fs::copy_file(shipped(2), dir + "/Level2.kmp");
    open(dir + "/Level1.kmp");
    keys({press(KEY_0, '0')});
    drag(0, 0, edit_view_w - 1, edit_view_h - 1);
    ASSERT_EQ(s.sel.which.size(), objects().size());
    keys({press(KEY_PGDN)});
    ASSERT_EQ(s.ed.path, dir + "/Level2.kmp");
    EXPECT_TRUE(s.sel.which.empty());
    EXPECT_EQ(s.sel.last, -1);
    const std::vector<object> level2 = objects();
    keys({press(KEY_DEL)});
    EXPECT_EQ(objects().size(), level2.size()) << "Delete had nothing to remove";
}

TEST_F(Session, PageKeysStepThroughTheFoldersLevelsAndPPlaysThemInTheGame) {
    const std::string dir = scratch_dir("session_folder");
    open(dir + "/Level1.kmp");
    click(100, 460);
    keys({ctrl(KEY_S)});
    ASSERT_TRUE(fs::exists(dir + "/Level1.kmp")) << s.message;
    keys({press(KEY_PGDN)});
    EXPECT_EQ(s.ed.path, dir + "/Level2.kmp");
    EXPECT_TRUE(objects().empty());
    click(200, 460);
    click(300, 460);
    keys({press(KEY_PGUP)});  // Level2.kmp is left unsaved: kept, and offered when it is back
    EXPECT_EQ(s.ed.path, dir + "/Level1.kmp");
    EXPECT_NE(s.message.find("kept"), std::string::npos) << s.message;
    EXPECT_EQ(objects().size(), 1u);
    keys({press(KEY_PGUP)});
    EXPECT_EQ(s.ed.path, dir + "/Level1.kmp");
    keys({press(KEY_PGDN)});
    ASSERT_TRUE(s.recovery.offering);
    keys({press(KEY_R, 'r')});
    EXPECT_EQ(objects().size(), 2u);

    // P saves this level and starts the launcher on the folder (here one that notes its argument).
    const std::string noted = dir + "/launcher.out";
    const std::string launcher = scratch_dir("session_folder_launcher") + "/wingless";
    write_file(launcher, "#!/bin/sh\necho \"$1\" > '" + noted + "'\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    setenv("WINGLESS_PLAY", launcher.c_str(), 1);
    keys({press(KEY_P, 'p')});
    unsetenv("WINGLESS_PLAY");
    EXPECT_FALSE(unsaved(s.ed)) << s.message;
    ASSERT_GT(s.folder_play.pid, 0) << s.message;
    ASSERT_TRUE(frames_until([&] { return s.folder_play.pid == 0; }));
    std::ifstream in(noted);
    std::string folder;
    std::getline(in, folder);
    EXPECT_EQ(folder, dir);
    MAP map;
    ASSERT_EQ(load_map(map, (dir + "/Level2.kmp").c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), 2u);
}

}  // namespace

namespace {

// One undo step brings back the level as it was before the action; redo brings the action back
// (and the selection it left, as the player would pick it again).
#define EXPECT_ONE_STEP(action)                                               \
    do {                                                                      \
        const std::vector<object> before_step = objects();                    \
        const size_t steps_before = s.ed.history.size();                      \
        action;                                                               \
        const std::vector<int> chosen_after = s.sel.which;                    \
        EXPECT_EQ(s.ed.history.size(), steps_before + 1) << #action;          \
        keys({ctrl(KEY_Z)});                                                  \
        EXPECT_EQ(objects().size(), before_step.size()) << #action;           \
        for (size_t k = 0; k < objects().size(); ++k) {                        \
            EXPECT_EQ(objects()[k].x, before_step[k].x) << #action;           \
            EXPECT_EQ(objects()[k].y, before_step[k].y) << #action;           \
        }                                                                     \
        keys({ctrl(KEY_Y)});                                                  \
        s.sel.which = chosen_after;                                           \
    } while (0)

TEST_F(Session, ADragWithAKindPaintsARowAlongTheGridAsOneStep) {
    open(scratch_dir("session_paint") + "/l.kmp");
    keys({press(KEY_2, '2')});  // ground, 64x32
    EXPECT_ONE_STEP(drag(40, 460, 40 + 4 * 64 + 10, 466));
    ASSERT_EQ(objects().size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(objects()[k].type, OBJ_GROUND);
        EXPECT_EQ(objects()[k].x, objects()[0].x + 64 * static_cast<int>(k));
        EXPECT_EQ(objects()[k].y, objects()[0].y);
    }
    EXPECT_EQ(objects()[0].x % grid_step, 0);
    // Up the screen, a column; never past the level's edge.
    keys({press(KEY_1, '1')});  // crates, 32x32
    drag(600, 300, 600, -200);
    int column = 0;
    for (const object& o : objects())
        if (o.type == OBJ_CRATE) {
            ++column;
            EXPECT_GE(o.y, 0);
        }
    EXPECT_GE(column, 9);
    // Right to the edge: the last crate still inside.
    drag(500, 40, 900, 40);
    for (const object& o : objects()) EXPECT_LE(o.x + o.w, level_w);
}

TEST_F(Session, ARobotPlacedOnTheGridStandsOnTheGround) {
    open(scratch_dir("session_feet") + "/l.kmp");
    keys({press(KEY_2, '2')});
    click(100, 460);
    const object ground = objects()[0];
    keys({press(KEY_6, '6')});
    // Anywhere near the ground's top, the robot's feet land on a grid line: on the ground.
    for (int y = ground.y - 18 - 3; y <= ground.y - 18 + 3; ++y) {
        SCOPED_TRACE(y);
        click(100, y);
        const object& robot = objects().back();
        EXPECT_EQ(robot.type, OBJ_ROBOT);
        EXPECT_EQ((robot.y + robot.h) % grid_step, 0);
        EXPECT_EQ(robot.y + robot.h, ground.y);
        keys({ctrl(KEY_Z)});
    }
    // Dragged, it keeps its feet on the grid.
    click(300, ground.y - 18);
    const int robot = static_cast<int>(objects().size()) - 1;
    drag(300, ground.y - 18, 300 + 40, ground.y - 18 - 61);
    EXPECT_EQ((objects()[static_cast<size_t>(robot)].y + objects()[static_cast<size_t>(robot)].h) % grid_step, 0);
}

// A robot placed or dragged with the grid on, its feet a little above or into the ground: it
// stands on the ground, on the grid or off it, never a grid step above it.
TEST_F(Session, ARobotDroppedNearTheGroundStandsOnIt) {
    for (const int top : {448, 452}) {
        SCOPED_TRACE("the ground's top at " + std::to_string(top));
        renew();
        const std::string path = scratch_dir("session_robot_ground") + "/" + std::to_string(top) + ".kmp";
        write_file(path, "[MAIN]\nobjects = 1\nplayerx = 40\nplayery = 380\n[object-1]\ntype = 2\nx = 0\ny = " +
                             std::to_string(top) + "\nw = 640\nh = 28\nsolid = 1\n");
        open(path);
        keys({press(KEY_6, '6')});
        const int half = kind_of(OBJ_ROBOT)->h / 2;
        // The pointer at the robot's middle: its feet `off` px below the ground's top.
        for (const int off : {-9, -8, -6, -3, 0, 3, 6}) {
            SCOPED_TRACE("feet " + std::to_string(off));
            click(100, top - half + off);
            ASSERT_EQ(objects().size(), 2u);
            EXPECT_EQ(objects().back().y + objects().back().h, top);
            keys({ctrl(KEY_Z)});
        }
        // Well above it, it stays where the grid puts it.
        click(100, top - half - 40);
        ASSERT_EQ(objects().size(), 2u);
        EXPECT_EQ((objects().back().y + objects().back().h) % grid_step, 0);
        EXPECT_LT(objects().back().y + objects().back().h, top - grid_step);
        // Dragged down to just above the ground, it lands on it.
        const object r = objects().back();
        drag(r.x + 20, r.y + 18, r.x + 60, r.y + 18 + (top - (r.y + r.h)) - 9);
        EXPECT_EQ(objects().back().y + objects().back().h, top);
    }
}

TEST_F(Session, SelectionMovesDeletesCopiesPastesDuplicatesAndNudgesAsOneStepEach) {
    open(scratch_dir("session_select") + "/l.kmp");
    keys({press(KEY_1, '1')});
    click(100, 100);
    click(200, 100);
    click(300, 300);
    ASSERT_EQ(objects().size(), 3u);
    // A box round the first two (no kind picked: 0), then Shift+click adds the third.
    keys({press(KEY_0, '0')});
    drag(60, 60, 250, 140);
    EXPECT_EQ(s.sel.which, (std::vector<int>{0, 1}));
    shift = true;
    click(300, 300);
    shift = false;
    EXPECT_EQ(s.sel.which, (std::vector<int>{0, 1, 2}));
    step(400, 300);
    draw_session(s);
    std::string error;
    EXPECT_TRUE(write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_selection_frame.png", frame, false, error)) << error;
    // The right button drags a box too, whatever kind is picked.
    keys({press(KEY_1, '1')});
    step(60, 60, 2);
    step(150, 150, 2);
    step(250, 140, 2);
    step(250, 140, 0);
    EXPECT_EQ(s.sel.which, (std::vector<int>{0, 1}));
    const std::vector<object> before = objects();
    // A drag moves both.
    EXPECT_ONE_STEP(drag(100, 100, 140, 100));
    EXPECT_EQ(objects()[0].x, before[0].x + 40);
    EXPECT_EQ(objects()[1].x, before[1].x + 40);
    EXPECT_EQ(objects()[2].x, before[2].x);
    // Arrows: 1 px, with Shift 8 px.
    EXPECT_ONE_STEP(keys({press(KEY_RIGHT)}));
    EXPECT_EQ(objects()[0].x, before[0].x + 41);
    auto shifted_up = [&] {
        shift = true;
        keys({press(KEY_UP)});
        shift = false;
    };
    EXPECT_ONE_STEP(shifted_up());
    EXPECT_EQ(objects()[1].y, before[1].y - 8);
    // Copy, paste at the pointer, duplicate.
    keys({ctrl(KEY_C)});
    EXPECT_ONE_STEP(step(400, 400, 0, {ctrl(KEY_V)}));
    ASSERT_EQ(objects().size(), 5u);
    EXPECT_EQ(objects()[3].x, 400);
    EXPECT_EQ(objects()[3].y, 400);
    EXPECT_EQ(objects()[4].x - objects()[3].x, objects()[1].x - objects()[0].x);
    EXPECT_EQ(s.sel.which, (std::vector<int>{3, 4}));
    EXPECT_ONE_STEP(keys({ctrl(KEY_D)}));
    ASSERT_EQ(objects().size(), 7u);
    EXPECT_EQ(objects()[5].x, 400 + 2 * grid_step);
    EXPECT_EQ(s.sel.which, (std::vector<int>{5, 6}));
    // Delete removes the whole selection.
    EXPECT_ONE_STEP(keys({press(KEY_DEL)}));
    EXPECT_EQ(objects().size(), 5u);
    EXPECT_TRUE(s.sel.which.empty());
    // An undo brings back what was picked with the state; Ctrl+Shift+Z redoes.
    keys({ctrl(KEY_Z)});
    EXPECT_EQ(objects().size(), 7u);
    EXPECT_EQ(s.sel.which, (std::vector<int>{5, 6}));
    EXPECT_EQ(s.sel.last, 6);
    shift = true;
    keys({ctrl(KEY_Z)});
    shift = false;
    EXPECT_EQ(objects().size(), 5u);
    EXPECT_TRUE(s.sel.which.empty());
    // Back past the delete and the duplicate: the pasted pair, as picked then.
    keys({ctrl(KEY_Z), ctrl(KEY_Z)});
    EXPECT_EQ(objects().size(), 5u);
    EXPECT_EQ(s.sel.which, (std::vector<int>{3, 4}));
}

TEST_F(Session, DragsKeepObjectsInTheLevelAndOnesOutsideArePickedAtItsEdge) {
    const std::string path = scratch_dir("session_edge") + "/l.kmp";
    write_file(path,
               "[MAIN]\nobjects = 2\nplayerx = 40\nplayery = 380\n"
               "[object-1]\ntype = 1\nx = 100\ny = 100\nw = 32\nh = 32\nsolid = 1\n"
               "[object-2]\ntype = 3\nx = 5000\ny = 200\nw = 24\nh = 16\n");
    open(path);
    drag(110, 110, 900, 110);  // past the right edge: stops at it
    EXPECT_EQ(objects()[0].x, level_w - 32);
    drag(level_w - 20, 110, level_w - 20, -300);
    EXPECT_EQ(objects()[0].y, 0);
    // The key far to the right is shown at the edge, and grabbed there it comes in.
    draw_session(s);
    EXPECT_TRUE(is(frame, edit_view_w - 6, 206, 255, 140, 0));
    click(edit_view_w - 6, 206);
    EXPECT_EQ(s.sel.last, 1);
    drag(edit_view_w - 6, 206, 400, 206);
    EXPECT_LT(objects()[1].x, level_w);
    EXPECT_GE(objects()[1].x, 0);
}

}  // namespace

namespace {

TEST_F(Session, ARobotPlacedAboveTheGroundIsFoundFallingWithTheFixNamed) {
    const std::string path = scratch_dir("session_robot_air") + "/l.kmp";
    // A robot 4 px above the ground, as free placement may leave it.
    write_file(path,
               "[MAIN]\nobjects = 2\nplayerx = 40\nplayery = 380\n"
               "[object-1]\ntype = 2\nx = 0\ny = 448\nw = 640\nh = 32\nsolid = 1\n"
               "[object-2]\ntype = 6\nx = 300\ny = 408\nw = 45\nh = 36\n");
    open(path);
    ASSERT_TRUE(frames_until([&] { return s.checks.known; }));
    std::string all;
    for (const Finding& f : s.checks.idle) all += f.text + "\n";
    EXPECT_NE(all.find("stands on nothing"), std::string::npos) << all;
    EXPECT_NE(all.find("Shift"), std::string::npos) << all;
}

// Whether the status area shows the whole text on lines that follow one another (broken at spaces,
// or inside a word longer than a line).
bool shown_whole(const std::vector<std::string>& lines, const std::string& text) {
    auto bare = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    const std::string want = bare(text);
    for (size_t first = 0; first < lines.size(); ++first) {
        std::string joined;
        for (size_t k = first; k < lines.size() && joined.size() < want.size(); ++k) joined += bare(lines[k]);
        if (joined.find(want) != std::string::npos) return true;
    }
    return false;
}

// What the status area says is read to its end when there are lines free for it: a long finding
// with its advice, the long line P leaves; with more findings than lines, each keeps one line.
TEST_F(Session, LongFindingsAndMessagesAreWrappedOntoTheFreeLines) {
    const size_t columns = (edit_win_w - 12) / 8, rows = (edit_win_h - edit_view_h - 4) / 10;
    struct Case {
        const char* name;
        std::string level;  // the level file's text
        bool play;          // P pressed, from a folder with a long name
        bool many;          // more findings than lines
    };
    const std::string ground = "[object-1]\ntype = 2\nx = 0\ny = 448\nw = 640\nh = 32\nsolid = 1\n";
    std::string crates;
    for (int k = 0; k < 20; ++k)
        crates += "[object-" + std::to_string(k + 2) + "]\ntype = 1\nx = " + std::to_string(700 + k) +
                  "\ny = 100\nw = 32\nh = 32\nsolid = 1\n";
    const std::vector<Case> cases = {
        {"a robot above the ground",
         "[MAIN]\nobjects = 2\nplayerx = 40\nplayery = 380\n" + ground + "[object-2]\ntype = 6\nx = 300\ny = 408\nw = 45\nh = 36\n",
         false, false},
        {"P from a folder with a long name", "[MAIN]\nobjects = 1\nplayerx = 40\nplayery = 380\n" + ground, true, false},
        {"twenty crates outside the level", "[MAIN]\nobjects = 21\nplayerx = 40\nplayery = 380\n" + ground + crates,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        std::string dir = scratch_dir("session_status_lines");
        if (c.play) dir += "/" + std::string(120, 'f') + " levels of mine";
        fs::create_directories(dir);
        const std::string path = dir + "/mine.kmp";
        write_file(path, c.level);
        open(path);
        ASSERT_TRUE(frames_until([&] { return s.checks.known; }));
        if (c.play) {
            setenv("WINGLESS_PLAY", "/bin/true", 1);
            keys({press(KEY_P, 'p')});
            unsetenv("WINGLESS_PLAY");
            ASSERT_GT(s.folder_play.pid, 0) << s.message;
        }
        const std::vector<std::string> lines = status_lines(s);
        std::string all;
        for (const std::string& l : lines) {
            all += l + "\n";
            EXPECT_LE(l.size(), columns) << l;
        }
        EXPECT_LE(lines.size(), rows) << all;
        if (c.play) {
            EXPECT_TRUE(shown_whole(lines, s.message)) << s.message << "\n---\n" << all;
        }
        std::vector<Finding> found = s.checks.layout;
        found.insert(found.end(), s.checks.idle.begin(), s.checks.idle.end());
        ASSERT_FALSE(found.empty());
        if (c.many) {
            ASSERT_GT(found.size(), rows);
            ASSERT_EQ(lines.back().rfind("... and ", 0), 0u) << all;
            // Every finding not counted in the last line starts a line of its own.
            const size_t more = std::stoul(lines.back().substr(8));
            ASSERT_LT(more, found.size());
            for (size_t k = 0; k + more < found.size(); ++k) {
                const std::string head = found[k].text.substr(0, 20);
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }))
                    << head << "\n---\n" << all;
            }
        } else {
            for (const Finding& f : found) EXPECT_TRUE(shown_whole(lines, f.text)) << f.text << "\n---\n" << all;
        }
        if (c.play) {
            ASSERT_TRUE(frames_until([&] { return s.folder_play.pid == 0; }));
        }
    }
}

}  // namespace

namespace {

// The kept level, as the next opening would offer it.
std::vector<object> kept_objects(const std::string& path) {
    EditLevel kept;
    long long when = 0;
    return kept_level(path, kept, when) ? kept.objects : std::vector<object>{};
}

// A step undone and replaced by another takes the undone one's place in the history: what is
// kept is the level shown, not the one that stood there before.
TEST_F(Session, TheChangesKeptAreTheLastOnesAfterAnUndoAndAnotherChange) {
    const std::string dir = scratch_dir("session_kept_redone");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    click(300, 40);
    click(500, 40);
    step(700, 590, 0, {}, 0, 90);
    ASSERT_EQ(kept_objects(dir + "/l.kmp").size(), objects().size());
    keys({ctrl(KEY_Z)});
    click(300, 40);
    ASSERT_EQ(s.sel.which.size(), 1u);
    keys({press(KEY_RIGHT)});  // the crate placed first, 1 px on: another second step
    step(700, 590, 0, {}, 0, 90);
    const std::vector<object> shown = objects();
    const std::vector<object> kept = kept_objects(dir + "/l.kmp");
    ASSERT_EQ(kept.size(), shown.size());
    EXPECT_EQ(kept.back().x, shown.back().x);
}

// Leaving with nothing unsaved leaves nothing to offer on the next opening.
TEST_F(Session, ChangesUndoneOrThrownBackToTheFileAreNotOfferedAgain) {
    const std::string dir = scratch_dir("session_kept_undone");
    const std::string path = dir + "/l.kmp";
    fs::copy_file(shipped(1), path);
    open(path);
    click(300, 40);
    step(700, 590, 0, {}, 0, 90);
    ASSERT_TRUE(fs::exists(recovery_file(path)));
    keys({ctrl(KEY_Z)});  // back to the file's level, and out before the next keeping
    ASSERT_FALSE(unsaved(s.ed));
    keys({press(KEY_ESC, 27)});
    ASSERT_TRUE(s.done);
    EXPECT_FALSE(fs::exists(recovery_file(path))) << "undone changes left to be offered";

    // Restored, then undone back to the file as the question suggests.
    click(300, 40);
    step(700, 590, 0, {}, 0, 90);
    renew();
    open(path);
    ASSERT_TRUE(s.recovery.offering);
    keys({press(KEY_R, 'r')});
    keys({ctrl(KEY_Z)});
    ASSERT_FALSE(unsaved(s.ed));
    step(700, 590, 0, {}, 0, 90);
    EXPECT_FALSE(fs::exists(recovery_file(path))) << "restored changes undone are still offered";

    // The same through the question an ESC just after a test play asks.
    click(300, 40);
    step(700, 590, 0, {}, 0, 90);
    keys({ctrl(KEY_Z)});
    ASSERT_TRUE(fs::exists(recovery_file(path)));
    keys({press(KEY_T, 't')});
    ASSERT_TRUE(s.play.active);
    keys({esc});
    ASSERT_FALSE(s.play.active);
    keys({press(KEY_ESC, 27)});
    ASSERT_TRUE(s.ask.leave);
    keys({press(KEY_Q, 'q')});
    ASSERT_TRUE(s.done);
    EXPECT_FALSE(fs::exists(recovery_file(path))) << "undone changes left to be offered after Q";
}

// PgDn keeps the unsaved changes for the next opening: when they cannot be kept, this level stays.
TEST_F(Session, ThePageKeysDoNotLeaveChangesThatCouldNotBeKept) {
    const std::string dir = scratch_dir("session_folder_unkept");
    fs::copy_file(shipped(1), dir + "/Level1.kmp");
    fs::copy_file(shipped(2), dir + "/Level2.kmp");
    write_file(dir + "/not-a-folder", "");
    setenv("XDG_STATE_HOME", (dir + "/not-a-folder/state").c_str(), 1);
    open(dir + "/Level1.kmp");
    const size_t n = objects().size();
    click(300, 40);
    ASSERT_EQ(objects().size(), n + 1);
    keys({press(KEY_PGDN)});
    EXPECT_EQ(s.ed.path, dir + "/Level1.kmp") << s.message;
    EXPECT_EQ(objects().size(), n + 1);
    EXPECT_NE(s.message.find("could not be kept"), std::string::npos) << s.message;
}

// A level emptied of every object is nothing the game reads, so PgDn keeps nothing of it: the
// message says so rather than promising it for the next opening.
TEST_F(Session, ThePageKeysSayTheChangesToAnEmptiedLevelAreNotKept) {
    const std::string dir = scratch_dir("session_folder_emptied");
    fs::copy_file(shipped(1), dir + "/Level1.kmp");
    fs::copy_file(shipped(2), dir + "/Level2.kmp");
    open(dir + "/Level1.kmp");
    keys({press(KEY_0, '0')});
    drag(0, 0, edit_view_w - 1, edit_view_h - 1);
    keys({press(KEY_DEL)});
    ASSERT_TRUE(objects().empty());
    ASSERT_TRUE(unsaved(s.ed));
    keys({press(KEY_PGDN)});
    ASSERT_EQ(s.ed.path, dir + "/Level2.kmp");
    EXPECT_EQ(s.message.find("are kept"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find("not kept"), std::string::npos) << s.message;
    keys({press(KEY_PGUP)});
    EXPECT_FALSE(s.recovery.offering);
}

// A file may give a sign any number as its text: [ and ] bring it back into the range.
TEST_F(Session, SignTextsOutsideTheRangeStepIntoItWithoutOverflow) {
    const struct {
        const char* text;
        int key, expected;
    } cases[] = {
        {"2147483647", KEY_CLOSEBRACE, sign_text_count - 1},
        {"-2147483648", KEY_OPENBRACE, 0},
    };
    for (const auto& c : cases) {
        const std::string path = scratch_dir("session_sign_edge") + "/l.kmp";
        write_file(path, std::string("[MAIN]\nobjects = 1\nplayerx = 40\nplayery = 380\n"
                                     "[object-1]\ntype = 7\nx = 100\ny = 100\nw = 32\nh = 32\nsolid = 0\ntext = ") +
                             c.text + "\n");
        renew();
        open(path);
        ASSERT_EQ(objects().size(), 1u);
        click(110, 110);
        keys({press(c.key)});
        EXPECT_EQ(objects()[0].text, c.expected) << c.text;
    }
}

// The start marker dragged past the view's edge stays in the level, where it can be grabbed again.
TEST_F(Session, TheStartDraggedPastTheEdgeStaysInTheLevel) {
    const struct {
        int grab, to_x, to_y;
    } cases[] = {{5, edit_win_w - 10, 300}, {20, 2, 2}, {5, 300, edit_win_h - 10}};
    for (const auto& c : cases) {
        const std::string dir = scratch_dir("session_start_edge");
        fs::copy_file(shipped(1), dir + "/l.kmp", fs::copy_options::overwrite_existing);
        renew();
        open(dir + "/l.kmp");
        const int sx = current(s.ed).start_x, sy = current(s.ed).start_y;
        drag(sx + c.grab, sy + c.grab, c.to_x, c.to_y);
        const int x = current(s.ed).start_x, y = current(s.ed).start_y;
        EXPECT_NE(x * 10000 + y, sx * 10000 + sy) << c.to_x << "," << c.to_y << ": moved";
        EXPECT_GE(x, 0) << c.to_x << "," << c.to_y;
        EXPECT_GE(y, 0) << c.to_x << "," << c.to_y;
        EXPECT_LE(x + fly_size, level_w) << c.to_x << "," << c.to_y;
        EXPECT_LE(y + fly_size, level_h) << c.to_x << "," << c.to_y;
    }
}

// An undo to a state where nothing was picked leaves nothing picked: Delete then has nothing to
// remove, whatever was picked on the state undone.
TEST_F(Session, AfterAnUndoToAStateWithNothingPickedDeleteRemovesNothing) {
    const std::string dir = scratch_dir("session_undo_pick");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    const EditLevel& l = current(s.ed);
    auto clear_at = [&](size_t k) {
        const object& o = l.objects[k];
        const int x = o.x + o.w / 2, y = o.y + o.h / 2;
        const bool on_start = x >= l.start_x && x < l.start_x + fly_size && y >= l.start_y && y < l.start_y + fly_size;
        return x >= 0 && y >= 0 && x < edit_view_w && y < edit_view_h && !on_start &&
               object_at(l, x, y) == static_cast<int>(k);
    };
    size_t sign = 0, other = 0;
    while (sign < objects().size() && !(objects()[sign].type == OBJ_SIGN && clear_at(sign))) ++sign;
    ASSERT_LT(sign, objects().size());
    while (other < sign && !clear_at(other)) ++other;
    ASSERT_LT(other, sign);
    const object gone = objects()[other], picked = objects()[sign];
    click(gone.x + gone.w / 2, gone.y + gone.h / 2, 2);  // removed: the sign is one place earlier now
    click(picked.x + picked.w / 2, picked.y + picked.h / 2);
    ASSERT_EQ(s.sel.last, static_cast<int>(sign) - 1);
    keys({ctrl(KEY_Z)});
    ASSERT_TRUE(s.sel.which.empty());
    const size_t n = objects().size();
    keys({press(KEY_DEL)});
    EXPECT_EQ(objects().size(), n) << s.message;
}

// P while the game it started still runs starts no second one.
TEST_F(Session, PWhileTheGameRunsStartsNoSecondOne) {
    const std::string dir = scratch_dir("session_play_twice");
    fs::copy_file(shipped(1), dir + "/Level1.kmp");
    open(dir + "/Level1.kmp");
    const std::string noted = dir + "/launcher.out", stop = dir + "/stop";
    const std::string launcher = dir + "/wingless";
    // Bounded, so that a failed test leaves no launcher behind for long.
    write_file(launcher, "#!/bin/sh\necho \"$1\" >> '" + noted + "'\nn=0\nwhile [ ! -e '" + stop +
                             "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n + 1)); done\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    setenv("WINGLESS_PLAY", launcher.c_str(), 1);
    keys({press(KEY_P, 'p')});
    const int first = s.folder_play.pid;
    ASSERT_GT(first, 0) << s.message;
    keys({press(KEY_P, 'p')});
    unsetenv("WINGLESS_PLAY");
    EXPECT_EQ(s.folder_play.pid, first);
    write_file(stop, "");
    ASSERT_TRUE(frames_until([&] { return s.folder_play.pid == 0; }));
    std::ifstream in(noted);
    std::string line;
    int started = 0;
    while (std::getline(in, line)) ++started;
    EXPECT_EQ(started, 1);
}

// A box reaching past the largest position: a point beside it is beside it, without overflow.
TEST_F(Session, APointBesideABoxReachingPastTheRangeDoesNotPickIt) {
    const std::string path = scratch_dir("session_wide_box") + "/l.kmp";
    write_file(path,
               "[MAIN]\nobjects = 2\nplayerx = 40\nplayery = 380\n"
               "[object-1]\ntype = 2\nx = 100\ny = 100\nw = 2147483647\nh = 10\nsolid = 1\n"
               "[object-2]\ntype = 2\nx = 100\ny = 200\nw = 10\nh = 2147483647\nsolid = 1\n");
    open(path);
    ASSERT_EQ(objects().size(), 2u);
    keys({press(KEY_0, '0')});
    click(300, 150);  // below the first, right of the second
    EXPECT_TRUE(s.sel.which.empty());
    click(300, 150, 2);
    EXPECT_EQ(objects().size(), 2u);
}

// Ctrl+D duplicates what is selected, and only that: the copied objects stay copied, and with
// nothing selected nothing is added.
// [ and ] on a sign under the pointer pick it: what Delete then removes is what is outlined.
TEST_F(Session, TheSignWhoseTextChangesIsTheOnePicked) {
    const std::string path = scratch_dir("session_sign_pick") + "/l.kmp";
    write_file(path,
               "[MAIN]\nobjects = 2\nplayerx = 40\nplayery = 380\n"
               "[object-1]\ntype = 1\nx = 96\ny = 96\nw = 32\nh = 32\nsolid = 1\n"
               "[object-2]\ntype = 7\nx = 296\ny = 296\nw = 32\nh = 32\nsolid = 0\ntext = 0\n");
    open(path);
    click(110, 110);
    ASSERT_EQ(s.sel.which, (std::vector<int>{0}));
    step(310, 310, 0, {press(KEY_CLOSEBRACE)});
    EXPECT_EQ(objects()[1].text, 1);
    EXPECT_EQ(s.sel.which, (std::vector<int>{1}));
    keys({press(KEY_DEL)});  // the pointer off the level
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0].type, OBJ_CRATE);
    // Undone: the sign back, and picked as it was.
    keys({ctrl(KEY_Z)});
    EXPECT_EQ(s.sel.which, (std::vector<int>{1}));
}

TEST_F(Session, DuplicatingLeavesTheClipboardAloneAndNeedsASelection) {
    open(scratch_dir("session_duplicate") + "/l.kmp");
    click(100, 100);  // a crate
    keys({press(KEY_3, '3')});
    click(300, 300);  // a key
    ASSERT_EQ(objects().size(), 2u);
    click(100, 100);
    keys({ctrl(KEY_C)});  // the crate copied
    keys({press(KEY_0, '0')});
    click(500, 50);  // nothing picked
    ASSERT_TRUE(s.sel.which.empty());
    keys({ctrl(KEY_D)});
    EXPECT_EQ(objects().size(), 2u) << "nothing selected, nothing duplicated: " << s.message;
    click(300, 300);
    keys({ctrl(KEY_D)});  // the key duplicated
    ASSERT_EQ(objects().size(), 3u);
    EXPECT_EQ(objects()[2].type, OBJ_KEY);
    step(400, 200, 0, {ctrl(KEY_V)});
    ASSERT_EQ(objects().size(), 4u);
    EXPECT_EQ(objects()[3].type, OBJ_CRATE) << "Ctrl+V pastes what Ctrl+C copied";
}

}  // namespace

namespace {

// Save As takes the characters as typed, in UTF-8, at a cursor that Left, Right, Home, End,
// Delete and Backspace move and edit by characters; the file is written under that name.
TEST_F(Session, SaveAsKeepsLettersOutsideASCIIAndEditsAtTheCursor) {
    const std::string dir = scratch_dir("session_save_as_utf8");
    open(dir + "/l.kmp");
    click(200, 300);
    shift = true;
    keys({ctrl(KEY_S)});
    shift = false;
    ASSERT_TRUE(s.save_as.typing);
    // The library's readkey() gives '^' for a character past 0xff; the character itself comes beside it.
    auto typed = [&](const std::vector<int>& characters) {
        for (const int c : characters) {
            EditInput in;
            in.mouse_x = 700;
            in.mouse_y = 590;
            in.keys = {press(c == ' ' ? KEY_SPACE : 0, c <= 0xff ? c : '^')};
            in.chars = {c};
            session_frame(s, in);
        }
    };
    // Back to the folder, then "nïveau é", then ".kmp" after moving the cursor.
    for (size_t k = 0; k < std::string("l.kmp").size(); ++k) keys({press(KEY_BACKSPACE, 8)});
    typed({'n', 0xef, 'v', 'e', 'a', 'u', ' ', 0xe9, 0x20ac, 'x'});
    keys({press(KEY_BACKSPACE, 8)});                            // the x
    keys({press(KEY_LEFT), press(KEY_DEL, 127), press(KEY_END)});  // the euro sign
    type(".kmp");
    EXPECT_EQ(s.save_as.name.text, dir + "/n\xc3\xafveau \xc3\xa9.kmp");
    keys({press(KEY_HOME)});
    EXPECT_EQ(s.save_as.name.cursor, 0u);
    keys({press(KEY_END), press(KEY_LEFT), press(KEY_LEFT), press(KEY_LEFT), press(KEY_LEFT), press(KEY_LEFT)});
    // The cursor is a bar on the name's line, before the character it is at (the "é"); one step
    // left moves it one character's width.
    auto bar = [&] {
        draw_session(s);
        std::vector<int> at;
        for (int x = 150; x < 496; ++x)
            if (is(frame, x, 180 + 34 + 3, 255, 230, 0) && is(frame, x, 180 + 34 + 6, 255, 230, 0)) at.push_back(x);
        return at;
    };
    const std::vector<int> here = bar();
    std::string error;
    EXPECT_TRUE(write_png(std::string(WINGLESS_BINARY_DIR) + "/edit_save_as_cursor.png", frame, false, error)) << error;
    ASSERT_EQ(here.size(), 1u) << "one bar on the name's line";
    keys({press(KEY_LEFT)});
    EXPECT_EQ(bar(), std::vector<int>{here[0] - 8});
    keys({press(KEY_RIGHT)});
    keys({press(KEY_ENTER, 13)});
    EXPECT_FALSE(s.save_as.typing) << s.message;
    EXPECT_EQ(s.ed.path, dir + "/n\xc3\xafveau \xc3\xa9.kmp");
    MAP map;
    EXPECT_EQ(load_map(map, (dir + "/n\xc3\xafveau \xc3\xa9.kmp").c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), 1u);
}

// A click or a painted row begun at the level's edge starts inside it, on the grid, and raises no
// finding of being off screen.
TEST_F(Session, AnObjectPlacedOrPaintedAtTheEdgeStartsInsideTheLevel) {
    const struct {
        const char* what;
        int key;
        int x0, y0, x1, y1;  // a drag; a click where they are the same
        int first_x, first_y;
    } cases[] = {
        {"ground painted from the left edge", KEY_2, 8, 460, 300, 460, 0, 448},
        {"ground clicked at the left edge", KEY_2, 0, 460, 0, 460, 0, 448},
        {"a crate clicked at the top left corner", KEY_1, 2, 2, 2, 2, 0, 0},
        {"a robot clicked at the right edge", KEY_6, 639, 300, 639, 300, 592, 284},
        {"a platform painted from the bottom edge up", KEY_4, 300, 479, 300, 300, 272, 464},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch_dir("session_edge") + "/l.kmp";
        fs::remove(path);
        renew();
        open(path);
        keys({press(c.key, '0' + c.key - KEY_0)});
        if (c.x0 == c.x1 && c.y0 == c.y1) click(c.x0, c.y0);
        else drag(c.x0, c.y0, c.x1, c.y1);
        ASSERT_FALSE(objects().empty());
        EXPECT_EQ(objects()[0].x, c.first_x);
        EXPECT_EQ(objects()[0].y, c.first_y);
        for (const object& o : objects()) {
            EXPECT_GE(o.x, 0);
            EXPECT_GE(o.y, 0);
            EXPECT_LE(o.x + o.w, level_w);
            EXPECT_LE(o.y + o.h, level_h);
        }
        for (const Finding& f : s.checks.layout) EXPECT_EQ(f.text.find("off screen"), std::string::npos) << f.text;
    }
}

// When the search has tried every way and none takes the key, the findings say so of the key, as
// the manual promises; a key that is reached but a door that is not raises no such finding.
TEST_F(Session, AKeyNoWayReachesIsAFindingOnceTheSearchHasProvedIt) {
    const std::string ground = "[object-1]\ntype = 2\nx = 288\ny = 448\nw = 64\nh = 32\nsolid = 1\n";
    const struct {
        const char* what;
        const char* key;
        const char* door;
        bool finding;
    } cases[] = {
        {"the key hangs out of reach", "x = 300\ny = 40\n", "x = 320\ny = 400\n", true},
        {"the key is taken, the door is out of reach", "x = 330\ny = 432\n", "x = 300\ny = 20\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch_dir("session_key_reach") + "/l.kmp";
        write_file(path, "[MAIN]\nobjects = 3\nplayerx = 300\nplayery = 424\n" + ground +
                             "[object-2]\ntype = 3\nw = 24\nh = 16\n" + c.key + "[object-3]\ntype = 5\nw = 32\nh = 48\n" +
                             c.door);
        renew();
        open(path);
        ASSERT_EQ(objects().size(), 3u);
        for (const Finding& f : s.checks.layout) EXPECT_EQ(f.text.find("out of reach"), std::string::npos) << f.text;
        keys({press(KEY_F5)});
        ASSERT_TRUE(frames_until([&] { return !running(s.search.job); }));
        EXPECT_NE(s.search.line.find("cannot be won"), std::string::npos) << s.search.line;
        const bool found = std::any_of(s.search.findings.begin(), s.search.findings.end(), [](const Finding& f) {
            return f.object == 1 && f.text.find("out of reach") != std::string::npos;
        });
        EXPECT_EQ(found, c.finding);
        if (c.finding) {
            ASSERT_EQ(s.search.findings.size(), 1u);
            EXPECT_EQ(s.search.findings[0].text, "object-2 (key at 300,40): out of reach, no way from the start takes it");
            // F5 again on the same level proves the same: still said once.
            keys({press(KEY_F5)});
            ASSERT_TRUE(frames_until([&] { return !running(s.search.job); }));
            EXPECT_EQ(s.search.findings.size(), 1u);
            // Listed with the others, and gone with the next change.
            draw_session(s);
            click(100, 100);
            EXPECT_TRUE(s.search.findings.empty());
        } else {
            EXPECT_TRUE(s.search.findings.empty());
        }
    }
}

}  // namespace
