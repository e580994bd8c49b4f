// SPDX-License-Identifier: MIT
// The editor's window without a window: frames of mouse and key input in, the level, the file and
// the picture out.
#include <allegro.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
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

    // One frame: the pointer at (x, y), these buttons held, these keys pressed.
    void step(int x, int y, int buttons = 0, std::vector<int> keys = {}) {
        EditInput in;
        in.mouse_x = x;
        in.mouse_y = y;
        in.buttons = buttons;
        in.shift = shift;
        in.esc = g->platform.held.key[KEY_ESC] != 0;
        in.keys = std::move(keys);
        session_frame(s, in);
    }
    void keys(std::vector<int> k) { step(700, 590, 0, std::move(k)); }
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
            in.esc = g->platform.held.key[KEY_ESC] != 0;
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
    EXPECT_EQ(s.kind, OBJ_KEY);
    click(200, 300);  // a key 24x16 centred on the pointer, its corner on the grid
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0].type, OBJ_KEY);
    EXPECT_EQ(objects()[0].x, 192);
    EXPECT_EQ(objects()[0].y, 296);
    // The palette picks too; Shift places freely.
    click(edit_view_w + 20, 0 * palette_cell_h + 30);
    EXPECT_EQ(s.kind, OBJ_CRATE);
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
    EXPECT_EQ(s.selected, i);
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
    EXPECT_TRUE(s.asking_leave);
    EXPECT_FALSE(s.done);
    // While asking, the mouse does not edit.
    const size_t n = objects().size();
    click(300, 200);
    EXPECT_EQ(objects().size(), n);
    keys({press(KEY_ESC, 27)});
    EXPECT_FALSE(s.asking_leave);
    EditInput close;
    close.close = true;
    session_frame(s, close);
    EXPECT_TRUE(s.asking_leave);
    keys({press(KEY_S, 's')});
    EXPECT_TRUE(s.done);
    MAP map;
    ASSERT_EQ(load_map(map, (dir + "/l.kmp").c_str()), LOAD_OK);
    EXPECT_EQ(map.object_list.size(), n);
}

TEST_F(Session, ASaveTheGameWouldRefuseKeepsTheQuestionOpenAndTheEditorRunning) {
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
    ASSERT_TRUE(s.playing);
    EXPECT_FALSE(s.done);
    ASSERT_TRUE(frames_until([&] { return s.deaths >= 2; }, 3));
    draw_session(s);
    EXPECT_FALSE(is(frame, edit_view_w + 4, 4, 70, 80, 130)) << "the palette is not shown in a test play";

    g->platform.held.key[KEY_ESC] = 1;
    ASSERT_TRUE(frames_until([&] { return !s.playing; }, 1));
    // Still held: not taken as a wish to leave.
    keys({press(KEY_ESC, 27)});
    EXPECT_FALSE(s.asking_leave);
    g->platform.held.key[KEY_ESC] = 0;
    EXPECT_EQ(s.kind, OBJ_GOAL);
    EXPECT_FALSE(s.grid);
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(objects().size(), level.size());
    EXPECT_NE(s.message.find("deaths"), std::string::npos) << s.message;
    draw_session(s);
    int differ = 0;
    for (int y = 0; y < edit_view_h; ++y)
        for (int x = 0; x < edit_win_w; ++x) differ += getpixel(frame, x, y) != getpixel(before, x, y);
    EXPECT_EQ(differ, 0) << "the level view and the palette as before the play";
    destroy_bitmap(before);
    keys({press(KEY_ESC, 27)});
    EXPECT_TRUE(s.asking_leave);
}

TEST_F(Session, F5DrawsTheRouteAndAChangeSearchesAgain) {
    const std::string dir = scratch_dir("session_route");
    fs::copy_file(shipped(1), dir + "/l.kmp");
    open(dir + "/l.kmp");
    draw_session(s);
    BITMAP* before = create_bitmap(edit_win_w, edit_win_h);
    blit(frame, before, 0, 0, 0, 0, edit_win_w, edit_win_h);
    keys({press(KEY_F5)});
    ASSERT_TRUE(running(s.route_job));
    const std::shared_ptr<Job> first = s.route_job.current.job;
    // A change while it searches: the older search is told to stop, a new one runs on the level as
    // it is.
    // (Checked in the frame of the press: the next frame may already take the new answer.)
    step(300, 40, 1);
    EXPECT_TRUE(first->cancel.load());
    ASSERT_TRUE(running(s.route_job));
    EXPECT_NE(s.route_job.current.job, first);
    step(300, 40, 0);
    ASSERT_TRUE(frames_until([&] { return !running(s.route_job); }));
    ASSERT_TRUE(s.route_shown) << s.route_line;
    EXPECT_NE(s.route_line.find("ticks"), std::string::npos) << s.route_line;
    draw_session(s);
    // The door's ring in gold where the route passes the door.
    const TraceTick& last = s.route.trace.ticks.back();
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
        EXPECT_EQ(fresh.route_line.rfind(c.said, 0), 0u) << fresh.route_line;
        EXPECT_FALSE(running(fresh.route_job));
        EXPECT_FALSE(fresh.route_shown);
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
    ASSERT_TRUE(frames_until([&] { return !running(s.route_job); }));
    ASSERT_TRUE(s.route_shown) << s.route_line;
    const RouteAnswer found = s.route;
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
    // Checked in the frame of the press: the next frame may already take the search's answer.
    step(cx, cy, 1);
    EXPECT_TRUE(s.route_shown);
    EXPECT_TRUE(s.route_replayed);
    EXPECT_EQ(s.route.ticks, found.ticks);
    EXPECT_NE(s.route_line.find("last route, still wins"), std::string::npos) << s.route_line;
    EXPECT_TRUE(running(s.route_job));
    step(cx, cy, 0);
    ASSERT_TRUE(frames_until([&] { return !running(s.route_job); }));
    EXPECT_TRUE(s.route_shown);
    EXPECT_LE(s.route.ticks, found.ticks);

    // A crate where the fly passes the door: the old route no longer wins, and is not shown.
    const TraceTick& last = s.route.trace.ticks.back();
    const int bx = last.x + fly_size / 2, by = last.y + fly_size / 2;
    step(bx, by, 1);
    EXPECT_FALSE(s.route_replayed);
    EXPECT_FALSE(s.route_shown);
    EXPECT_EQ(s.route_line, "route: searching...");
    step(bx, by, 0);
    ASSERT_TRUE(frames_until([&] { return !running(s.route_job); }));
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
    ASSERT_TRUE(frames_until([&] { return s.idle_known; }));
    bool listed = false;
    for (const Finding& f : s.layout) listed |= f.object == 1 && f.text.find("overlaps object-1") != std::string::npos;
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
    ASSERT_TRUE(frames_until([&] { return s.idle_known && !running(s.route_job); }));
    EXPECT_EQ(s.route_line.find("searching"), std::string::npos) << s.route_line;
    keys({press(KEY_T, 't')});
    ASSERT_TRUE(s.playing);
    ASSERT_TRUE(frames_until([&] { return s.play_ticks >= 60; }, 3));
    draw_session(s);
    g->platform.held.key[KEY_ESC] = 1;
    ASSERT_TRUE(frames_until([&] { return !s.playing; }, 1));
    g->platform.held.key[KEY_ESC] = 0;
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
    ASSERT_TRUE(s.playing);
    g->platform.held.key[KEY_RIGHT] = 1;
    ASSERT_TRUE(frames_until([&] { return !s.playing || s.play_ticks > 300; }, 1));
    g->platform.held.key[KEY_RIGHT] = 0;
    EXPECT_FALSE(s.playing);
    EXPECT_NE(s.message.find("the door reached"), std::string::npos) << s.message;
    EXPECT_EQ(s.deaths, 0);
    EXPECT_FALSE(unsaved(s.ed));
}

}  // namespace
