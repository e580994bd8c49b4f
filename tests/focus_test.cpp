// SPDX-License-Identifier: MIT
// The window losing the focus: in play the game stops at once under the open pause menu, and
// nothing moves until the player is back; on the title and help screens nothing changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A window the player leaves and comes back to, as the library reports it.
struct Window {
    int away = 0;
    int went = 0;  // left since the game last asked
};

int window_focus_lost(void* ctx) {
    Window& w = *static_cast<Window*>(ctx);
    const int lost = w.went | w.away;
    w.went = 0;
    return lost;
}

// What must stand still while the player is away.
struct Still {
    int screen, fly_x, fly_y, velocity, state, spin, sign_open;
    std::string sign_text;
    int page, cursor, repeat;
    std::vector<int> objects;  // x and y of every object of the level
    bool operator==(const Still& o) const {
        return screen == o.screen && fly_x == o.fly_x && fly_y == o.fly_y && velocity == o.velocity &&
               state == o.state && spin == o.spin && sign_open == o.sign_open && sign_text == o.sign_text &&
               page == o.page && cursor == o.cursor && repeat == o.repeat && objects == o.objects;
    }
};

Still still_of(const GameState& g) {
    Still s{g.screen_state, g.ps.player.x, g.ps.player.y, g.ps.velocity, g.ps.player_state, g.ps.spin_angle,
            g.sign.sign_open, g.sign.sign_text, g.pause.pause_page, g.pause.pause_cursor, g.pause.pause_repeat, {}};
    for (const object& o : current_objects(g)) {
        s.objects.push_back(o.x);
        s.objects.push_back(o.y);
    }
    return s;
}

// A game whose window comes and goes.
struct Played {
    Recorder r;
    GameState g;
    Window window;
    Played() {
        EXPECT_EQ(start_in(g, r, content_dir()), -1);
        g.platform.draw_frames = 0;
        g.platform.ctx = &window;
        g.platform.focus_lost = window_focus_lost;
        speed_counter = 0;
    }
    ~Played() {
        speed_counter = 0;
        free_game(g);
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) {
            speed_counter = 1;
            run_frame_pass(g);
        }
    }
    // A game on the level with robots pacing their pens, a little way in.
    void play_among_robots() {
        start_game(g);
        g.progress.current_level = 4;
        g.ps.player.x = current_objects(g)[0].playerx;
        g.ps.player.y = current_objects(g)[0].playery;
        ticks(20);
    }
};

}  // namespace

TEST(FocusLoss, WhatEachStateDoesWhileAwayAndOnReturn) {
    const struct {
        const char* what;
        std::function<void(GameState&)> set_up;
        int paused_on_return;
        bool closes_sign = false;  // the menu never shares the screen with a sign box
    } cases[] = {
        {"the title", [](GameState& g) { g.screen_state = SCREEN_TITLE; }, 0},
        {"the help screen", [](GameState& g) { g.screen_state = SCREEN_HELP; }, 0},
        {"play", [](GameState&) {}, 1},
        {"a sign being read",
         [](GameState& g) {
             g.sign.sign_open = 1;
             g.sign.sign_text = sign_texts[1];
         },
         1, true},
        {"the fly dying in its spin",
         [](GameState& g) {
             g.ps.player_state = PLAYER_DYING;
             g.ps.spin_angle = 25;
             g.ps.velocity = 6;
         },
         1},
        {"the pause menu open on its options page",
         [](GameState& g) {
             g.pause.paused = 1;
             g.pause.pause_page = PAGE_OPTIONS;
             g.pause.pause_cursor = 1;
             g.pause.pause_repeat = 2;
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = std::make_unique<Played>();
        GameState& g = game->g;
        game->play_among_robots();
        c.set_up(g);
        const bool in_play = g.screen_state == SCREEN_PLAY;

        game->window.away = game->window.went = 1;
        Still before = still_of(g);
        if (c.closes_sign) {
            before.sign_open = 0;
            before.sign_text.clear();
        }
        game->ticks(1);
        EXPECT_EQ(g.pause.paused, c.paused_on_return) << "at once";
        EXPECT_EQ(g.sign.sign_open, before.sign_open) << "at once";
        game->ticks(30);
        if (in_play) {
            EXPECT_TRUE(still_of(g) == before) << "nothing moves while away";
        }
        EXPECT_EQ(g.screen_state, before.screen);

        game->window.away = 0;
        game->ticks(1);
        EXPECT_EQ(g.pause.paused, c.paused_on_return) << "the menu is open on return";
        if (in_play) {
            EXPECT_EQ(g.pause.pause_repeat, before.repeat + 1) << "and its ticks run again";
        }
        EXPECT_EQ(g.sign.sign_open, before.sign_open);
        EXPECT_EQ(g.sign.sign_text, before.sign_text);
    }
}

TEST(FocusLoss, ALeaveAndReturnBetweenTwoTicksStillPauses) {
    auto game = std::make_unique<Played>();
    game->play_among_robots();
    game->window.went = 1;  // gone and back before the game asked
    game->ticks(1);
    EXPECT_EQ(game->g.pause.paused, 1);
}

TEST(FocusLoss, ALeaveOnTheTitleDoesNotPauseTheGameStartedAfter) {
    auto game = std::make_unique<Played>();
    game->window.went = 1;
    game->ticks(1);
    game->play_among_robots();
    EXPECT_EQ(game->g.pause.paused, 0);
}
