// SPDX-License-Identifier: MIT
// The level file reader: the worked example, the format's edge cases and value clamping.
#include <gtest/gtest.h>

#include <allegro.h>

#include <climits>
#include <filesystem>

#include "support.h"

namespace {

// The directory is made once, on the first call, because dir is static; later calls only write
// another file into it. Callers that reuse a name, as load does with level.kmp, count on the new
// text replacing the old.
std::string scratch_level(const std::string& name, const std::string& text) {
    static const std::string dir = scratch_dir("map");
    const std::string path = dir + "/" + name;
    write_file(path, text);
    return path;
}

// The outcome of one load, with a copy of the object list that stays valid after the MAP that
// filled it is gone.
struct Loaded {
    int result;
    std::vector<object> objects;
};

// Each call starts from a new, empty MAP. Since load_map appends, this is what makes
// objects.size() the number read from this text alone. The library has to be set up before
// load_map runs.
Loaded load(const std::string& text) {
    headless_library();
    MAP map;
    const std::string path = scratch_level("level.kmp", text);
    const int result = load_map(map, path.c_str());
    return {result, map.object_list};
}

}  // namespace

TEST(LoadMap, WorkedExampleReadsThreeObjectsInOrder) {
    const Loaded l = load(
        "[MAIN]\nobjects = 3\nplayerx = 50\nplayery = 380\n"
        "[object-1]\ntype = 2\nx = 0\ny = 440\nw = 640\nh = 40\nsolid = 1\n"
        "[object-2]\ntype = 3\nx = 300\ny = 400\nw = 20\nh = 20\n"
        "[object-3]\ntype = 7\nx = 100\ny = 400\nw = 30\nh = 40\ntext = 1\n");
    ASSERT_EQ(l.result, LOAD_OK);
    // The player's start comes from [MAIN] and is copied into every object, so 50 and 380 stand in
    // all three rows. The zeros under solid and text are keys the sections leave out.
    const int expected[3][9] = {
        // x, y, w, h, type, playerx, playery, solid, text
        {0, 440, 640, 40, 2, 50, 380, 1, 0},
        {300, 400, 20, 20, 3, 50, 380, 0, 0},
        {100, 400, 30, 40, 7, 50, 380, 0, 1},
    };
    ASSERT_EQ(l.objects.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const object& o = l.objects[static_cast<size_t>(i)];
        const int got[9] = {o.x, o.y, o.w, o.h, o.type, o.playerx, o.playery, o.solid, o.text};
        for (int f = 0; f < 9; ++f) EXPECT_EQ(got[f], expected[i][f]) << "object " << i << " field " << f;
        // Reading a level sets no sprite; the pointer stays null.
        EXPECT_EQ(o.sprite, nullptr);
    }
}

// One level text with the result code and the list length it must give; name labels a failure.
struct CountCase {
    const char* name;
    const char* text;
    int result;
    size_t count;
};

// Sections are read from object-1 up to one past the declared count, and the first one missing,
// without a type or with type -1 ends the list early. So a count of 2 can give 3 objects, a count
// of 1 gives 2 even if three sections exist, and 0 still gives 1. A negative, empty or absent
// count is an error. The huge count does not fit an int, yet it must not turn into a bad one: the
// missing object-2 ends that list.
TEST(LoadMap, HowManyObjectsAreRead) {
    const CountCase cases[] = {
        {"zero declared, one section", "[MAIN]\nobjects = 0\n[object-1]\ntype = 1\n", LOAD_OK, 1},
        {"one section beyond the count is read",
         "[MAIN]\nobjects = 2\n[object-1]\ntype=1\n[object-2]\ntype=1\n[object-3]\ntype=1\n", LOAD_OK, 3},
        {"two beyond the count are not",
         "[MAIN]\nobjects = 1\n[object-1]\ntype=1\n[object-2]\ntype=1\n[object-3]\ntype=1\n", LOAD_OK, 2},
        {"a gap ends the list", "[MAIN]\nobjects = 5\n[object-1]\ntype=1\n[object-2]\ntype=1\n[object-4]\ntype=1\n",
         LOAD_OK, 2},
        {"type -1 ends the list", "[MAIN]\nobjects = 3\n[object-1]\ntype=1\n[object-2]\ntype=-1\n[object-3]\ntype=1\n",
         LOAD_OK, 1},
        {"a section without type ends the list", "[MAIN]\nobjects = 3\n[object-1]\nx=1\n[object-2]\ntype=1\n", LOAD_OK, 0},
        {"negative count", "[MAIN]\nobjects = -1\n[object-1]\ntype=1\n", LOAD_BAD_COUNT, 0},
        {"no count", "[MAIN]\nplayerx = 3\n[object-1]\ntype=1\n", LOAD_BAD_COUNT, 0},
        {"empty count", "[MAIN]\nobjects =\n[object-1]\ntype=1\n", LOAD_BAD_COUNT, 0},
        {"no MAIN section", "[object-1]\ntype=1\n", LOAD_BAD_COUNT, 0},
        {"names match without regard to case", "[main]\nOBJECTS = 1\n[OBJECT-1]\nTYPE = 4\n", LOAD_OK, 1},
        {"a huge count with one section", "[MAIN]\nobjects = 99999999999\n[object-1]\ntype=1\n", LOAD_OK, 1},
    };
    for (const CountCase& c : cases) {
        const Loaded l = load(c.text);
        EXPECT_EQ(l.result, c.result) << c.name;
        EXPECT_EQ(l.objects.size(), c.count) << c.name;
    }
}

// The object sits after the padding, so the whole file has to be read to find it.
TEST(LoadMap, ALevelOfNewlinesAtTheSizeLimitIsReadWhole) {
    const std::string head = "[MAIN]\nobjects = 1\n";
    const std::string tail = "[object-1]\ntype = 2\nx = 7\n";
    // Head and tail take 19 and 26 bytes, so the file is exactly max_level_file_bytes long, with
    // 45 bytes fewer than that of newlines. A reader that stopped short of the limit would lose
    // part of the object section, which is the last 26 bytes.
    const size_t padding = static_cast<size_t>(max_level_file_bytes) - head.size() - tail.size();
    const Loaded l = load(head + std::string(padding, '\n') + tail);
    ASSERT_EQ(l.result, LOAD_OK);
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0].type, 2);
    EXPECT_EQ(l.objects[0].x, 7);
}

// The object put in beforehand tells an untouched list from one that was cleared.
TEST(LoadMap, MissingFileChangesNothing) {
    headless_library();
    MAP map;
    map.object_list.push_back(object{});
    EXPECT_EQ(load_map(map, "no-such-level.kmp"), LOAD_NO_FILE);
    EXPECT_EQ(map.object_list.size(), 1u);
}

// The file has a good object-1 behind its bad count, so a reader that added objects before
// refusing the count would leave two in the list.
TEST(LoadMap, FailedLoadKeepsWhatTheListHeld) {
    headless_library();
    MAP map;
    map.object_list.push_back(object{});
    const std::string path = scratch_level("bad.kmp", "[MAIN]\nobjects = -5\n[object-1]\ntype=1\n");
    EXPECT_EQ(load_map(map, path.c_str()), LOAD_BAD_COUNT);
    EXPECT_EQ(map.object_list.size(), 1u);
}

// load_map never empties the list: the second level's objects follow the first's. A caller that
// wants one level alone has to clear the list before loading.
TEST(LoadMap, SecondLoadAppends) {
    headless_library();
    MAP map;
    const std::string a = scratch_level("a.kmp", "[MAIN]\nobjects=1\n[object-1]\ntype=1\nx=10\n");
    const std::string b = scratch_level("b.kmp", "[MAIN]\nobjects=1\n[object-1]\ntype=2\nx=20\n");
    ASSERT_EQ(load_map(map, a.c_str()), LOAD_OK);
    ASSERT_EQ(load_map(map, b.c_str()), LOAD_OK);
    ASSERT_EQ(map.object_list.size(), 2u);
    EXPECT_EQ(map.object_list[0].x, 10);
    EXPECT_EQ(map.object_list[1].x, 20);
    EXPECT_EQ(map.object_list[1].type, 2);
}

// Position, size and player start fall back to -1, solid and text to 0. Type is the one key given
// here, since an object without it would not be read at all.
TEST(LoadMap, MissingKeysTakeTheirDefaults) {
    const Loaded l = load("[MAIN]\nobjects = 1\n[object-1]\ntype = 9\n");
    ASSERT_EQ(l.objects.size(), 1u);
    const object& o = l.objects[0];
    EXPECT_EQ(o.type, 9);
    EXPECT_EQ(o.x, -1);
    EXPECT_EQ(o.y, -1);
    EXPECT_EQ(o.w, -1);
    EXPECT_EQ(o.h, -1);
    EXPECT_EQ(o.playerx, -1);
    EXPECT_EQ(o.playery, -1);
    EXPECT_EQ(o.solid, 0);
    EXPECT_EQ(o.text, 0);
}

// Both levels carry a [game] speed of their own, 1 and 2, so a reader that left its file as the
// current configuration would show up as one of these instead of 7.
TEST(LoadMap, LeavesTheConfigurationAsItFoundIt) {
    headless_library();
    const std::string mine = scratch_level("mine.cfg", "[game]\nspeed = 7\n");
    set_config_file(mine.c_str());
    MAP map;
    const std::string bad = scratch_level("bad2.kmp", "[MAIN]\n[game]\nspeed = 1\n");
    const std::string good = scratch_level("good.kmp", "[MAIN]\nobjects=0\n[game]\nspeed = 2\n");
    // The refused load is checked first, as leaving early must put the configuration back too.
    EXPECT_EQ(load_map(map, bad.c_str()), LOAD_BAD_COUNT);
    EXPECT_EQ(get_config_int("game", "speed", 0), 7);
    EXPECT_EQ(load_map(map, good.c_str()), LOAD_OK);
    EXPECT_EQ(get_config_int("game", "speed", 0), 7);
}

struct ValueCase {
    const char* text;
    int value;
};

// A leading 0x means hexadecimal and a leading 0 octal, so "0X1f" is 31 and "010" is 8. Reading
// stops at the first character that does not fit, and text without a number gives 0. "2147483647"
// is the last value to fit; one more is held at INT_MAX instead of wrapping to a negative.
TEST(LevelValues, ReadWithAutomaticBaseAndClamping) {
    const ValueCase cases[] = {
        {"42", 42},
        {"  17", 17},
        {"-8", -8},
        {"+9", 9},
        {"0x40", 64},
        {"0X1f", 31},
        {"010", 8},
        {"-0x10", -16},
        {"12abc", 12},
        {"2 ;comment", 2},
        {"09", 0},  // octal stops at the 9
        {"abc", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"5000000000", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"0xFFFFFFFFFF", INT_MAX},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(parse_level_int(c.text), c.value) << c.text;
}

// The same clamping, seen through load_map. Cut down to 32 bits, y = 3000000000 would become
// -1294967296; it must be INT_MAX. Zero and negative sizes pass unchanged: the reader does not
// refuse them.
TEST(LevelValues, FileValuesAreClamped) {
    const Loaded l = load("[MAIN]\nobjects = 0\nplayerx = 5000000000\nplayery = -5000000000\n"
                          "[object-1]\ntype = 1\nx = 0x7fffffff\ny = 3000000000\nw = 0\nh = -4\n");
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0].playerx, INT_MAX);
    EXPECT_EQ(l.objects[0].playery, INT_MIN);
    EXPECT_EQ(l.objects[0].x, INT_MAX);
    EXPECT_EQ(l.objects[0].y, INT_MAX);
    EXPECT_EQ(l.objects[0].w, 0);
    EXPECT_EQ(l.objects[0].h, -4);
}
