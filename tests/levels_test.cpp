// SPDX-License-Identifier: MIT
// The level checker refuses levels that break the rules a shipped level keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A small level that keeps every rule: ground, a key and a door, the start above the ground.
std::string level(const std::string& extra, int start_x = 40, int start_y = 380, int key_solid = 0) {
    std::string s = "[MAIN]\nobjects = 20\nplayerx = " + std::to_string(start_x) + "\nplayery = " +
                    std::to_string(start_y) + "\n";
    int n = 0;
    auto add = [&](int type, int x, int y, int w, int h, int solid) {
        s += "[object-" + std::to_string(++n) + "]\ntype = " + std::to_string(type) + "\nx = " + std::to_string(x) +
             "\ny = " + std::to_string(y) + "\nw = " + std::to_string(w) + "\nh = " + std::to_string(h) +
             "\nsolid = " + std::to_string(solid) + "\n";
    };
    for (int x = 0; x < 640; x += 128) add(OBJ_GROUND, x, 448, 64, 32, 1);  // gaps: pits
    add(OBJ_GROUND, 64, 448, 64, 32, 1);
    add(OBJ_KEY, 96, 432, 24, 16, key_solid);
    add(OBJ_GOAL, 96, 400, 32, 48, 0);
    return s + extra;
}

struct Case {
    const char* what;
    std::string text;
    std::string expected;  // a line the checker prints
    int status;
};

// Runs the checker in dir with args; its output, and its exit status in status.
std::string run_levels_tool(const std::string& dir, const std::string& args, int& status) {
    const std::string cmd = "cd '" + dir + "' && '" WINGLESS_BINARY_DIR "/wingless-levels' " + args + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int raw = p != nullptr ? pclose(p) : -1;
    status = raw >= 0 ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string run_checker(const std::string& dir, int& status, const std::string& options = "") {
    return run_levels_tool(dir, options + " Test.kmp", status);
}

TEST(LevelChecker, ReportsEachBrokenRule) {
    const std::string crate_10 = "[object-9]\ntype = 1\nx = 300\ny = 200\nw = 30\nh = 32\nsolid = 1\n";
    const std::string off = "[object-9]\ntype = 1\nx = 620\ny = 200\nw = 32\nh = 32\nsolid = 1\n";
    const std::string key2 = "[object-9]\ntype = 3\nx = 200\ny = 200\nw = 24\nh = 16\n";
    const std::string robot = "[object-9]\ntype = 6\nx = 300\ny = 412\nw = 45\nh = 36\n";
    const std::string sign_in_air = "[object-9]\ntype = 7\nx = 300\ny = 100\nw = 32\nh = 32\n";
    const std::string big = "2147483647", small = "-2147483648";
    const std::string extremes =
        "[MAIN]\nobjects = 4\nplayerx = " + big + "\nplayery = " + small + "\n[object-1]\ntype = 2\nx = " + big +
        "\ny = " + big + "\nw = " + big + "\nh = " + big + "\nsolid = 1\n[object-2]\ntype = 3\nx = " + small +
        "\ny = 2147483600\nw = " + big + "\nh = 16\n[object-3]\ntype = 7\nx = " + big + "\ny = 100\nw = " + big +
        "\nh = 32\n[object-4]\ntype = 6\nx = 2147483640\ny = 400\nw = 45\nh = 36\n";
    const std::vector<Case> cases = {
        {"a kept level is solved", level(""), "  solution: ", 0},
        {"a box unlike its picture", level(crate_10), "object-9 (crate at 300,200): box 30x32, picture 32x32", 1},
        {"an object off screen", level(off), "object-9 (crate at 620,200): off screen", 1},
        {"two keys", level(key2), "  error: 2 keys, one wanted", 1},
        {"a solid key", level("", 40, 380, 1), "object-7 (key at 96,432): solid, so it never acts on the fly", 1},
        {"a start inside the ground", level("", 40, 440), "  error: start inside object-1 (ground at 0,448)", 1},
        {"a start above a pit", level("", 200, 380), "  error: no solid ground below the start", 1},
        {"a robot walking off its floor", level(robot), ": not penned, leaves its floor", 1},
        {"a sign in the air", level(sign_in_air), "not on ground wide enough to read it from both sides", 1},
        // Every edge sum leaves the 32-bit range: found wanting, never overflowed.
        {"boxes at the ends of the 32-bit range", extremes, "  error: start off screen", 1},
    };
    for (const Case& c : cases) {
        const std::string dir = scratch_dir("levels");
        write_file(dir + "/Test.kmp", c.text);
        int status = -1;
        const std::string out = run_checker(dir, status);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << ":\n" << out;
        EXPECT_EQ(status, c.status) << c.what << ":\n" << out;
    }
}

TEST(LevelChecker, ProvesALevelWithoutAWayToTheKeyUnbeatable) {
    // The key hangs high in the air, far above anything the fly can stand or cling on.
    std::string text = level("");
    const std::string key_at = "x = 96\ny = 432\nw = 24";
    text.replace(text.find(key_at), key_at.size(), "x = 300\ny = 100\nw = 24");
    const std::string dir = scratch_dir("levels");
    write_file(dir + "/Test.kmp", text);
    int status = -1;
    const std::string out = run_checker(dir, status);
    EXPECT_NE(out.find("  error: no solution"), std::string::npos) << out;
    EXPECT_EQ(status, 1) << out;
}

TEST(LevelChecker, SearchStopsAtTheStateCap) {
    // The guided search solves the kept level in about 40 states; the breadth-first search, which
    // tries when the guided one finds nothing, would need about 200.
    struct CapCase {
        const char* options;
        const char* expected;
        int status;
    };
    const CapCase cases[] = {
        {"--max-states 100", "  solution: 12 ticks, by the guided search", 0},
        {"--max-states 100 --must-solve", "  solution: 12 ticks, by the guided search", 0},
        {"--max-states 20", "  solution: not found (more than 20 states)", 0},
        {"--max-states 20 --must-solve", "  solution: not found (more than 20 states)", 1},
    };
    const std::string dir = scratch_dir("levels");
    write_file(dir + "/Test.kmp", level(""));
    for (const CapCase& c : cases) {
        int status = -1;
        const std::string out = run_checker(dir, status, c.options);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.options << ":\n" << out;
        EXPECT_EQ(status, c.status) << c.options << ":\n" << out;
    }
}

TEST(LevelChecker, PlaysAScriptWithEveryPressShiftedByTheSlack) {
    // On the kept level the door is a few steps to the right; the jump on the way may come early
    // or late, but a line may not claim less slack than asked.
    struct PlayCase {
        const char* what;
        const char* script;
        const char* expected;
        int status;
    };
    const PlayCase cases[] = {
        {"a walk with a jump", "5*R\nU\n20*R\n", "all pass the door", 0},
        {"a walk the wrong way", "40*L\n", "still playing after 40 ticks", 1},
        {"a press claiming less slack", "5*R\nU # slack 0\n20*R\n", "line 2 claims only 0 tick(s) of slack, 2 wanted", 1},
        {"a press claiming more slack", "5*R\nU # slack 4\n20*R\n", "8 shifts of up to 2 ticks: all pass the door", 0},
    };
    const std::string dir = scratch_dir("levels");
    write_file(dir + "/Test.kmp", level(""));
    for (const PlayCase& c : cases) {
        write_file(dir + "/test.script", c.script);
        int status = -1;
        const std::string out = run_levels_tool(dir, "--play Test.kmp test.script --slack 2", status);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << ":\n" << out;
        EXPECT_EQ(status, c.status) << c.what << ":\n" << out;
    }
}

}  // namespace

namespace {

// Flat ground with a pit a tile wide at x 192 to 256, or a wall two crates high at x 200; the key
// beyond it, the door at the end.
std::string flat_level(bool wall) {
    std::string s = "[MAIN]\nobjects = " + std::string(wall ? "14" : "11") + "\nplayerx = 40\nplayery = 424\n";
    int n = 0;
    auto add = [&](int type, int x, int y, int w, int h, int solid) {
        s += "[object-" + std::to_string(++n) + "]\ntype = " + std::to_string(type) + "\nx = " + std::to_string(x) +
             "\ny = " + std::to_string(y) + "\nw = " + std::to_string(w) + "\nh = " + std::to_string(h) +
             "\nsolid = " + std::to_string(solid) + "\n";
    };
    for (int x = 0; x < 640; x += 64)
        if (wall || x != 192) add(OBJ_GROUND, x, 448, 64, 32, 1);
    if (wall) {
        add(OBJ_CRATE, 200, 416, 32, 32, 1);
        add(OBJ_CRATE, 200, 384, 32, 32, 1);
    }
    add(OBJ_KEY, wall ? 300 : 420, 432, 24, 16, 0);
    add(OBJ_GOAL, 560, 400, 32, 48, 0);
    return s;
}
std::string pit_level() { return flat_level(false); }

// The numbers of a profile row: ticks, jumps, wall jumps, clings, robots, top y, slack.
std::vector<std::string> profile_row(const std::string& out, const std::string& who) {
    const size_t at = out.find("  " + who + " ");
    std::vector<std::string> row;
    if (at == std::string::npos) return row;
    std::istringstream line(out.substr(at + who.size() + 2, out.find('\n', at) - at - who.size() - 2));
    std::string field;
    while (row.size() < 7 && line >> field) row.push_back(field);
    return row;
}

TEST(LevelChecker, ProfilesTheShippedSolutionBesideItsOwnRoute) {
    // Walking right, the jump over the pit leaves the ground on tick 49, 50 or 51: earlier, the fly
    // falls short and clings to the pit's far wall; later, it walks into the pit. Pressed on tick
    // 50 it keeps one tick of slack either way. A jump from the ground rises 36 px.
    struct ProfileCase {
        const char* what;
        const char* level;
        const char* script;
        std::vector<std::string> row;
    };
    const ProfileCase cases[] = {
        {"a jump in the middle of its window", "Pit", "49*R\nU\n149*R\n", {"167", "1", "0", "0", "0", "388", "1"}},
        {"a jump at the window's edge", "Pit", "48*R\nU\n150*R\n", {"167", "1", "0", "0", "0", "388", "0"}},
        // Against the wall: a cling, then UP to jump off it and onto the crates.
        {"a cling, then a jump off the wall", "Wall", "40*R\nUR\n12*R\nUR\n200*R\n",
         {"178", "1", "1", "1", "0", "360", "3"}},
        // UP and the arrow held as the fly meets the wall: it clings and jumps off in one tick.
        {"a jump off the wall in the tick it clings", "Wall", "40*R\n12*UR\n200*R\n",
         {"170", "1", "1", "1", "0", "324", "-"}},
    };
    const std::string dir = scratch_dir("levels");
    write_file(dir + "/Pit.kmp", pit_level());
    write_file(dir + "/Wall.kmp", flat_level(true));
    std::filesystem::create_directory(dir + "/solutions");
    for (const ProfileCase& c : cases) {
        write_file(dir + "/solutions/" + c.level + ".script", c.script);
        int status = -1;
        const std::string out = run_levels_tool(dir, "--profile " + std::string(c.level) + ".kmp", status);
        EXPECT_EQ(status, 0) << c.what << ":\n" << out;
        EXPECT_EQ(profile_row(out, "shipped"), c.row) << c.what << ":\n" << out;
        // The checker's own route passes the door too.
        EXPECT_EQ(profile_row(out, "checker").size(), 7u) << out;
    }
    // Without a shipped solution the checker's route is still measured.
    const std::string bare = scratch_dir("levels");
    write_file(bare + "/Pit.kmp", pit_level());
    int status = -1;
    const std::string out = run_levels_tool(bare, "--profile Pit.kmp", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  shipped   none (solutions/Pit.script)"), std::string::npos) << out;
}

TEST(LevelChecker, DrawsTheLevelWithItsRoute) {
    const std::string dir = copy_content("levels");
    write_file(dir + "/Pit.kmp", pit_level());
    std::filesystem::create_directory(dir + "/solutions");
    write_file(dir + "/solutions/Pit.script", "49*R\nU\n149*R\n");
    int status = -1;
    std::string out = run_levels_tool(dir, "--draw route.png Pit.kmp", status);
    ASSERT_EQ(status, 0) << out;
    Image png;
    ASSERT_TRUE(read_png(dir + "/route.png", png));
    ASSERT_EQ(png.w, 640);
    ASSERT_EQ(png.h, 480);
    // The start's dot covers the fly: white in the middle of a dark rim.
    EXPECT_EQ(png.at(52, 436), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(png.at(50, 434), (std::vector<int>{24, 24, 48}));

    write_file(dir + "/Broken.kmp", "[MAIN]\nobjects = -1\n");
    out = run_levels_tool(dir, "--draw broken.png Broken.kmp", status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Broken.kmp: cannot load"), std::string::npos) << out;
}

// The checker's route for each shipped level: as long as it has always been. The search may get
// faster; the route it finds may not get longer, nor shorter unnoticed.
TEST(LevelChecker, FindsRoutesOfTheSameLengthThroughTheShippedLevels) {
    const long ticks[] = {174, 246, 350, 362, 384, 561, 527, 728};
    std::string files;
    for (int k = 1; k <= 8; ++k) files += " Level" + std::to_string(k) + ".kmp";
    int status = -1;
    const std::string out = run_levels_tool(content_dir(), files, status);
    EXPECT_EQ(status, 0) << out;
    for (int k = 1; k <= 8; ++k) {
        const std::string name = "Level" + std::to_string(k) + ".kmp:";
        const size_t at = out.find(name);
        ASSERT_NE(at, std::string::npos) << out;
        const size_t line = out.find('\n', at) + 1;
        const std::string want = "  solution: " + std::to_string(ticks[k - 1]) + " ticks, by the guided search (";
        EXPECT_EQ(out.compare(line, want.size(), want), 0) << name << "\n" << out;
    }
}

TEST(LevelChecker, TheRouteFoundPlaysBackWhereTheFlyIsPushedByOverlappingCrates) {
    // Crates that overlap each other, on the way to the key and under the fly's start: each tick
    // the search plays meets only the objects near the fly, and the checker plays what it found
    // again on the whole level from the start.
    struct PushCase {
        const char* what;
        std::string extra;
        int start_x = 40;
    };
    const PushCase cases[] = {
        {"two crates, one into the other, where the fly lands",
         "[object-9]\ntype = 1\nx = 24\ny = 416\nw = 32\nh = 32\nsolid = 1\n"
         "[object-10]\ntype = 1\nx = 36\ny = 404\nw = 32\nh = 32\nsolid = 1\n"},
        {"a stack of crates deep in each other on the way",
         "[object-9]\ntype = 1\nx = 124\ny = 416\nw = 32\nh = 32\nsolid = 1\n"
         "[object-10]\ntype = 1\nx = 128\ny = 404\nw = 32\nh = 32\nsolid = 1\n"
         "[object-11]\ntype = 1\nx = 134\ny = 396\nw = 32\nh = 32\nsolid = 1\n", 170},
    };
    for (const PushCase& c : cases) {
        const std::string dir = scratch_dir("levels");
        write_file(dir + "/Test.kmp", level(c.extra, c.start_x));
        int status = -1;
        const std::string out = run_checker(dir, status, "--solution");
        EXPECT_NE(out.find("  solution: "), std::string::npos) << c.what << ":\n" << out;
        EXPECT_EQ(out.find("error"), std::string::npos) << c.what << ":\n" << out;
        EXPECT_EQ(status, 0) << c.what << ":\n" << out;
    }
}

}  // namespace

namespace {

object box(int type, int x, int y) {
    object o;
    new_object(type, x, y, o);
    return o;
}

}  // namespace

// The game gives every list position a robot entry, so the rules let a level hold as many objects
// as the reader takes: a robot at position 95 walks, and nothing counts the objects.
TEST(LevelRules, AgreeWithTheGameOnALevelOfNinetySixObjects) {
    std::vector<object> list;
    for (int x = 0; x < 640; x += 64) list.push_back(box(OBJ_GROUND, x, 448));
    list.push_back(box(OBJ_KEY, 100, 432));
    list.push_back(box(OBJ_GOAL, 580, 400));
    while (list.size() < 95) list.push_back(box(OBJ_PLATFORM, 200, 200));
    list.push_back(box(OBJ_ROBOT, 300, 412));
    ASSERT_EQ(list.size(), 96u);
    list[0].playerx = 20;
    list[0].playery = 400;

    for (const Finding& f : check_layout(list)) EXPECT_EQ(f.text.find("objects"), std::string::npos) << f.text;

    GameState g;
    stage_level(g, list);
    const int x0 = current_objects(g)[95].x;
    for (int t = 0; t < 10; ++t) play_tick(g);
    EXPECT_NE(current_objects(g)[95].x, x0);
}
