// SPDX-License-Identifier: MIT
// The soak: one simulated hour (108,000 ticks) of random play on each shipped level, and on a
// level whose robots walk off the world and fall for the whole hour. Run under the sanitizers
// this is the "no finding in an hour of play" check. WINGLESS_SOAK_TICKS sets another length.
#include <gtest/gtest.h>

#include <allegro.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "level_play.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

int soak_ticks() {
    const char* t = std::getenv("WINGLESS_SOAK_TICKS");
    return t != nullptr ? std::atoi(t) : 108000;
}

struct SoakResult {
    int ticks = 0;
    int deaths = 0;
    int wins = 0;
    int returns_to_title = 0;
    int robots = 0;
    int robots_fallen = 0;          // below the screen at the end
    int highest_robot_y = INT_MAX;  // the smallest y of any robot at the end
    double seconds = 0;
};

// A player who holds a few keys at a time for a while, now and then pauses the game and works
// its menu, or leaves with ESC and clicks Play again. The pictures are loaded when they have
// been built, and a frame is drawn now and then.
SoakResult soak(const std::string& level, unsigned seed) {
    GameState g;
    Recorder r;
    record_platform(g, r);
    {
        ScopedDir in(content_dir());
        if (fs::exists("datafile.dat") && load_sprite_set(g) == 0)
            g.back_buffer = create_bitmap(g.screen_width, g.screen_height);
    }
    EXPECT_EQ(load_map(g.level_set.levels[0], level.c_str()), LOAD_OK);
    prepare_play(g, 1);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);

    std::mt19937 rng(seed);
    // The levels run from left to right: the player leans that way.
    const unsigned moves[] = {0,         HOLD_LEFT, HOLD_RIGHT, HOLD_RIGHT, HOLD_UP,
                              HOLD_LEFT | HOLD_UP, HOLD_RIGHT | HOLD_UP, HOLD_RIGHT | HOLD_UP,
                              HOLD_DOWN, HOLD_X, HOLD_LEFT | HOLD_DOWN, HOLD_RIGHT | HOLD_X};
    const unsigned rare[] = {HOLD_P, HOLD_ESC, HOLD_UP, HOLD_DOWN, HOLD_ENTER};
    SoakResult res;
    const auto start = std::chrono::steady_clock::now();
    unsigned held = 0;
    int hold_for = 0;
    const int ticks = soak_ticks();
    for (int t = 0; t < ticks; ++t) {
        if (hold_for-- <= 0) {
            held = rng() % 200 == 0 ? rare[rng() % 5] : moves[rng() % 12];
            hold_for = g.pause.paused ? 6 : static_cast<int>(rng() % 30);
        }
        hold_keys(g, held);
        play_tick(g);
        ++res.ticks;
        if (g.end_status >= 0) {  // won: the game would end; play on from a new start
            ++res.wins;
            g.end_status = -1;
            g.progress.key_taken[0] = 0;
            start_game(g);
        }
        if (g.quit_flag != 0) g.quit_flag = 0;  // quit from the menu: the player starts again
        if (g.screen_state != SCREEN_PLAY) {
            ++res.returns_to_title;
            start_game(g);
        }
        if (g.back_buffer != nullptr && t % 300 == 0) draw_play_frame(g);
    }
    res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& m : r.messages)
        if (m == "Game Over") ++res.deaths;
    for (const object& o : current_objects(g)) {
        if (o.type != OBJ_ROBOT) continue;
        ++res.robots;
        if (o.y > g.screen_height) ++res.robots_fallen;
        if (o.y < res.highest_robot_y) res.highest_robot_y = o.y;
    }
    release_input(g);
    if (g.back_buffer != nullptr) destroy_bitmap(g.back_buffer);
    g.back_buffer = nullptr;
    release_sprite_set(g.sprites);
    return res;
}

void report(const std::string& name, const SoakResult& s) {
    std::printf("soak %s: %d ticks (%.1f simulated minutes) in %.1f s, %d deaths, %d wins, "
                "%d returns to the title, %d of %d robots fallen off the world\n",
                name.c_str(), s.ticks, s.ticks / 30.0 / 60.0, s.seconds, s.deaths, s.wins, s.returns_to_title,
                s.robots_fallen, s.robots);
}

class Soak : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(Soak, AnHourOfRandomPlayOnAShippedLevel) {
    headless_library();
    const std::string level = content_dir() + "/Level" + std::to_string(GetParam()) + ".kmp";
    ASSERT_TRUE(fs::exists(level)) << level;
    const SoakResult s = soak(level, static_cast<unsigned>(GetParam()));
    report("Level" + std::to_string(GetParam()), s);
    EXPECT_EQ(s.ticks, soak_ticks());
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, Soak, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

TEST(SoakRobots, RobotsThatFallOffTheWorldFallForAnHourWithoutWrapping) {
    headless_library();
    // Two robots on a short ledge walk off it at once; a third starts in the air beside the
    // screen; a solid robot meets itself every tick.
    const std::string path = scratch_dir("soak") + "/robots.kmp";
    write_file(path,
               "[MAIN]\nobjects = 5\nplayerx = 300\nplayery = 380\n"
               "[object-1]\ntype = 2\nx = 0\ny = 440\nw = 640\nh = 40\nsolid = 1\n"
               "[object-2]\ntype = 6\nx = 600\ny = 380\nw = 45\nh = 36\n"
               "[object-3]\ntype = 6\nx = 20\ny = 380\nw = 45\nh = 36\n"
               "[object-4]\ntype = 6\nx = -500\ny = -100000\nw = 45\nh = 36\n"
               "[object-5]\ntype = 6\nx = 300\ny = 0\nw = 30\nh = 40\nsolid = 1\n");
    const SoakResult s = soak(path, 99);
    report("robots", s);
    EXPECT_EQ(s.ticks, soak_ticks());
    // Every robot is far below the screen, none has wrapped round to the top of the range.
    EXPECT_GT(s.highest_robot_y, 480);
}
