// SPDX-License-Identifier: MIT
// Play rules best shown by setting the state directly: the ones no ordinary level reaches.
#include <allegro.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support.h"

namespace {

// A solid strip across the bottom, its top edge at y 448 and its bottom at 480. It takes the name
// object-1, so sections added after it are numbered from 2.
const char* const ground = "[object-1]\ntype = 2\nx = 0\ny = 448\nw = 640\nh = 32\nsolid = 1\n";

// The object count is written as given, not counted from the sections, so the caller keeps the two
// in step.
std::string level(int objects, int start_x, int start_y, const std::string& sections) {
    return "[MAIN]\nobjects = " + std::to_string(objects) + "\nplayerx = " + std::to_string(start_x) +
           "\nplayery = " + std::to_string(start_y) + "\n" + sections;
}

// Numbers are long long so that a test can write values an int cannot hold; they go into the text
// digit for digit.
std::string section(int n, int type, long long x, long long y, long long w, long long h, int solid) {
    return "[object-" + std::to_string(n) + "]\ntype = " + std::to_string(type) + "\nx = " + std::to_string(x) +
           "\ny = " + std::to_string(y) + "\nw = " + std::to_string(w) + "\nh = " + std::to_string(h) +
           "\nsolid = " + std::to_string(solid) + "\n";
}

// Fixture for rules that need an unusual state. A test calls start with its own level, overwrites
// fields of g, then steps with play_tick and compares. GoogleTest builds a new fixture for each
// test, so g and r do not carry over from one to the next.
class PlayRules : public ::testing::Test {
protected:
    // Starts a game whose level `file` (e.g. "Level1.kmp") holds `text`.
    void start(const std::string& file, const std::string& text) {
        // The directory is named after the running test, so tests do not overwrite each other's
        // level files.
        const std::string dir = copy_content(std::string("play-") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Written after the copy and before the game loads, so that the test's level takes the
        // place of a copied one of the same name.
        write_file(dir + "/" + file, text);
        ASSERT_EQ(start_in(g, r, dir), -1);
        release_input(g);
        start_game(g);
    }
    void TearDown() override {
        free_game(g);
        release_input(g);
    }
    // Counts from zero while the level file counts from one: object-3 is obj(2).
    object& obj(int i) { return current_objects(g)[static_cast<size_t>(i)]; }

    GameState g;
    Recorder r;
};

TEST_F(PlayRules, ARobotKillsAFlyClingingToAWallMetEarlierInThePass) {
    // The wall comes before the robot in the list, and the arrow towards the wall is held.
    start("Level1.kmp", level(3, 175, 400, std::string(ground) + section(2, OBJ_CRATE, 200, 200, 32, 248, 1) +
                                                section(3, OBJ_ROBOT, 140, 390, 45, 36, 0)));
    // The crate's left side at x 200 lies to the right of the start at 175, hence the right arrow.
    // The robot covers x 140 to 185 and y 390 to 426, so it already overlaps the start point (175,
    // 400).
    g.ps.player_state = PLAYER_WALLGRAB;
    g.ps.airborne = 1;
    g.platform.held.key[KEY_RIGHT] = 1;
    play_tick(g);
    EXPECT_EQ(g.ps.player_state, PLAYER_DYING);
    EXPECT_EQ(g.ps.velocity, 15);
    EXPECT_EQ(g.ps.spin_angle, 5);
}

TEST_F(PlayRules, EveryDeathStartsWithTheLaunch) {
    // Nothing under the start: the fly falls off the bottom again after each respawn.
    start("Level1.kmp", level(1, 300, 100, section(1, OBJ_CRATE, 0, 0, 10, 10, 1)));
    int deaths = 0;
    // The limit of 400 ticks ends the loop if deaths stop coming; the count below then fails.
    for (int t = 0; t < 400 && deaths < 3; ++t) {
        const int before = g.ps.player_state;
        play_tick(g);
        // Looks for the change into dying, not the state itself, so a death that lasts many ticks
        // counts once.
        if (before != PLAYER_DYING && g.ps.player_state == PLAYER_DYING) {
            ++deaths;
            EXPECT_EQ(g.ps.velocity, 15) << "death " << deaths;
            EXPECT_EQ(g.ps.spin_angle, 5) << "death " << deaths;
        }
    }
    EXPECT_EQ(deaths, 3);
    // The loop stops as the third death begins, so two messages are expected for the two deaths
    // already over.
    EXPECT_EQ(r.messages.size(), 2u);
}

TEST_F(PlayRules, AFlyThatPassesTheDoorWhileDyingStartsItsNextDeathWithTheLaunch) {
    start("Level1.kmp", level(3, 100, 300, std::string(ground) + section(2, OBJ_KEY, 20, 432, 24, 16, 0) +
                                                section(3, OBJ_GOAL, 300, 400, 32, 48, 0)));
    // With the key marked as taken the door is open, and the position set below lies inside it (x
    // 300 to 332, y 400 to 448).
    g.progress.key_taken[0] = 1;
    g.ps.player_state = PLAYER_DYING;
    g.ps.spin_angle = 40;
    g.ps.player.x = 300;
    g.ps.player.y = 410;
    play_tick(g);
    ASSERT_EQ(g.progress.current_level, 1);
    EXPECT_EQ(g.ps.player_state, PLAYER_NORMAL);
    EXPECT_EQ(g.ps.spin_angle, 0);

    // At the screen height the fly counts as fallen off the bottom, which starts a new death.
    g.ps.player.y = g.screen_height;
    play_tick(g);
    EXPECT_EQ(g.ps.player_state, PLAYER_DYING);
    EXPECT_EQ(g.ps.velocity, 15);
    // One step of 5 from zero: the 40 of the death cut short by the door has not carried over.
    EXPECT_EQ(g.ps.spin_angle, 5);
}

TEST_F(PlayRules, ARobotPastPosition90WalksAndFalls) {
    std::string sections = ground;
    // 94 crates that are not solid, stacked in a far corner, push the robot to index 95 without
    // getting in its way.
    for (int n = 2; n <= 95; ++n) sections += section(n, OBJ_CRATE, 600, 0, 8, 8, 0);
    sections += section(96, OBJ_ROBOT, 100, 100, 45, 36, 0);
    start("Level1.kmp", level(96, 300, 424, sections));
    ASSERT_EQ(g.level_set.object_count[0], 96);
    // Robot state is indexed by the object's position in the level, so the list must reach index
    // 95.
    ASSERT_GE(g.robots.entry.size(), 96u);
    for (int t = 0; t < 4; ++t) play_tick(g);
    // Four ticks at 3 pixels each: 100 + 12.
    EXPECT_EQ(obj(95).x, 112);
    EXPECT_EQ(obj(95).y, 102);  // 0, 0, 1, 1 ... from rest
    EXPECT_EQ(g.robots.entry[95].anim_counter, 4);
}

TEST_F(PlayRules, PositionsStayInRangeWhateverTheLevelHolds) {
    const long long big = 99999999999LL;  // read as the end of the range
    std::string sections = ground;
    sections += section(2, OBJ_CRATE, -big, -big, big, big, 1);
    // Starts 50 and 40 short of the largest int. At 3 pixels a tick, 50 ticks would carry it 150
    // to the right, well past the end.
    sections += section(3, OBJ_ROBOT, INT_MAX - 50, INT_MAX - 40, big, big, 0);
    sections += section(4, OBJ_ROBOT, 200, INT_MAX - 10, 45, 36, 0);
    sections += section(5, OBJ_KEY, big, big, big, big, 0);
    start("Level1.kmp", level(5, 300, 424, sections));
    // One below the largest int, so an unchecked second increase would overflow.
    g.robots.entry[2].fall_speed = INT_MAX - 1;  // the robot of object-3
    for (int t = 0; t < 50; ++t) {
        // Right on odd ticks and up on each third: six ticks go through all four combinations of
        // the two keys.
        g.platform.held.key[KEY_RIGHT] = t % 2;
        g.platform.held.key[KEY_UP] = t % 3 == 0;
        play_tick(g);
    }
    // Falling and walking robots stop at the end of the range; the fall speed too.
    EXPECT_EQ(obj(2).x, INT_MAX);
    EXPECT_EQ(obj(2).y, INT_MAX);
    EXPECT_EQ(obj(3).y, INT_MAX);
    EXPECT_EQ(g.robots.entry[2].fall_speed, INT_MAX);
    EXPECT_GE(g.ps.player.x, 0);
    EXPECT_LE(g.ps.player.x, 640);
    EXPECT_GE(g.ps.player.y, 0);
    EXPECT_LE(g.ps.player.y, 480);
}

TEST_F(PlayRules, ADyingFlySpinsInPlaceWhilePaused) {
    start("Level1.kmp", level(1, 300, 200, ground));
    g.ps.player_state = PLAYER_DYING;
    g.ps.spin_angle = 40;
    g.ps.velocity = 3;
    g.pause.paused = 1;
    for (int t = 0; t < 3; ++t) play_tick(g);
    EXPECT_EQ(g.ps.player.y, 200);
    EXPECT_EQ(g.ps.velocity, 3);
    // Three ticks at 5 each, 40 + 15, while height and velocity stand still.
    EXPECT_EQ(g.ps.spin_angle, 55);
}

TEST_F(PlayRules, WinningEndsTheTickAtOnce) {
    // The last level: the key and the door at the start, and a robot that would walk.
    start("Level8.kmp", level(4, 106, 424, std::string(ground) + section(2, OBJ_KEY, 130, 424, 24, 24, 0) +
                                                section(3, OBJ_GOAL, 130, 400, 32, 48, 0) +
                                                section(4, OBJ_ROBOT, 400, 412, 45, 36, 0)));
    // Levels count from zero, so 7 is Level8.kmp. start_game put the fly at the first level's
    // start, so its position is set by hand below.
    g.progress.current_level = 7;
    g.ps.player.x = 106;
    g.ps.player.y = 424;
    g.platform.held.key[KEY_RIGHT] = 1;
    play_tick(g);
    EXPECT_EQ(g.end_status, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "You just beat the hardest game in the world! \nCongratulations!");
    EXPECT_EQ(obj(3).x, 400);  // the robot step did not run
    EXPECT_EQ(g.ps.player.x, 106);  // nor did the walk
}

}  // namespace
