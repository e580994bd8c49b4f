// SPDX-License-Identifier: MIT
// Message boxes during full screen: the box is shown over the window, where the player can see
// and answer it, and full screen comes back after it; the full-screen flag says at every step
// what is on screen, also when a switch fails.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A display that logs every mode asked for and every box, in order; its mode requests fail by
// their number (0 = the first).
struct Display {
    std::vector<std::string> log;
    std::vector<int> failing;
    int requests = 0;
    int shown = MODE_WINDOWED;       // what is on screen; -1: nothing, after a failed switch
    bool box_over_full = false;      // a box was opened while full screen was shown
    const GameState* game = nullptr;
    bool flag_true = true;           // the game's flag agreed with the screen at every box shown over one
};

int display_set_mode(void* ctx, int mode) {
    Display& d = *static_cast<Display*>(ctx);
    const bool fails = std::find(d.failing.begin(), d.failing.end(), d.requests++) != d.failing.end();
    d.log.push_back(std::string(mode == MODE_FULLSCREEN ? "full" : "window") + (fails ? " (fails)" : ""));
    d.shown = fails ? -1 : mode;
    if (fails) return -1;
    return 0;
}

void display_message(void* ctx, const char* text) {
    Display& d = *static_cast<Display*>(ctx);
    d.log.push_back(std::string("box: ") + text);
    if (d.shown == MODE_FULLSCREEN) d.box_over_full = true;
    if (d.shown != -1 && (d.game->pause.fullscreen != 0) != (d.shown == MODE_FULLSCREEN)) d.flag_true = false;
}

class MessageOverFullScreen : public ::testing::Test {
public:
    void SetUp() override {
        Recorder r;
        ASSERT_EQ(start_in(g, r, content_dir()), -1);
        release_input(g);
        start_game(g);
    }
    void TearDown() override { free_game(g); }

    // The display starts showing full screen when full is set, as the game's flag says.
    void use_display(Display& d, bool full) {
        d.shown = full ? MODE_FULLSCREEN : MODE_WINDOWED;
        d.game = &g;
        g.platform.ctx = &d;
        g.platform.set_mode = display_set_mode;
        g.platform.message = display_message;
        g.pause.fullscreen = full ? 1 : 0;
        g.end_status = -1;
    }

    // The fly at the bottom edge of the screen, its death begun: the next step shows "Game Over".
    void die_now() {
        g.ps.player_state = PLAYER_DYING;
        g.ps.spin_angle = 5;
        g.ps.player.y = g.screen_height;
        fall_and_death(g);
    }

    // The fly at the last level's door with its key.
    void win_now() {
        g.progress.current_level = g.level_set.last_level;
        g.progress.key_taken[g.progress.current_level] = 1;
        const std::vector<object>& objects = current_objects(g);
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].type == OBJ_GOAL) {
                interact(g, static_cast<int>(i));
                return;
            }
        FAIL() << "the last level has no door";
    }

    // Does act on a display showing full screen or the window, whose requests fail as listed;
    // the boxes are never shown over full screen, nor with the flag saying otherwise. Returns
    // what the display shows afterwards.
    int through(bool full, const std::vector<int>& failing, void (MessageOverFullScreen::*act)(),
                const std::vector<std::string>& log) {
        Display d;
        d.failing = failing;
        use_display(d, full);
        (this->*act)();
        EXPECT_EQ(d.log, log);
        EXPECT_FALSE(d.box_over_full);
        EXPECT_TRUE(d.flag_true);
        return d.shown;
    }

    GameState g;
};

}  // namespace

TEST_F(MessageOverFullScreen, GameOverIsShownOverTheWindowAndFullScreenComesBackOrTheFlagSaysWindow) {
    const std::string box = "box: Game Over", error = "box: ERROR:\nUnable to set a 640x480 graphics mode";
    const struct {
        const char* name;
        bool full;
        std::vector<int> failing;
        std::vector<std::string> log;
        int flag_after, status;  // status -1: the game goes on
    } cases[] = {
        {"in the window: the box alone", false, {}, {box}, 0, -1},
        {"full screen: window for the box, then full screen", true, {}, {"window", box, "full"}, 1, -1},
        {"full screen not had again: the window stays", true, {1}, {"window", box, "full (fails)", "window"}, 0, -1},
        {"the window not had at the first ask", true, {0}, {"window (fails)", "window", box, "full"}, 1, -1},
        {"no mode at all before the box", true, {0, 1}, {"window (fails)", "window (fails)", error}, 1, 1},
        {"no mode at all after the box", true, {1, 2}, {"window", box, "full (fails)", "window (fails)", error}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int shown = through(c.full, c.failing, &MessageOverFullScreen::die_now, c.log);
        EXPECT_EQ(g.pause.fullscreen, c.flag_after);
        EXPECT_EQ(g.end_status, c.status);
        if (c.status < 0) {
            EXPECT_EQ(g.pause.fullscreen != 0, shown == MODE_FULLSCREEN);
            EXPECT_EQ(g.ps.player_state, PLAYER_NORMAL);  // the respawn went on
        }
    }
}

TEST_F(MessageOverFullScreen, TheWinIsShownOverTheWindowWhichStaysAsTheGameEnds) {
    const std::string box = "box: You just beat the hardest game in the world! \nCongratulations!";
    const struct {
        const char* name;
        bool full;
        std::vector<int> failing;
        std::vector<std::string> log;
        int status;
    } cases[] = {
        {"in the window", false, {}, {box}, 0},
        {"full screen", true, {}, {"window", box}, 0},
        {"no window to show it over", true, {0, 1},
         {"window (fails)", "window (fails)", "box: ERROR:\nUnable to set a 640x480 graphics mode"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        through(c.full, c.failing, &MessageOverFullScreen::win_now, c.log);
        EXPECT_EQ(g.end_status, c.status);
    }
}

TEST_F(MessageOverFullScreen, TheFullScreenSwitchAfterABoxLeavesTheMenuAndPlayAsTheyWere) {
    // The box comes from a death while the pause menu is open on its options page.
    g.pause.paused = 1;
    g.pause.pause_page = PAGE_OPTIONS;
    g.pause.pause_cursor = 1;
    const int level = g.progress.current_level;
    through(true, {}, &MessageOverFullScreen::die_now, {"window", "box: Game Over", "full"});
    EXPECT_EQ(g.pause.paused, 1);
    EXPECT_EQ(g.pause.pause_page, PAGE_OPTIONS);
    EXPECT_EQ(g.pause.pause_cursor, 1);
    EXPECT_EQ(g.progress.current_level, level);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
}
