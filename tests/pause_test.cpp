// SPDX-License-Identifier: MIT
// The pause menu: its keys, its pages and their actions, as the play ticks and the frame loop run them.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// A screen whose graphics modes can fail by kind, and that remembers the last frame it showed.
struct Screen {
    // Each kind of mode fails on every request while its flag is set, so a retry of the same kind
    // fails too.
    bool fail_full = false, fail_window = false;
    std::vector<int> modes;
    std::vector<std::string> messages;
    int frames = 0;
    bool box_shown = false;  // the last frame showed the pause box
};

// The request is logged before its outcome is decided, so modes lists the failed ones as well.
int screen_set_mode(void* ctx, int mode) {
    Screen& s = *static_cast<Screen*>(ctx);
    s.modes.push_back(mode);
    return (mode == MODE_FULLSCREEN ? s.fail_full : s.fail_window) ? -1 : 0;
}

void screen_message(void* ctx, const char* text) { static_cast<Screen*>(ctx)->messages.push_back(text); }

// One pixel stands for the whole pause box: the colour 128, 255, 167 at (300, 201) counts as the
// box being drawn. A change to the box's place or colours needs a change here. The value is
// overwritten with each frame, so it tells about the last one only.
void screen_show(void* ctx, BITMAP* frame) {
    Screen& s = *static_cast<Screen*>(ctx);
    s.frames++;
    const int c = getpixel(frame, 300, 201);
    s.box_shown = getr32(c) == 128 && getg32(c) == 255 && getb32(c) == 167;
}

// Runs a started game against the Screen above, with keys set by hand and no timer needed: the
// tests call play ticks directly or set speed_counter to the number of ticks a pass owes.
class PauseMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder r;
        ASSERT_EQ(start_in(g, r, content_dir()), -1);
        // The three hooks below cast ctx to Screen, so ctx and the hooks have to be changed
        // together. The recorder r ends with this function, while screen lives as long as the
        // fixture.
        g.platform.ctx = &screen;
        g.platform.set_mode = screen_set_mode;
        g.platform.message = screen_message;
        g.platform.show_frame = screen_show;
        release_input(g);
        speed_counter.store(0);
        start_game(g);
    }
    void TearDown() override {
        free_game(g);
        release_input(g);
        // speed_counter is shared by all tests, so ticks left in it would be owed to the next one.
        speed_counter.store(0);
    }
    // Play ticks with only the given key held.
    void ticks(int n, int held = -1) {
        // Keys are let go before and after, so a call neither inherits a key nor leaves one down.
        // Repeated calls with the same key still look like one long hold, because no tick runs in
        // between.
        release_input(g);
        if (held >= 0) g.platform.held.key[held] = 1;
        for (int k = 0; k < n; ++k) play_tick(g);
        release_input(g);
    }
    void open_menu() {
        ticks(1, KEY_P);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(g.pause.paused, 1);
    }
    // Holds a key until the menu takes it; returns the number of ticks that took.
    int until_taken(int held) {
        // A key counts as taken when the cursor, the page, the paused or full-screen flag, the
        // screen or the quit flag differs from this copy. After ten ticks without such a change
        // the answer is -1.
        const PauseMenu before = g.pause;
        for (int n = 1; n <= 10; ++n) {
            ticks(1, held);
            const PauseMenu& m = g.pause;
            if (m.pause_cursor != before.pause_cursor || m.pause_page != before.pause_page ||
                m.paused != before.paused || m.fullscreen != before.fullscreen || g.screen_state != SCREEN_PLAY ||
                g.quit_flag != 0)
                return n;
        }
        return -1;
    }

    GameState g;
    Screen screen;
};

// The main page has four rows, 0 to 3, and the other pages two, so Down from 3 or Up from 0 comes
// out at the other end.
TEST_F(PauseMenuTest, TheHighlightWrapsAtBothEndsOfEveryPage) {
    const struct {
        int page, from, held, to;
    } cases[] = {
        {PAGE_MAIN, 0, KEY_UP, 3},    {PAGE_MAIN, 3, KEY_DOWN, 0},    {PAGE_MAIN, 1, KEY_DOWN, 2},
        {PAGE_MAIN, 2, KEY_UP, 1},    {PAGE_OPTIONS, 0, KEY_UP, 1},   {PAGE_OPTIONS, 1, KEY_DOWN, 0},
        {PAGE_MENU, 1, KEY_DOWN, 0},  {PAGE_QUIT, 0, KEY_UP, 1},
    };
    g.pause.paused = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " from " << c.from);
        g.pause.pause_page = c.page;
        g.pause.pause_cursor = c.from;
        // At 5 the menu takes a held key on the very next tick; the tests set it to skip the wait.
        g.pause.pause_repeat = 5;
        ticks(1, c.held);
        EXPECT_EQ(g.pause.pause_cursor, c.to);
        EXPECT_EQ(g.pause.pause_page, c.page);
    }
}

// The count in pause_repeat goes up by one each pause tick; at 5 a held key is taken and the count
// goes back to 1. From 1 that makes five ticks between steps, while the first opening starts one
// lower and needs six: ticks 6, 11, 16, 21 and 26, with the cursor wrapping to 0 at 21.
TEST_F(PauseMenuTest, AHeldKeyIsTakenEveryFifthTickAndOnTheSixthAtTheVeryFirstOpening) {
    open_menu();
    std::vector<std::pair<int, int>> steps;  // (tick, cursor) at each change
    for (int t = 1; t <= 26; ++t) {
        const int before = g.pause.pause_cursor;
        ticks(1, KEY_DOWN);
        if (g.pause.pause_cursor != before) steps.push_back({t, g.pause.pause_cursor});
    }
    const std::vector<std::pair<int, int>> want = {{6, 1}, {11, 2}, {16, 3}, {21, 0}, {26, 1}};
    EXPECT_EQ(steps, want);
}

TEST_F(PauseMenuTest, ContinueWithPHeldReopensOnTheNextTickAndLaterOpeningsTakeAKeyOnTheFifth) {
    open_menu();
    release_input(g);
    g.platform.held.key[KEY_ENTER] = 1;
    g.platform.held.key[KEY_P] = 1;
    for (int t = 1; t <= 6; ++t) play_tick(g);
    EXPECT_EQ(g.pause.paused, 0);  // "Continue" on the sixth tick
    play_tick(g);                  // a full play tick, whose key step opens the menu again
    EXPECT_EQ(g.pause.paused, 1);
    EXPECT_EQ(g.pause.pause_page, PAGE_MAIN);
    EXPECT_EQ(g.pause.pause_cursor, 0);
    // Five and not six: choosing "Continue" left the count at 1, and opening the menu again does
    // not reset it.
    EXPECT_EQ(until_taken(KEY_DOWN), 5);
}

TEST_F(PauseMenuTest, EnterOnOptionsShowsFullscreenWhichAHeldEnterThenSwitchesBackAndForth) {
    open_menu();
    ASSERT_EQ(until_taken(KEY_DOWN), 6);
    ASSERT_EQ(until_taken(KEY_ENTER), 5);
    EXPECT_EQ(g.pause.pause_page, PAGE_OPTIONS);
    EXPECT_EQ(g.pause.pause_cursor, 0);  // on "Fullscreen"
    // The Enter that opened the page must not also act on the row it lands on.
    EXPECT_TRUE(screen.modes.empty());

    release_input(g);
    g.platform.held.key[KEY_ENTER] = 1;
    // Four ticks pass without effect, the fifth asks for full screen, and five more on the same
    // held key ask for the window again.
    for (int t = 1; t <= 4; ++t) play_tick(g);
    EXPECT_TRUE(screen.modes.empty());
    play_tick(g);
    EXPECT_EQ(screen.modes, std::vector<int>{MODE_FULLSCREEN});
    EXPECT_EQ(g.pause.fullscreen, 1);
    for (int t = 1; t <= 5; ++t) play_tick(g);
    EXPECT_EQ(screen.modes, (std::vector<int>{MODE_FULLSCREEN, MODE_WINDOWED}));
    EXPECT_EQ(g.pause.fullscreen, 0);
    EXPECT_EQ(g.pause.pause_page, PAGE_OPTIONS);
    EXPECT_EQ(g.pause.pause_cursor, 0);
    EXPECT_EQ(g.pause.paused, 1);
    EXPECT_TRUE(screen.messages.empty());
}

// When full screen fails, the window is asked for next. When the window fails from full screen, it
// is asked for once more. If the second request fails too, one message is shown, the game ends
// with status 1, and the flag keeps its old value.
TEST_F(PauseMenuTest, AFailedSwitchFallsBackToTheWindowOrEndsTheGameWithoutShowingAFrame) {
    const struct {
        const char* name;
        int fullscreen;
        bool fail_full, fail_window;
        std::vector<int> modes;
        int flag_after, status, frames;  // status -1: the game goes on
    } cases[] = {
        {"no full screen: back to the window", 0, true, false, {MODE_FULLSCREEN, MODE_WINDOWED}, 0, -1, 1},
        {"no full screen and no window", 0, true, true, {MODE_FULLSCREEN, MODE_WINDOWED}, 0, 1, 0},
        {"no window from full screen", 1, false, true, {MODE_WINDOWED, MODE_WINDOWED}, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new Screen clears the logs but keeps the object's address, so the ctx set in
        // SetUp still points to it.
        screen = Screen{};
        screen.fail_full = c.fail_full;
        screen.fail_window = c.fail_window;
        g.end_status = -1;
        g.pause.paused = 1;
        g.pause.pause_page = PAGE_OPTIONS;
        g.pause.pause_cursor = 0;
        g.pause.pause_repeat = 5;
        g.pause.fullscreen = static_cast<unsigned char>(c.fullscreen);
        release_input(g);
        g.platform.held.key[KEY_ENTER] = 1;
        // One owed tick: the pass runs a single pause tick, the one that takes Enter, and then
        // shows its frame if the game goes on.
        speed_counter.store(1);
        run_frame_pass(g);
        EXPECT_EQ(screen.modes, c.modes);
        EXPECT_EQ(g.pause.fullscreen, c.flag_after);
        EXPECT_EQ(g.end_status, c.status);
        EXPECT_EQ(screen.frames, c.frames);
        EXPECT_EQ(screen.messages.size(), c.status == 1 ? 1u : 0u);
    }
}

TEST_F(PauseMenuTest, GotoMenuLeavesTheRestOfThePassToPlayAndTheMenuPageForTheNextOpening) {
    open_menu();
    ASSERT_EQ(until_taken(KEY_DOWN), 6);
    ASSERT_EQ(until_taken(KEY_DOWN), 5);
    ASSERT_EQ(until_taken(KEY_ENTER), 5);  // "Menu"
    ASSERT_EQ(g.pause.pause_page, PAGE_MENU);

    // "Goto Menu" on the first of three owed ticks: the other two are play ticks.
    g.pause.pause_repeat = 5;
    release_input(g);
    g.platform.held.key[KEY_ENTER] = 1;
    speed_counter.store(3);
    run_frame_pass(g);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    EXPECT_EQ(g.pause.paused, 0);
    // Taking Enter set the count to 1. Had the other two ticks been pause ticks, it would be 3, as
    // in the quit test below.
    EXPECT_EQ(g.pause.pause_repeat, 1);
    EXPECT_EQ(speed_counter.load(), 0);
    EXPECT_EQ(screen.frames, 1);
    EXPECT_FALSE(screen.box_shown);

    start_game(g);
    open_menu();
    // Leaving by "Goto Menu" keeps the page for the next opening, unlike "Continue", after which
    // the main page is shown. The cursor is back on the first row either way.
    EXPECT_EQ(g.pause.pause_page, PAGE_MENU);  // "Goto Menu" and "Back"
    EXPECT_EQ(g.pause.pause_cursor, 0);
}

TEST_F(PauseMenuTest, QuitGameEndsTheLoopAfterOneMoreFrameWithTheBox) {
    open_menu();
    // Three steps down from row 0 reach row 3, which leads to the quit page.
    for (int k = 0; k < 3; ++k) until_taken(KEY_DOWN);
    ASSERT_EQ(g.pause.pause_cursor, 3);
    ASSERT_EQ(until_taken(KEY_ENTER), 5);
    ASSERT_EQ(g.pause.pause_page, PAGE_QUIT);

    g.pause.pause_repeat = 5;
    release_input(g);
    g.platform.held.key[KEY_ENTER] = 1;
    speed_counter.store(3);
    EXPECT_EQ(run_frame_loop(g), 0);
    EXPECT_EQ(g.quit_flag, 1);
    // The count went to 1 when Enter was taken, and two more ticks made it 3. Quitting neither
    // closes the menu nor cuts the pass short: the loop ends only after this pass has shown its
    // frame.
    EXPECT_EQ(g.pause.pause_repeat, 3);  // the owed ticks after it were pause ticks too
    EXPECT_EQ(screen.frames, 1);
    EXPECT_TRUE(screen.box_shown);
}

}  // namespace
