// SPDX-License-Identifier: MIT
// Hostile level files: each one is either refused with a failure result (and start-up names the
// level in its message) or loads and then plays without harm, the player always able to leave
// with ESC.
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "level_play.h"
#include "support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A slab across the full width with its top at y 440. It takes the name object-1, so texts that
// append it number their further objects from 2. It ends in a line break, so another section or
// line can follow directly.
const char* const ground = "[object-1]\ntype = 2\nx = 0\ny = 440\nw = 640\nh = 40\nsolid = 1\n";

// The count is passed as text, so a row can declare numbers no int holds, such as 4294967296. The
// default start of 40,380 lies above the top of the ground slab at y 440.
std::string main_section(const std::string& objects, int px = 40, int py = 380) {
    return "[MAIN]\nobjects = " + objects + "\nplayerx = " + std::to_string(px) +
           "\nplayery = " + std::to_string(py) + "\n";
}

// Declares n objects and writes exactly n sections, so only the number itself can be the reason
// for a refusal. Positions wrap to stay on the screen: object 100 gets x = 700 % 640 = 60 and y =
// 100 + 100 = 200.
std::string many_objects(int n, int type) {
    std::string s = main_section(std::to_string(n));
    for (int i = 1; i <= n; ++i)
        s += "[object-" + std::to_string(i) + "]\ntype = " + std::to_string(type) + "\nx = " +
             std::to_string(i * 7 % 640) + "\ny = " + std::to_string(100 + i % 300) +
             "\nw = 45\nh = 36\nsolid = 1\n";
    return s;
}

// The fixed seed gives the same 20,000 bytes on every run, and the standard fixes the generator's
// sequence. The results expected of the garbage rows depend on that. The bytes may include NULs
// and line breaks.
std::string garbage() {
    std::string s;
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) s += static_cast<char>(rng() & 0xFF);
    return s;
}

// Both branches build a std::string because the conditional needs one common type. The input must
// have bare line feeds, since an existing carriage return would be kept and doubled.
std::string crlf(std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// What place() puts at the path. Only TEXT uses the text of the row.
enum Kind { TEXT, DIRECTORY, FIFO };

// The rows are written as plain brace lists, so the order of these fields must match them. Where
// field is null, value is not looked at.
struct Hostile {
    const char* name;
    Kind kind;
    std::string text;
    int result;             // load_map's result
    // Counts the sections really read, not the number declared: the row that declares 1000000
    // objects but has one section expects 1.
    size_t records;         // objects read
    int object::*field;     // one field of the first object to check, or null
    int value;
};

// Both tests over the files walk this table, so a new row is loaded and played if it expects
// objects, or tried as the second level at start-up if it expects a refusal.
std::vector<Hostile> hostile_files() {
    const std::string example = main_section("2") + ground +
                                "[object-2]\ntype = 3\nx = 300\ny = 400\nw = 24\nh = 16\n";
    // Out-of-range numbers are expected to stop at the nearest limit, not wrap: x = -2147483649
    // reads as INT_MIN, and a count of 4294967296, which would be 0 if cut to 32 bits, still loads
    // its one object. In the long-line row the ground's own x comes before the huge one and wins.
    // The NUL row needs the s suffix, because a plain literal turned into a string would end at
    // the NUL. The oversized row passes the limit through its padding alone, whatever the length
    // of the example.
    return {
        {"empty file", TEXT, "", LOAD_BAD_COUNT, 0, nullptr, 0},
        {"binary garbage", TEXT, garbage(), LOAD_BAD_COUNT, 0, nullptr, 0},
        {"garbage after a valid level", TEXT, example + garbage(), LOAD_OK, 2, &object::type, 2},
        {"no MAIN section", TEXT, std::string(ground) + "[object-2]\ntype = 1\n", LOAD_BAD_COUNT, 0,
         nullptr, 0},
        {"objects far beyond the sections", TEXT, main_section("1000000") + ground, LOAD_OK, 1,
         &object::w, 640},
        {"the most objects a level may hold", TEXT, many_objects(max_level_objects, OBJ_CRATE),
         LOAD_OK, static_cast<size_t>(max_level_objects), &object::type, OBJ_CRATE},
        {"10,000 objects", TEXT, many_objects(10000, OBJ_ROBOT), LOAD_TOO_LARGE, 0, nullptr, 0},
        {"values at the 32-bit limits", TEXT,
         main_section("1") + "[object-1]\ntype = 6\nx = 2147483647\ny = -2147483648\n"
                             "w = 2147483647\nh = 2147483647\nsolid = 1\n",
         LOAD_OK, 1, &object::x, INT_MAX},
        {"values beyond the 32-bit limits", TEXT,
         "[MAIN]\nobjects = 1\nplayerx = 99999999999999999999\nplayery = -5000000000\n"
         "[object-1]\ntype = 6\nx = -2147483649\ny = 0xFFFFFFFFFF\nw = 4294967296\nh = 36\nsolid = 1\n",
         LOAD_OK, 1, &object::x, INT_MIN},
        {"a count beyond the 32-bit limit", TEXT, main_section("4294967296") + ground, LOAD_OK, 1,
         &object::type, OBJ_GROUND},
        {"a count below the 32-bit limit", TEXT, main_section("-4294967296") + ground, LOAD_BAD_COUNT,
         0, nullptr, 0},
        {"zero sizes", TEXT,
         main_section("2") + ground + "[object-2]\ntype = 6\nx = 300\ny = 100\nw = 0\nh = 0\nsolid = 1\n",
         LOAD_OK, 2, nullptr, 0},
        {"negative sizes", TEXT,
         main_section("3") + "[object-1]\ntype = 2\nx = 0\ny = 440\nw = -640\nh = -40\nsolid = 1\n"
                             "[object-2]\ntype = 6\nx = 300\ny = 100\nw = -45\nh = -36\nsolid = 1\n"
                             "[object-3]\ntype = 5\nx = 100\ny = 400\nw = -2147483648\nh = -1\n",
         LOAD_OK, 3, &object::w, -640},
        {"a start far off the screen", TEXT, main_section("1", 100000, -100000) + ground, LOAD_OK, 1,
         &object::playerx, 100000},
        {"a start inside a solid crate", TEXT,
         main_section("2", 300, 300) + ground +
             "[object-2]\ntype = 1\nx = 250\ny = 250\nw = 128\nh = 128\nsolid = 1\n",
         LOAD_OK, 2, nullptr, 0},
        {"a key walled off", TEXT,
         main_section("4") + ground + "[object-2]\ntype = 3\nx = 500\ny = 100\nw = 24\nh = 16\n"
                                     "[object-3]\ntype = 1\nx = 470\ny = 0\nw = 170\nh = 60\nsolid = 1\n"
                                     "[object-4]\ntype = 5\nx = 100\ny = 392\nw = 32\nh = 48\n",
         LOAD_OK, 4, nullptr, 0},
        {"a very long line", TEXT,
         main_section("1") + "# " + std::string(1 << 20, 'x') + "\n" + ground + "x = " +
             std::string(100000, '9') + "\n",
         LOAD_OK, 1, &object::w, 640},
        {"CRLF line ends", TEXT, crlf(example), LOAD_OK, 2, &object::x, 0},
        {"a byte-order mark", TEXT, "\xEF\xBB\xBF" + example, LOAD_OK, 2, &object::y, 440},
        {"NUL bytes", TEXT, main_section("1") + "[object-1]\ntype = 2\0junk\nx = 5\n"s,
         LOAD_OK, 1, &object::x, 5},
        {"broken UTF-8", TEXT, main_section("1") + "# \xC3\n\xFD\xBD\xBD = \xBD\n" + ground, LOAD_OK, 1,
         &object::h, 40},
        {"more bytes than a level may hold", TEXT,
         example + "# " + std::string(static_cast<size_t>(max_level_file_bytes), '#') + "\n",
         LOAD_TOO_LARGE, 0, nullptr, 0},
        {"a directory where the file should be", DIRECTORY, "", LOAD_NO_FILE, 0, nullptr, 0},
        {"a FIFO where the file should be", FIFO, "", LOAD_UNREADABLE, 0, nullptr, 0},
    };
}

// Puts the hostile file in place as dir/name.
void place(const Hostile& h, const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    // The previous row may have left a file, a directory or a FIFO under this name. Without the
    // removal, mkfifo would fail on an existing path.
    fs::remove_all(path);
    switch (h.kind) {
        case TEXT: write_file(path, h.text); break;
        case DIRECTORY: fs::create_directory(path); break;
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // loader that simply opened it would hang the test. The assertion leaves only place(), not
        // the calling test.
        case FIFO: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    }
}

// Plays the level loaded from path (twice, so its door leads on and the second door wins) with
// keys held at random, then holds ESC. Returns the screen the game is on afterwards.
int play_then_escape(const std::string& path, int ticks) {
    GameState g;
    Recorder r;
    record_platform(g, r);
    // The results are not checked here: the caller has already loaded the same path and only plays
    // files that gave objects.
    load_map(g.level_set.levels[0], path.c_str());
    load_map(g.level_set.levels[1], path.c_str());
    prepare_play(g, 2);
    // A fixed seed, so each file meets the same key sequence and a failure can be repeated.
    std::mt19937 rng(11);
    // ENTER, P and ESC are left out, so the random play does not press the key that the end of the
    // function tries. The 8 in the draw below must match the number of entries.
    const unsigned keys[] = {0, HOLD_LEFT, HOLD_RIGHT, HOLD_UP, HOLD_LEFT | HOLD_UP, HOLD_RIGHT | HOLD_UP,
                             HOLD_DOWN, HOLD_X};
    unsigned held = 0;
    for (int t = 0; t < ticks && g.end_status < 0; ++t) {
        // A choice is held for ten ticks, long enough to move somewhere; 900 ticks make 90
        // choices.
        if (t % 10 == 0) held = keys[rng() % 8];
        hold_keys(g, held);
        play_tick(g);
    }
    // A finished game has no play left to escape from, so this returns the value the caller
    // expects of a successful escape.
    if (g.end_status >= 0) return SCREEN_TITLE;  // won: the game is over anyway
    hold_keys(g, HOLD_ESC);
    // One tick with ESC held has to be enough to leave.
    play_tick(g);
    release_input(g);
    return g.screen_state;
}

}  // namespace

TEST(HostileLevel, EachFileIsRefusedOrPlaysAndCanBeLeft) {
    headless_library();
    const std::string dir = scratch_dir("hostile");
    for (const Hostile& h : hostile_files()) {
        SCOPED_TRACE(h.name);
        place(h, dir, "level.kmp");
        const std::string path = dir + "/level.kmp";
        MAP map;
        map.object_list.push_back(object{});  // a failed load leaves what was there
        const int result = load_map(map, path.c_str());
        EXPECT_EQ(result, h.result);
        // Loading appends, so the object put in beforehand stays at index 0 and the first one read
        // is at index 1. For a refused file the size must still be 1. This is an assertion because
        // the next check indexes the list.
        ASSERT_EQ(map.object_list.size(), 1 + h.records);
        if (h.field != nullptr) {
            EXPECT_EQ(map.object_list[1].*h.field, h.value);
        }
        // Refused files have no records and are not played. The others get 900 ticks of random
        // keys before the escape.
        if (h.records > 0) {
            EXPECT_EQ(play_then_escape(path, 900), SCREEN_TITLE);
        }
    }
}

TEST(HostileLevel, ARefusedSecondLevelEndsStartUpNamingIt) {
    headless_library();
    for (const Hostile& h : hostile_files()) {
        if (h.result == LOAD_OK) continue;
        SCOPED_TRACE(h.name);
        // Each refused file gets a fresh copy of the content, in which only the second level is
        // replaced; the first still loads, so the message must say 2.
        const std::string dir = copy_content("hostile-start");
        if (!fs::exists(dir + "/datafile.dat")) GTEST_SKIP() << "the pictures have not been built";
        place(h, dir, "Level2.kmp");
        GameState g;
        Recorder r;
        // Start-up must stop with status 1; the focus tests expect -1 from a start on good
        // content.
        EXPECT_EQ(start_in(g, r, dir), 1);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.back(), "Error loading level 2!");
        free_game(g);
    }
}

TEST(HostileLevel, UnreadableFileIsRefused) {
    headless_library();
    // In a directory anyone may enter, so that an unprivileged user meets the file's own mode.
    char dir[] = "/tmp/wingless-unreadable-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/level.kmp";
    write_file(path, main_section("1") + ground);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // mkdtemp creates the directory with mode 0700, which would stop another user before reaching
    // the file.
    ASSERT_EQ(chmod(dir, 0755), 0);
    // Gives a plain bool instead of using a test macro, so that the child process can pass the
    // answer back as its exit status.
    auto refused = [&] {
        MAP map;
        return load_map(map, path.c_str()) == LOAD_UNREADABLE && map.object_list.empty();
    };
    // Finds out by trying whether the mode binds this user, rather than by asking for the user id.
    if (!std::ifstream(path).is_open()) {
        EXPECT_TRUE(refused());
    } else {
        // Root reads whatever the mode says: try again as nobody, in a child.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after giving up root the process could no longer
            // change it. Status 77 keeps "could not drop" apart from 1, "not refused".
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
            // _exit ends the child without running exit handlers or flushing buffers copied from
            // the parent, so the test program does not finish twice.
            _exit(refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status means something only after a normal exit; a child killed by a signal
        // fails here.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) {
            // The skip returns from the test at once, so the directory has to be removed before
            // it.
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "reads files whatever their mode and cannot drop to an unprivileged user";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable file was not refused";
    }
    std::filesystem::remove_all(dir);
}

TEST(HostileLevel, ReadsAsTheLibraryReaderDoes) {
    // Lines the library's configuration reader takes in its own way; the level reader agrees.
    struct Case {
        const char* text;
        // The x expected after loading: -1 shows that no usable entry was found, while 0 shows
        // that an entry was found but held no number.
        int x;
    } cases[] = {
        {"x=5", 5},                     // no blanks
        {"x 5", 5},                     // no '='
        {"x == = 5", 5},                // '=' and blanks skipped together
        {"\tx\t=\t5\t", 5},             // tabs
        {"X = 5", 5},                   // names without regard to case
        {"x = 5 ;comment", 5},          // no ';' comments: the value stops at the blank
        {"#x = 5", -1},                 // a comment
        {"x = #5", 0},                  // a value that is no number reads as 0
        {"x =", -1},                    // an empty value is the default
        {"x = 5\nx = 6", 5},            // the first entry wins
    };
    headless_library();
    const std::string dir = scratch_dir("hostile-lines");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir + "/level.kmp";
        // The line under test goes inside the object's section, after its type, so the object
        // loads even where the line gives no x.
        write_file(path, main_section("1") + "[object-1]\ntype = 1\n" + c.text + "\n");
        MAP map;
        ASSERT_EQ(load_map(map, path.c_str()), LOAD_OK);
        ASSERT_EQ(map.object_list.size(), 1u);
        EXPECT_EQ(map.object_list[0].x, c.x);
    }
}

TEST(HostileLevel, SectionsRepeatedOrOutOfOrderAreOneSection) {
    headless_library();
    const std::string path = scratch_dir("hostile-sections") + "/level.kmp";
    // The blocks are out of order on purpose: object-2 comes before object-1, the count stands
    // between them, and object-1 returns in capitals. The list must follow the object numbers, so
    // object-1 with x = 7 lands at index 0 and object-2 at index 1.
    write_file(path,
               "[object-2]\ntype = 4\n[object-1]\ntype = 1\nx = 7\n[main]\nobjects = 2\n"
               "[OBJECT-1]\nx = 9\ny = 3\n[MAIN ]\nplayerx = 5\n");
    MAP map;
    ASSERT_EQ(load_map(map, path.c_str()), LOAD_OK);
    ASSERT_EQ(map.object_list.size(), 2u);
    EXPECT_EQ(map.object_list[0].x, 7);        // the first x of the section
    EXPECT_EQ(map.object_list[0].y, 3);        // found in its second block
    EXPECT_EQ(map.object_list[0].playerx, -1);  // "[MAIN ]" starts no section: a name ends at a blank
    EXPECT_EQ(map.object_list[1].type, OBJ_PLATFORM);
}
