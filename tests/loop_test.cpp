// SPDX-License-Identifier: MIT
// The frame loop: every owed tick runs, the screen blocks are served title, help, play in one
// pass, and a change of screen never skips the frame of the screen being left.
#include <gtest/gtest.h>

#include <allegro.h>

#include "support.h"

namespace {

// Watches the loop: the screen each tick ran on, and the screen each frame showed.
struct Watch {
    GameState* g = nullptr;
    Recorder rec;
    std::vector<int> tick_screens;
    std::vector<int> frame_screens;
    int ticks_during_message = 0;  // the timer counts on while a message box is open
    int close_on_tick = -1;        // the close button is pressed during this tick (0 = the first)
    int close_in_message = 0;      // ... or while a message box is open
    int close_pressed = 0;
    int close_asks = 0;              // passes begun
    std::vector<int> while_waiting;  // what happens during each wait of the loop (Change); then close
    size_t waits = 0;
    int redraw = 0;                  // the window's picture was lost
};

// What can happen while the loop rests.
enum Change { STILL, ONE_TICK, THREE_TICKS, POINTER_MOVES, LEFT_PRESSED, PICTURE_LOST };

void watch_wait(void* ctx) {
    Watch* w = static_cast<Watch*>(ctx);
    if (w->waits == w->while_waiting.size() || w->waits > 1000) {
        w->close_pressed = 1;
        return;
    }
    switch (w->while_waiting[w->waits++]) {
        case ONE_TICK: speed_counter.fetch_add(1); break;
        case THREE_TICKS: speed_counter.fetch_add(3); break;
        case POINTER_MOVES: w->g->platform.held.pointer_x += 7; break;
        case LEFT_PRESSED: w->g->platform.held.key[KEY_LEFT] = 1; break;
        case PICTURE_LOST: w->redraw = 1; break;
        default: break;
    }
}

int watch_redraw(void* ctx) {
    Watch* w = static_cast<Watch*>(ctx);
    const int r = w->redraw;
    w->redraw = 0;
    return r;
}

void watch_tick(void* ctx) {
    Watch* w = static_cast<Watch*>(ctx);
    if (static_cast<int>(w->tick_screens.size()) == w->close_on_tick) w->close_pressed = 1;
    w->tick_screens.push_back(w->g->screen_state);
}

int watch_close(void* ctx) {
    Watch* w = static_cast<Watch*>(ctx);
    w->close_asks++;
    return w->close_pressed;
}

bool is_white(BITMAP* b, int x, int y) {
    const int c = getpixel(b, x, y);
    return getr32(c) == 255 && getg32(c) == 255 && getb32(c) == 255;
}

// Tells the screens apart by their pictures: the title and help pages are white at the bottom
// left, and only the help page has its Play button in the bottom-right corner.
void watch_frame(void* ctx, BITMAP* frame) {
    Watch* w = static_cast<Watch*>(ctx);
    int screen = SCREEN_PLAY;
    if (is_white(frame, 5, 475)) screen = is_white(frame, 580, 460) ? SCREEN_TITLE : SCREEN_HELP;
    w->frame_screens.push_back(screen);
    // A loop that ignores its way out fails its test instead of spinning for ever.
    if (w->frame_screens.size() > 100) w->g->quit_flag = 1;
}

void watch_message(void* ctx, const char* text) {
    Watch* w = static_cast<Watch*>(ctx);
    w->rec.messages.push_back(text);
    speed_counter.fetch_add(w->ticks_during_message);
    if (w->close_in_message) w->close_pressed = 1;
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(start_in(g, w.rec, content_dir()), -1);
        w.g = &g;
        g.platform.ctx = &w;
        g.platform.before_tick = watch_tick;
        g.platform.show_frame = watch_frame;
        g.platform.message = watch_message;
        g.platform.close_requested = watch_close;
        release_input(g);
        speed_counter = 0;
    }
    void TearDown() override {
        release_input(g);
        speed_counter = 0;
        free_game(g);
    }
    void point_at_play() {
        g.platform.held.pointer_x = g.title.play_x + 10;
        g.platform.held.pointer_y = g.title.play_y + 10;
        g.platform.held.buttons = 1;
    }
    // One pass with Play clicked, then nothing held and nothing recorded yet.
    void start_playing() {
        point_at_play();
        speed_counter = 1;
        run_frame_pass(g);
        release_input(g);
        w.tick_screens.clear();
        w.frame_screens.clear();
    }
    GameState g;
    Watch w;
};

const int T = SCREEN_TITLE, H = SCREEN_HELP, P = SCREEN_PLAY;

}  // namespace

TEST_F(FrameLoop, AllOwedTicksRunBeforeTheFrame) {
    speed_counter = 7;
    run_frame_pass(g);
    EXPECT_EQ(speed_counter.load(), 0);
    EXPECT_EQ(w.tick_screens, std::vector<int>(7, T));
    EXPECT_EQ(w.frame_screens, std::vector<int>{T});
}

TEST_F(FrameLoop, APassWithNothingChangedShowsNoFrame) {
    run_frame_pass(g);
    run_frame_pass(g);
    EXPECT_TRUE(w.tick_screens.empty());
    EXPECT_EQ(w.frame_screens, (std::vector<int>{T}));  // the first is the screen's own
}

// Between passes the loop waits for a change; a frame is shown only when the picture would change.
TEST_F(FrameLoop, RestsUntilThePictureWouldChange) {
    struct Case {
        const char* name;
        bool in_play;
        std::vector<int> while_waiting;
        size_t frames;  // after the first
        size_t ticks;
    };
    const Case cases[] = {
        {"nothing changes", false, {STILL, STILL, STILL, STILL}, 0, 0},
        {"one tick at a time: a frame each", false, {ONE_TICK, ONE_TICK, STILL, ONE_TICK, ONE_TICK}, 4, 4},
        {"one tick at a time in play", true, {ONE_TICK, STILL, ONE_TICK, ONE_TICK}, 3, 3},
        {"ticks owed together: one frame", false, {THREE_TICKS, STILL}, 1, 3},
        {"the pointer moves: one frame", false, {POINTER_MOVES, STILL, STILL}, 1, 0},
        {"the pointer moves in play", true, {STILL, POINTER_MOVES, STILL}, 1, 0},
        {"an arrow key is pressed in play (the fly walks)", true, {LEFT_PRESSED, STILL, STILL}, 1, 0},
        {"the window lost its picture", false, {STILL, PICTURE_LOST, STILL}, 1, 0},
    };
    g.platform.wait_for_change = watch_wait;
    g.platform.redraw_wanted = watch_redraw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release_input(g);
        g.screen_state = c.in_play ? SCREEN_PLAY : SCREEN_TITLE;
        if (c.in_play) start_game(g);
        g.shown = ShownPicture{};
        g.quit_flag = 0;
        speed_counter = 0;
        w.close_pressed = 0;
        w.close_asks = 0;
        w.waits = 0;
        w.while_waiting = c.while_waiting;
        w.tick_screens.clear();
        w.frame_screens.clear();
        EXPECT_EQ(run_frame_loop(g), 0);
        const int screen = c.in_play ? P : T;
        EXPECT_EQ(w.frame_screens, std::vector<int>(1 + c.frames, screen));
        EXPECT_EQ(w.tick_screens, std::vector<int>(c.ticks, screen));
        // Every pass after the first waited: the loop never spins.
        EXPECT_EQ(w.waits, c.while_waiting.size());
        EXPECT_EQ(w.close_asks, static_cast<int>(c.while_waiting.size()) + 2);
    }
}

TEST_F(FrameLoop, TicksOwedDuringAMessageBoxAllRunThenOneFrameShows) {
    start_playing();
    g.platform.wait_for_change = watch_wait;
    g.ps.player.y = 480;  // on the bottom edge: the fly dies, and "Game Over" comes 31 ticks later
    w.ticks_during_message = 10;
    speed_counter = 40;
    w.while_waiting = {STILL, STILL};
    EXPECT_EQ(run_frame_loop(g), 0);
    EXPECT_EQ(w.rec.messages, std::vector<std::string>{"Game Over"});
    EXPECT_EQ(w.tick_screens, std::vector<int>(50, P));
    EXPECT_EQ(w.frame_screens, std::vector<int>{P});  // then nothing more while nothing changes
    EXPECT_EQ(w.waits, 2u);
}

TEST_F(FrameLoop, PlayClickedOnTheTitle) {
    // The remaining owed ticks stay title ticks; the title frame shows, then the first play frame.
    point_at_play();
    speed_counter = 3;
    run_frame_pass(g);
    EXPECT_EQ(w.tick_screens, (std::vector<int>{T, P, P}));  // all three are title ticks
    EXPECT_EQ(w.frame_screens, (std::vector<int>{T, P}));
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
    EXPECT_EQ(g.ps.player.x, g.level_set.levels[0].object_list[0].playerx);
}

TEST_F(FrameLoop, HelpClickedOnTheTitle) {
    g.platform.held.pointer_x = g.title.help_x + 10;
    g.platform.held.pointer_y = g.title.help_y + 10;
    g.platform.held.buttons = 1;
    speed_counter = 2;
    run_frame_pass(g);
    // Two title ticks (both see the click), a title frame, then one help frame; no play block.
    EXPECT_EQ(w.tick_screens, (std::vector<int>{T, H}));
    EXPECT_EQ(w.frame_screens, (std::vector<int>{T, H}));
    EXPECT_EQ(g.screen_state, SCREEN_HELP);
}

TEST_F(FrameLoop, EscapeFromPlayKeepsTheRemainingTicksPlayTicks) {
    start_playing();

    g.platform.held.key[KEY_ESC] = 1;
    const int y0 = g.ps.player.y;
    speed_counter = 4;
    run_frame_pass(g);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    // The first tick turns to the title; the three after it are still play ticks (the fly falls).
    EXPECT_EQ(w.tick_screens, (std::vector<int>{P, T, T, T}));
    EXPECT_GT(g.ps.player.y, y0);
    EXPECT_EQ(w.frame_screens, std::vector<int>{P});  // the title waits for the next pass
    run_frame_pass(g);
    EXPECT_EQ(w.frame_screens, (std::vector<int>{P, T}));
}

TEST_F(FrameLoop, QuitEndsTheLoopAtTheHeadOfTheNextPass) {
    g.platform.held.key[KEY_Q] = 1;
    speed_counter = 3;
    EXPECT_EQ(run_frame_loop(g), 0);
    EXPECT_EQ(g.quit_flag, 1);
    EXPECT_EQ(w.tick_screens.size(), 3u);
    EXPECT_EQ(w.frame_screens, std::vector<int>{T});
}

TEST_F(FrameLoop, TicksOwedDuringAMessageBoxAllRunAfterIt) {
    // A "Game Over" box holds the loop up while the timer counts on: the owed ticks run at once.
    point_at_play();
    speed_counter = 1;
    run_frame_pass(g);
    release_input(g);
    g.ps.player.y = 480;  // on the bottom edge: the fly dies, and "Game Over" comes 31 ticks later
    w.ticks_during_message = 10;
    speed_counter = 40;
    run_frame_pass(g);
    EXPECT_EQ(speed_counter.load(), 0);
    EXPECT_EQ(w.rec.messages, std::vector<std::string>{"Game Over"});
    EXPECT_EQ(w.tick_screens.size(), 1u + 50u);
    EXPECT_EQ(w.frame_screens, (std::vector<int>{T, P, P}));  // one frame for all fifty ticks
}

// The close button ends the game as "Quit Game" does, on every screen: the pass it came in runs
// to its end, the loop stops at the head of the next one, and nothing else changes.
TEST_F(FrameLoop, CloseButtonEndsTheLoopAtTheHeadOfTheNextPass) {
    struct Where {
        const char* name;
        int screen;
        int paused;
        int sign_open;
    };
    const Where cases[] = {
        {"title", SCREEN_TITLE, 0, 0},     {"help", SCREEN_HELP, 0, 0},
        {"play", SCREEN_PLAY, 0, 0},       {"paused", SCREEN_PLAY, 1, 0},
        {"sign open", SCREEN_PLAY, 0, 1},
    };
    for (const Where& c : cases) {
        SCOPED_TRACE(c.name);
        g.screen_state = c.screen;
        g.quit_flag = 0;
        g.pause.paused = static_cast<unsigned char>(c.paused);
        g.sign.sign_open = static_cast<unsigned char>(c.sign_open);
        w.tick_screens.clear();
        w.frame_screens.clear();
        w.close_pressed = 0;
        w.close_on_tick = 1;
        speed_counter = 3;
        EXPECT_EQ(run_frame_loop(g), 0);
        EXPECT_EQ(g.quit_flag, 1);
        EXPECT_EQ(g.end_status, -1);
        EXPECT_EQ(speed_counter.load(), 0);  // the pass ran every owed tick
        EXPECT_EQ(w.tick_screens, std::vector<int>(3, c.screen));
        EXPECT_EQ(w.frame_screens, std::vector<int>{c.screen});
        EXPECT_EQ(g.screen_state, c.screen);
        EXPECT_EQ(g.pause.paused, c.paused);
        EXPECT_EQ(g.sign.sign_open, c.sign_open);
    }
    EXPECT_TRUE(w.rec.messages.empty());
}

TEST_F(FrameLoop, CloseButtonBeforeAnyPassShowsNothingMore) {
    w.close_pressed = 1;
    speed_counter = 5;
    EXPECT_EQ(run_frame_loop(g), 0);
    EXPECT_EQ(g.quit_flag, 1);
    EXPECT_TRUE(w.tick_screens.empty());
    EXPECT_TRUE(w.frame_screens.empty());
}

TEST_F(FrameLoop, CloseButtonDuringAMessageBoxActsOnceTheBoxIsClosed) {
    // Pressed while "Game Over" holds the loop up: the ticks owed meanwhile still run (the fly
    // comes back to the start), one play frame shows, then the loop ends.
    start_playing();
    g.ps.player.y = 480;
    w.ticks_during_message = 10;
    w.close_in_message = 1;
    speed_counter = 40;
    EXPECT_EQ(run_frame_loop(g), 0);
    EXPECT_EQ(w.rec.messages, std::vector<std::string>{"Game Over"});
    EXPECT_EQ(g.quit_flag, 1);
    EXPECT_EQ(speed_counter.load(), 0);
    EXPECT_EQ(w.tick_screens, std::vector<int>(50, P));
    EXPECT_EQ(w.frame_screens, std::vector<int>{P});
    EXPECT_NE(g.ps.player_state, PLAYER_DYING);
    EXPECT_LT(g.ps.player.y, 480);
}
