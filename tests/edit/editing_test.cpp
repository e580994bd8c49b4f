// SPDX-License-Identifier: MIT
// The level editor's operations without a window: edits and their undo, files written as the game
// reads them, files it cannot open, and the threads that run the play tick for it.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/background.h"
#include "editor/editing.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// The path starts from WINGLESS_SOURCE_DIR, so the working directory does not matter; shipped(3)
// ends in /data/levels/Level3.kmp. A test that saves copies the file to a scratch directory first,
// which leaves the source tree as it was.
std::string shipped(int k) { return std::string(WINGLESS_SOURCE_DIR) + "/data/levels/Level" + std::to_string(k) + ".kmp"; }

// Read in binary, so \r and zero bytes come through unchanged for the byte comparisons below. A
// file that cannot be opened gives an empty string, the same as an empty file, so this does not
// tell whether a file exists.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the game reads from a file, or a failure code.
std::vector<object> game_reads(const std::string& path, int& status) {
    // The list is returned whatever load_map answered, so a caller looks at status before it
    // trusts the objects.
    MAP map;
    status = load_map(map, path.c_str());
    return map.object_list;
}

// The order of the fields matters: the tables of expected objects fill them by position. The start
// position is left out because it is one pair for the whole level and goes to expect_objects on
// its own.
struct Expect {
    int type, x, y, w, h, solid, text;
};

// Compares by place in the list, so the same objects in another order fail. The ASSERT on the
// sizes leaves this function at once, which keeps got[i] in range in the loop; it does not end the
// calling test.
void expect_objects(const std::vector<object>& got, const std::vector<Expect>& want, int sx, int sy) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Numbered from 1, as the sections of the file are: index 0 is reported as object-1.
        SCOPED_TRACE("object-" + std::to_string(i + 1));
        const object& o = got[i];
        const Expect& e = want[i];
        EXPECT_EQ(o.type, e.type);
        EXPECT_EQ(o.x, e.x);
        EXPECT_EQ(o.y, e.y);
        EXPECT_EQ(o.w, e.w);
        EXPECT_EQ(o.h, e.h);
        EXPECT_EQ(o.solid, e.solid);
        EXPECT_EQ(o.text, e.text);
        // The reader gives the start position in each object and not once for the level, so every
        // object is held to the same pair.
        EXPECT_EQ(o.playerx, sx);
        EXPECT_EQ(o.playery, sy);
    }
}

// True when both lists hold equal objects in the same order, with the start position and the
// sign's text included; two empty lists are the same. The sizes are compared first so that b[i]
// stays in range.
bool same(const std::vector<object>& a, const std::vector<object>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].w != b[i].w || a[i].h != b[i].h || a[i].type != b[i].type ||
            a[i].playerx != b[i].playerx || a[i].playery != b[i].playery || a[i].solid != b[i].solid ||
            a[i].text != b[i].text)
            return false;
    return true;
}

// Files in a directory other than the ones named (a save must leave no temporary file behind).
std::vector<std::string> other_files(const std::string& dir, const std::vector<std::string>& known) {
    // Looks at the directory itself and not into its subfolders. The order of the names found is
    // unspecified, which does no harm while callers compare the result with an empty list.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

// Places in current(e).objects count from 0 in the order of placing: the crate is 2, the sign 5,
// the robot 6 and the platform 7. Removing the robot leaves seven objects, places 0 to 6, with the
// platform now at 6.
TEST(Editing, PlacedMovedRemovedAndSavedObjectsAreWhatTheGameReads) {
    const std::string dir = scratch_dir("edit_new");
    const std::string path = dir + "/mine.kmp";
    Editor e;
    std::string msg;
    // No file is there yet: that is OPEN_NEW, not a failure, and an untouched new level has
    // nothing unsaved.
    ASSERT_EQ(open_level(e, path, msg), OPEN_NEW);
    EXPECT_NE(msg.find("mine.kmp"), std::string::npos) << msg;
    EXPECT_FALSE(unsaved(e));

    ASSERT_TRUE(place_object(e, OBJ_GROUND, 0, 448));
    ASSERT_TRUE(place_object(e, OBJ_GROUND, 64, 448));
    ASSERT_TRUE(place_object(e, OBJ_CRATE, 200, 416));
    ASSERT_TRUE(place_object(e, OBJ_KEY, 96, 432));
    ASSERT_TRUE(place_object(e, OBJ_GOAL, 500, 400));
    ASSERT_TRUE(place_object(e, OBJ_SIGN, 16, 416));
    ASSERT_TRUE(place_object(e, OBJ_ROBOT, 300, 100));
    ASSERT_TRUE(place_object(e, OBJ_PLATFORM, 320, 300));
    ASSERT_TRUE(move_object(e, 2, 128, 416));    // the crate
    ASSERT_TRUE(delete_object(e, 6));            // the robot: the platform moves up one place
    ASSERT_TRUE(set_sign_text(e, 5, 3));
    ASSERT_TRUE(move_start(e, 24, 400));
    EXPECT_TRUE(unsaved(e));
    // Nothing to change: no step in the history.
    const size_t steps = e.history.size();
    // The crate already stands at 128, 416 from the move above, so the same move again must not
    // add a step that undo would seem to do nothing for.
    EXPECT_FALSE(move_object(e, 2, 128, 416));
    EXPECT_FALSE(set_sign_text(e, 2, 1));  // not a sign
    // Texts are numbered from 0, so sign_text_count is the first number past the last text.
    EXPECT_FALSE(set_sign_text(e, 5, sign_text_count));
    // Place 7 held the platform until the robot was removed; now it is one past the end.
    EXPECT_FALSE(delete_object(e, 7));
    EXPECT_FALSE(place_object(e, 9, 0, 0));
    EXPECT_EQ(e.history.size(), steps);

    ASSERT_TRUE(save_level(e, msg)) << msg;
    EXPECT_FALSE(unsaved(e));
    int status = 0;
    const std::vector<object> got = game_reads(path, status);
    ASSERT_EQ(status, LOAD_OK);
    // The sizes and the solid flags were not passed to place_object: they are what it gives each
    // type, for example 24 by 16 and not solid for a key. The last two numbers are the start set
    // by move_start, expected in each object.
    expect_objects(got,
                   {{OBJ_GROUND, 0, 448, 64, 32, 1, 0},
                    {OBJ_GROUND, 64, 448, 64, 32, 1, 0},
                    {OBJ_CRATE, 128, 416, 32, 32, 1, 0},
                    {OBJ_KEY, 96, 432, 24, 16, 0, 0},
                    {OBJ_GOAL, 500, 400, 32, 48, 0, 0},
                    {OBJ_SIGN, 16, 416, 32, 32, 0, 3},
                    {OBJ_PLATFORM, 320, 300, 64, 16, 1, 0}},
                   24, 400);
    EXPECT_EQ(other_files(dir, {"mine.kmp"}), std::vector<std::string>{});
}

// Makes 42 edits (40 crates, a deletion, a move of the start) and walks the whole history back and
// forth, comparing the full level at each step.
TEST(Editing, UndoAndRedoGoAsFarAsTheSession) {
    Editor e;
    std::string msg;
    ASSERT_EQ(open_level(e, shipped(3), msg), OPEN_OK) << msg;
    const std::vector<object> opened = current(e).objects;
    const size_t n = opened.size();
    // states[k] is the level after k edits and states[0] the level as opened, so 42 edits make 43
    // states. An undo from state k must give states[k - 1], a redo from k - 1 must give states[k].
    std::vector<std::vector<object>> states{opened};
    for (int k = 0; k < 40; ++k) {
        // Each crate stands 8 to the right of the one before, at x 0 to 312, so an undo that went
        // one step too far or too short would show in the comparison.
        ASSERT_TRUE(place_object(e, OBJ_CRATE, 8 * k, 8));
        states.push_back(current(e).objects);
    }
    ASSERT_TRUE(delete_object(e, 0));
    states.push_back(current(e).objects);
    ASSERT_TRUE(move_start(e, 100, 100));
    states.push_back(current(e).objects);
    // Stops at k = 1, which compares with states[0]; the 42 undos use up the history, and the next
    // one must be refused.
    for (size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(undo(e));
        EXPECT_TRUE(same(current(e).objects, states[k - 1])) << "undo back to state " << k - 1;
    }
    EXPECT_FALSE(undo(e));
    EXPECT_FALSE(unsaved(e));  // back where the file is
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(redo(e));
        EXPECT_TRUE(same(current(e).objects, states[k])) << "redo to state " << k;
    }
    EXPECT_FALSE(redo(e));
    // New objects go at the end; the file's order is kept before them.
    EXPECT_EQ(current(e).objects.size(), n + 40 - 1);
    // The deletion took the file's first object and not a crate, so the last object is still the
    // last crate placed.
    EXPECT_EQ(current(e).objects.back().type, OBJ_CRATE);
    // With the file's object 0 deleted, each later one stands one place lower: the file's i is now
    // at i - 1.
    for (size_t i = 1; i < n; ++i) EXPECT_EQ(current(e).objects[i - 1].type, opened[i].type);
    // A change after an undo drops what could be redone.
    ASSERT_TRUE(undo(e));
    // The two undos take back the move of the start and then the deletion. Both could be redone
    // until the key is placed, after which redo has nothing left to go to.
    ASSERT_TRUE(undo(e));
    ASSERT_TRUE(place_object(e, OBJ_KEY, 0, 0));
    EXPECT_FALSE(redo(e));
    EXPECT_EQ(current(e).objects.back().type, OBJ_KEY);
}

// Whether a level is unsaved depends on where the history stands compared with the last save, not
// on whether an edit was made: going back before the save counts as unsaved, and coming forward to
// it clears that again.
TEST(Editing, UnsavedFollowsTheHistory) {
    const std::string dir = scratch_dir("edit_unsaved");
    const std::string path = dir + "/l.kmp";
    fs::copy_file(shipped(1), path);
    Editor e;
    std::string msg;
    ASSERT_EQ(open_level(e, path, msg), OPEN_OK);
    ASSERT_TRUE(place_object(e, OBJ_CRATE, 8, 8));
    ASSERT_TRUE(save_level(e, msg)) << msg;
    EXPECT_FALSE(unsaved(e));
    ASSERT_TRUE(undo(e));
    EXPECT_TRUE(unsaved(e));
    ASSERT_TRUE(redo(e));
    EXPECT_FALSE(unsaved(e));
    // The saved state is dropped by a change after an undo: nothing in the history is the file now.
    ASSERT_TRUE(undo(e));
    ASSERT_TRUE(place_object(e, OBJ_KEY, 8, 8));
    // The history is back at the level as opened, but the file holds that level with a crate added
    // by the save. The step that matched the file went when the key was placed, so no undo or redo
    // can reach it.
    ASSERT_TRUE(undo(e));
    EXPECT_TRUE(unsaved(e));
}

// A save without an edit must still write a level that loads the same. The comparison goes through
// the game's reader, so differences of layout in the text are allowed; only the first line is
// compared as text.
TEST(Editing, EveryShippedLevelSavedUnchangedReadsBackTheSame) {
    const std::string dir = scratch_dir("edit_shipped");
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("Level" + std::to_string(k));
        const std::string path = dir + "/Level" + std::to_string(k) + ".kmp";
        fs::copy_file(shipped(k), path);
        int status = 0;
        const std::vector<object> before = game_reads(path, status);
        ASSERT_EQ(status, LOAD_OK);
        Editor e;
        std::string msg;
        ASSERT_EQ(open_level(e, path, msg), OPEN_OK) << msg;
        ASSERT_TRUE(save_level(e, msg)) << msg;
        const std::vector<object> after = game_reads(path, status);
        ASSERT_EQ(status, LOAD_OK);
        EXPECT_TRUE(same(before, after));
        // The level's title and description stay at the top.
        const std::string original = read_all(shipped(k)), text = read_all(path);
        // Compares the part before the first line break. Without a break find gives npos, and
        // substr then takes the whole text.
        EXPECT_EQ(text.substr(0, original.find('\n')), original.substr(0, original.find('\n')));
    }
}

TEST(Editing, TheGamesLimitsAreNotSaved) {
    const std::string dir = scratch_dir("edit_limits");
    const std::string path = dir + "/l.kmp";
    fs::copy_file(shipped(2), path);
    const std::string original = read_all(path);
    Editor e;
    std::string msg;
    ASSERT_EQ(open_level(e, path, msg), OPEN_OK);

    // Too many objects for the game's reader.
    while (current(e).objects.size() <= static_cast<size_t>(max_level_objects)) ASSERT_TRUE(place_object(e, OBJ_CRATE, 0, 0));
    // The loop above ends with max_level_objects + 1 objects, one more than is allowed. The
    // refusal must name the limit, leave the file's bytes alone and keep the level marked as
    // unsaved.
    EXPECT_FALSE(save_level(e, msg));
    EXPECT_NE(msg.find(std::to_string(max_level_objects)), std::string::npos) << msg;
    EXPECT_EQ(read_all(path), original);
    EXPECT_TRUE(unsaved(e));
    // One fewer is read by the game, so it is saved.
    ASSERT_TRUE(delete_object(e, 0));
    EXPECT_TRUE(save_level(e, msg)) << msg;

    // An empty level: the game refuses it.
    const std::string empty_path = dir + "/empty.kmp";
    Editor f;
    ASSERT_EQ(open_level(f, empty_path, msg), OPEN_NEW);
    // Placing and deleting leaves an empty level with a history behind it, so the refusal comes
    // from the level having no objects and not from there being nothing to save.
    ASSERT_TRUE(place_object(f, OBJ_CRATE, 0, 0));
    ASSERT_TRUE(delete_object(f, 0));
    EXPECT_FALSE(save_level(f, msg));
    EXPECT_NE(msg.find("empty"), std::string::npos) << msg;
    EXPECT_FALSE(fs::exists(empty_path));
    // empty.kmp is not among the known names, so this fails if a refused save left either that
    // file or a temporary one.
    EXPECT_EQ(other_files(dir, {"l.kmp"}), std::vector<std::string>{});
}

TEST(Editing, SavingKeepsTheFilesModeAndLinks) {
    const std::string dir = scratch_dir("edit_mode");
    const std::string path = dir + "/l.kmp";
    fs::copy_file(shipped(4), path);
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a save that
    // made a new file without carrying the mode over would be noticed.
    chmod(path.c_str(), 0640);
    fs::create_symlink(path, dir + "/link.kmp");
    Editor e;
    std::string msg;
    // Opened and saved through the link. Renaming a finished file onto the link's own name would
    // put a plain file in its place and leave the real level unchanged, so the link must be
    // followed before the file is replaced.
    ASSERT_EQ(open_level(e, dir + "/link.kmp", msg), OPEN_OK);
    ASSERT_TRUE(place_object(e, OBJ_CRATE, 8, 8));
    ASSERT_TRUE(save_level(e, msg)) << msg;
    EXPECT_TRUE(fs::is_symlink(dir + "/link.kmp"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    int status = 0;
    // Read by the real name and not through the link. The crate is the last object because new
    // ones go at the end.
    EXPECT_EQ(game_reads(path, status).back().type, OBJ_CRATE);
    EXPECT_EQ(other_files(dir, {"l.kmp", "link.kmp"}), std::vector<std::string>{});
}

TEST(Editing, SnapAndPicking) {
    // Snapping goes to the nearest multiple of 8, with the midpoint going up: 11 is 3 from 8 and 5
    // from 16, while 12 is halfway and becomes 16. Below zero it still goes to the nearest, so -3
    // gives 0 and -5 gives -8, where cutting off the fraction would give 0.
    EXPECT_EQ(snap(11, true), 8);
    EXPECT_EQ(snap(12, true), 16);
    EXPECT_EQ(snap(-3, true), 0);
    EXPECT_EQ(snap(-5, true), -8);
    EXPECT_EQ(snap(11, false), 11);
    // Close to the largest int the next multiple of 8 would be 2147483648, which does not fit. The
    // result must still be a multiple of the step and not an overflowed sum.
    EXPECT_EQ(snap(2147483647, true) % grid_step, 0);
    EditLevel l;
    object a, b;
    ASSERT_TRUE(new_object(OBJ_GROUND, 0, 448, a));
    ASSERT_TRUE(new_object(OBJ_CRATE, 32, 440, b));
    l.objects = {a, b};
    // The ground covers x 0 to 64 and y 448 to 480, the crate x 32 to 64 and y 440 to 472, so 40,
    // 450 lies in both. At 10, 450 the point is left of the crate and only the ground is found.
    EXPECT_EQ(object_at(l, 40, 450), 1);  // the later one is drawn on top
    EXPECT_EQ(object_at(l, 10, 450), 0);
    EXPECT_EQ(object_at(l, 10, 10), -1);
    object far = a;
    far.x = 2147483600;
    far.w = 1000;
    l.objects = {far};
    // x + w would be 2147484600, more than an int holds, so a test against that sum in int would
    // overflow. The point is 47 from the left edge, well inside the width of 1000.
    EXPECT_EQ(object_at(l, 2147483647, 450), 0);
}

TEST(Editing, ThingsInsideSolidObjectsAreFound) {
    std::vector<object> shipped_level;
    for (int k = 1; k <= 8; ++k) {
        ASSERT_EQ(read_level(shipped(k), shipped_level), LOAD_OK);
        // The levels that come with the game serve as the check against false alarms: the rule
        // must find nothing in them.
        EXPECT_TRUE(overlap_findings(shipped_level).empty()) << "Level" << k;
    }
    object ground, crate, key, sign, platform;
    ASSERT_TRUE(new_object(OBJ_GROUND, 0, 448, ground));
    ASSERT_TRUE(new_object(OBJ_CRATE, 100, 416, crate));
    // The key covers x 110 to 134 and y 420 to 436, the crate x 100 to 132 and y 416 to 448, so
    // the two overlap in both directions.
    ASSERT_TRUE(new_object(OBJ_KEY, 110, 420, key));      // inside the crate
    ASSERT_TRUE(new_object(OBJ_SIGN, 200, 416, sign));    // on the ground, touching only
    ASSERT_TRUE(new_object(OBJ_PLATFORM, 20, 440, platform));  // solid in solid: not this rule's
    const std::vector<Finding> f = overlap_findings({ground, crate, key, sign, platform});
    ASSERT_EQ(f.size(), 1u);
    // The finding's object is the place in the list counted from 0, here the key at 2. Its text
    // counts from 1, so the crate at place 1 is called object-2 there.
    EXPECT_EQ(f[0].object, 2);
    EXPECT_NE(f[0].text.find("object-2 (crate"), std::string::npos) << f[0].text;
}

// Files that are not levels the game reads: the editor says why, shows an empty level, and never
// writes over them.
TEST(Editing, FilesThatCannotBeReadOpenWithAClearMessage) {
    headless_library();
    const std::string dir = scratch_dir("edit_unreadable");
    struct Case {
        const char* name;
        std::string text;       // the file's contents
        const char* expected;   // words of the message
    };
    // The binary case gives its length, 10, because a plain C string would end at the first zero
    // byte, after four. Its "\x7f" stands apart from "ELF" because E would otherwise be read as
    // one more hex digit. The huge case has a valid [MAIN] followed by 5 MiB of comment, so its
    // size is what must be refused.
    const Case cases[] = {
        {"no_main.kmp", "[object-1]\ntype = 2\n", "not a level file"},
        {"negative.kmp", "[MAIN]\nobjects = -1\n", "not a level file"},
        {"binary.kmp", std::string("\x7f" "ELF\0\0\0\x01\xff\xfe", 10), "not a level file"},
        {"huge.kmp", "[MAIN]\nobjects = 1\n" + std::string(5 * 1024 * 1024, '#'), "too large"},
        {"many.kmp", "", "too large"},
    };
    std::string many = "[MAIN]\nobjects = 2000\n";
    // Writes 1200 real sections below a count of 2000. The text is built here, and the table's
    // empty entry for many.kmp is replaced by it when the file is written.
    for (int i = 1; i <= 1200; ++i) many += "[object-" + std::to_string(i) + "]\ntype = 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        write_file(path, std::string(c.name) == "many.kmp" ? many : c.text);
        const std::string before = read_all(path);
        Editor e;
        std::string msg;
        EXPECT_EQ(open_level(e, path, msg), OPEN_REFUSED);
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_TRUE(current(e).objects.empty());
        // The refused level can still be edited. The edit gives the save something to write, so
        // its refusal is because of the file and not for want of a change.
        ASSERT_TRUE(place_object(e, OBJ_GROUND, 0, 448));
        EXPECT_FALSE(save_level(e, msg));
        EXPECT_NE(msg.find("left as it is"), std::string::npos) << msg;
        EXPECT_EQ(read_all(path), before);
    }
    // A directory, a named pipe (reading it would block) and a file without read permission.
    const std::string sub = dir + "/folder.kmp", fifo = dir + "/pipe.kmp", locked = dir + "/locked.kmp";
    fs::create_directory(sub);
    // Nothing ever opens the pipe for writing, so a plain open for reading would wait without end.
    // The test finishes only if the editor finds out what the path is before it reads.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    write_file(locked, read_all(shipped(1)));
    chmod(locked.c_str(), 0);
    for (const std::string& path : {sub, fifo, locked}) {
        SCOPED_TRACE(path);
        Editor e;
        std::string msg;
        const int r = open_level(e, path, msg);
        // Root may read a file whatever its mode, so under root the file opens as an ordinary
        // level and the checks for a refusal do not apply.
        if (path == locked && access(locked.c_str(), R_OK) == 0) {
            EXPECT_EQ(r, OPEN_OK) << "root reads it anyway";
            continue;
        }
        EXPECT_EQ(r, OPEN_REFUSED);
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        ASSERT_TRUE(place_object(e, OBJ_GROUND, 0, 448));
        EXPECT_FALSE(save_level(e, msg));
    }
    EXPECT_TRUE(fs::is_directory(sub));
    // An empty file is a new level.
    write_file(dir + "/empty.kmp", "");
    // A file of zero bytes holds nothing to lose, so it opens as a new level, unlike the files
    // with other contents refused above.
    Editor e;
    std::string msg;
    EXPECT_EQ(open_level(e, dir + "/empty.kmp", msg), OPEN_NEW) << msg;
}

// ---------------------------------------------------------------------------------------------
// Work on threads

// Polls until the run has answered; bounded, for a loaded machine and the sanitizers.
int wait_answer(Background& b) {
    // The steady clock is used so that a change of the system's time neither shortens nor
    // lengthens the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        // Polling is also what hands the answer over to b.answer, so callers read it after this
        // returns. When time runs out the last state, BG_RUNNING, is returned and the caller's
        // ASSERT for BG_DONE fails, where an endless wait would hang the tests.
        const int s = poll_background(b);
        if (s != BG_RUNNING || std::chrono::steady_clock::now() > deadline) return s;
        std::this_thread::yield();
    }
}

// Polls until the cancelled runs have ended and been joined.
bool wound_down(Background& b) {
    // The state returned by the polls below is not kept, so call this after the current run's
    // answer has been taken with wait_answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!b.ending.empty() && std::chrono::steady_clock::now() < deadline) {
        poll_background(b);
        std::this_thread::yield();
    }
    return b.ending.empty();
}

// Work that answers only once it sees its flag raised, and says that it did.
Work waits_for_cancel(std::shared_ptr<std::atomic<bool>> saw) {
    // The flag is shared and captured by value, so it lives as long as the work does, even if the
    // test has already returned.
    return [saw](Answer& out, const std::atomic<bool>& cancel) {
        while (!cancel.load()) std::this_thread::yield();
        // An answer is written although the run was cancelled, so a test can tell that it was
        // dropped and not merely missing. The flag is raised last, after the answer is complete.
        out.findings = {Finding{-1, "too late"}};
        saw->store(true);
    };
}

TEST(Background, TheRouteComesBackFromAThread) {
    headless_library();
    std::vector<object> level;
    ASSERT_EQ(read_level(shipped(1), level), LOAD_OK);
    Background b;
    // The level is captured by copy, so the thread has its own list while the test goes on using
    // the original.
    start_background(b, [level](Answer& out, const std::atomic<bool>& cancel) {
        route_work(level, SearchLimits{}, out, cancel);
    });
    ASSERT_EQ(wait_answer(b), BG_DONE);
    const RouteAnswer& a = b.answer.route;
    ASSERT_EQ(a.outcome, ROUTE_FOUND);
    EXPECT_GT(a.ticks, 0);
    // The trace replays the route found, so the tick at which it wins must be the route's own
    // length.
    EXPECT_EQ(a.trace.won_at, a.ticks);
    // The same as the search gives on this thread.
    const SearchResult r = find_route(level, SearchLimits{});
    EXPECT_EQ(a.script, r.script);
    Script s;
    std::string error;
    ASSERT_TRUE(parse_script(r.script, s, error));
    // The trace is worked out afresh from the script, then compared tick by tick; the ASSERT on
    // the sizes keeps both indexes in range.
    const Trace t = trace_script(level, s);
    ASSERT_EQ(a.trace.ticks.size(), t.ticks.size());
    for (size_t k = 0; k < t.ticks.size(); ++k) {
        EXPECT_EQ(a.trace.ticks[k].x, t.ticks[k].x);
        EXPECT_EQ(a.trace.ticks[k].y, t.ticks[k].y);
        EXPECT_EQ(a.trace.ticks[k].mark, t.ticks[k].mark);
    }
    // An answer is reported once: after the poll that gave BG_DONE the next one finds nothing
    // running.
    EXPECT_EQ(poll_background(b), BG_IDLE);
}

TEST(Background, TheLevelLeftAloneIsCheckedOnAThread) {
    headless_library();
    std::vector<object> level;
    ASSERT_EQ(read_level(shipped(5), level), LOAD_OK);
    // Without its ground the fly falls off the screen and the robots leave their floors.
    level.erase(std::remove_if(level.begin(), level.end(), [](const object& o) { return o.type == OBJ_GROUND; }),
                level.end());
    Background b;
    // idle_work takes no cancel flag, so the parameter is left unnamed here.
    start_background(b, [level](Answer& out, const std::atomic<bool>&) { idle_work(level, out); });
    ASSERT_EQ(wait_answer(b), BG_DONE);
    const std::vector<Finding>& got = b.answer.findings;
    const std::vector<Finding> want = check_idle(level);
    // Without this the test would also pass when both lists were empty, and would show nothing.
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].object, want[k].object);
        EXPECT_EQ(got[k].text, want[k].text);
    }
}

// The first run can end only through its cancel flag, so BG_RUNNING below does not depend on
// timing, and the second answer can only arrive if the second start does not wait for the first
// run to finish by itself.
TEST(Background, ANewerStartCancelsTheOlderRunAndDropsItsAnswer) {
    Background b;
    auto saw = std::make_shared<std::atomic<bool>>(false);
    start_background(b, waits_for_cancel(saw));
    EXPECT_EQ(poll_background(b), BG_RUNNING);
    start_background(b, [](Answer& out, const std::atomic<bool>&) { out.findings = {Finding{-1, "second"}}; });
    ASSERT_EQ(wait_answer(b), BG_DONE);
    ASSERT_EQ(b.answer.findings.size(), 1u);
    // The first run writes "too late" when it is cancelled; finding "second" shows that the older
    // answer did not take the place of the newer.
    EXPECT_EQ(b.answer.findings[0].text, "second");
    // Comes before the look at saw: once ending is empty the older thread has been joined, so its
    // last store has been made and the check is no race.
    EXPECT_TRUE(wound_down(b));
    EXPECT_TRUE(saw->load());
    EXPECT_EQ(poll_background(b), BG_IDLE);
}

// Takes the place of start_thread in a Background and reports a failure without starting anything.
// EAGAIN is the error pthread_create gives when the system lacks the resources for another thread.
std::string no_thread(SystemThread*&, void (*)(void*), void*) { return std::strerror(EAGAIN); }

TEST(Background, WithNoThreadToBeHadTheRunEndsAtOnceSayingWhy) {
    Background b;
    b.start_thread = no_thread;
    bool ran = false;
    start_background(b, [&ran](Answer&, const std::atomic<bool>&) { ran = true; });
    // The first poll must already say BG_DONE, with no waiting: a run that could not start is
    // handed over like a finished one, with the reason in answer.unstarted and the work not
    // called.
    EXPECT_EQ(poll_background(b), BG_DONE);
    EXPECT_FALSE(ran);
    EXPECT_NE(b.answer.unstarted.find("no thread"), std::string::npos) << b.answer.unstarted;
    EXPECT_EQ(poll_background(b), BG_IDLE);
    // The next start, with threads to be had again, runs.
    b.start_thread = start_thread;
    start_background(b, [](Answer& out, const std::atomic<bool>&) { out.findings = {Finding{-1, "ran"}}; });
    ASSERT_EQ(wait_answer(b), BG_DONE);
    // The reason left by the failed start must not remain in the answer of the run that follows.
    EXPECT_TRUE(b.answer.unstarted.empty());
    ASSERT_EQ(b.answer.findings.size(), 1u);
}

TEST(Background, ACancelledSearchEndsWithoutAnAnswer) {
    headless_library();
    std::vector<object> level;
    ASSERT_EQ(read_level(shipped(8), level), LOAD_OK);
    // A search far longer than any test: only the flag can end it soon.
    SearchLimits endless;
    // About 1.1 million million states, a limit the search will not reach within the test.
    endless.max_states = 1L << 40;
    endless.weight = 0;
    auto started = std::make_shared<std::atomic<bool>>(false);
    // Starts at -1, which no store has made yet; the work replaces it once route_work has
    // returned. Both values are shared because the thread may outlive this scope.
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    Background b;
    start_background(b, [level, endless, started, outcome](Answer& out, const std::atomic<bool>& cancel) {
        started->store(true);
        route_work(level, endless, out, cancel);
        outcome->store(out.route.outcome);
    });
    while (!started->load()) std::this_thread::yield();
    // The wait above makes sure the work has begun, so the flag is raised on a run under way and
    // not on one that had still to start.
    cancel_background(b);
    // A cancelled run stops counting at once, though its thread may still be winding down in
    // b.ending; nothing is left for a poll to report.
    EXPECT_FALSE(running(b));
    EXPECT_EQ(poll_background(b), BG_IDLE);
    end_background(b);  // waits for the thread
    EXPECT_TRUE(b.ending.empty());
    // Read after end_background has waited for the thread, so the store of the outcome has been
    // made by now.
    EXPECT_EQ(outcome->load(), ROUTE_CANCELLED);
}

}  // namespace

namespace {

// The player's folders in a scratch place, for the recovery files and the level folder.
std::string private_home(const std::string& name) {
    // The variables belong to the whole process and stay set after the test, so a test that
    // depends on these folders calls this before it makes its first Editor. The 1 in setenv
    // replaces a value already there.
    const std::string dir = scratch_dir(name);
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    return dir;
}

TEST(Editing, SaveAsWritesANewFileAndTheLevelFollowsIt) {
    const std::string dir = private_home("edit_save_as");
    const std::string garbage = dir + "/garbage.kmp";
    write_file(garbage, "not a level at all\n");
    Editor e;
    std::string msg;
    ASSERT_EQ(open_level(e, garbage, msg), OPEN_REFUSED);
    ASSERT_TRUE(place_object(e, OBJ_GROUND, 0, 448));
    // The file cannot be saved over, so the message has to name the way out, the keys for Save As.
    EXPECT_FALSE(save_level(e, msg));
    EXPECT_NE(msg.find("Ctrl+Shift+S"), std::string::npos) << msg;
    // For a file that may not be written over, the proposal stays in its folder and adds "-edited"
    // to the name before the ending.
    EXPECT_EQ(proposed_name(e), dir + "/garbage-edited.kmp");
    // Neither a folder nor a file the game does not read is written over; the level keeps its name.
    EXPECT_FALSE(save_as(e, dir, msg));
    EXPECT_FALSE(save_as(e, garbage, msg));
    EXPECT_NE(msg.find("left as it is"), std::string::npos) << msg;
    // A save_as that fails must change neither the level's path nor its unsaved state, or the next
    // save would go to the wrong file.
    EXPECT_EQ(e.path, garbage);
    EXPECT_TRUE(unsaved(e));
    // A new name in folders that are not there yet.
    const std::string fresh = dir + "/new/deeper/mine.kmp";
    // The folders new and deeper do not exist yet, so save_as has to make them.
    ASSERT_TRUE(save_as(e, fresh, msg)) << msg;
    EXPECT_EQ(e.path, fresh);
    EXPECT_FALSE(unsaved(e));
    int status = 0;
    const std::vector<object> got = game_reads(fresh, status);
    ASSERT_EQ(status, LOAD_OK);
    EXPECT_TRUE(same(got, current(e).objects));
    EXPECT_EQ(read_all(garbage), "not a level at all\n");
    // From now on Ctrl+S writes the new file.
    ASSERT_TRUE(place_object(e, OBJ_KEY, 100, 400));
    ASSERT_TRUE(save_level(e, msg)) << msg;
    // The ground saved before and the key added since: two objects, in the new file and not in the
    // old one.
    EXPECT_EQ(game_reads(fresh, status).size(), 2u);
    // A folder that cannot be written (here: is not there): the player's own level folder is proposed.
    Editor elsewhere;
    // The path is set directly, with no file opened. The proposal then goes below XDG_DATA_HOME,
    // set by private_home, and keeps the file's name as it is, without "-edited".
    elsewhere.path = dir + "/missing/folder/theirs.kmp";
    EXPECT_EQ(proposed_name(elsewhere), dir + "/data/wingless/levels/theirs.kmp");
}

// Save As onto a file that is there and is not the level's own replaces it only when told to.
TEST(Editing, SaveAsOntoAnotherFileReplacesItOnlyWhenTold) {
    const std::string dir = private_home("edit_save_as_other");
    struct Case {
        const char* name;
        std::string target;     // the name typed, from the level's folder
        std::string there;      // what the file holds before ("" none; "-" an empty file)
        bool asks;
    };
    // A question is due when the target exists and is not the file being edited. An empty file
    // counts as one that is there. "./Level1.kmp" is the level's own file under another spelling,
    // so comparing the two paths as text would not be enough.
    const std::vector<Case> cases = {
        {"another level", "Level2.kmp", "level", true},
        {"an empty file", "empty.kmp", "-", true},
        {"a new name", "new.kmp", "", false},
        {"its own file", "Level1.kmp", "", false},
        {"its own file by another way", "./Level1.kmp", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's place in the table, from 0, names its folder, so no case meets the files of
        // another. This needs c to be a reference into cases, since a copy would have an unrelated
        // address.
        const std::string folder = dir + "/" + std::to_string(&c - cases.data());
        fs::create_directories(folder);
        fs::copy_file(shipped(1), folder + "/Level1.kmp");
        const std::string target = folder + "/" + c.target;
        if (c.there == "level") fs::copy_file(shipped(2), target);
        if (c.there == "-") write_file(target, "");
        const std::string before = fs::exists(target) ? read_all(target) : "";
        Editor e;
        std::string msg;
        ASSERT_EQ(open_level(e, folder + "/Level1.kmp", msg), OPEN_OK);
        ASSERT_TRUE(place_object(e, OBJ_CRATE, 96, 96));
        EXPECT_EQ(other_file_at(e, target), c.asks);
        if (c.asks) {
            // First without leave to replace: the target's bytes, the editor's path and the
            // unsaved mark must all be as before.
            EXPECT_FALSE(save_as(e, target, msg));
            EXPECT_NE(msg.find("another level"), std::string::npos) << msg;
            EXPECT_EQ(read_all(target), before) << "replaced without a word";
            EXPECT_EQ(e.path, folder + "/Level1.kmp");
            EXPECT_TRUE(unsaved(e));
        }
        // The last argument is the leave to replace the other file. It is true just for the cases
        // that ask, so the others are shown to go through without it.
        ASSERT_TRUE(save_as(e, target, msg, c.asks)) << msg;
        int status = 0;
        EXPECT_TRUE(same(game_reads(target, status), current(e).objects));
        EXPECT_FALSE(unsaved(e));
    }
}

TEST(Editing, AReadOnlyFileIsRefusedAndAWritableOneKeepsItsMode) {
    private_home("edit_read_only");
    const std::string dir = scratch_dir("edit_read_only_levels");
    struct Case {
        unsigned mode;
        bool saved;
    };
    // The mode is printed and used in the file's name in decimal: 0444 appears as 292 and 0600 as
    // 384.
    for (const Case c : {Case{0444, false}, Case{0400, false}, Case{0600, true}, Case{0664, true}}) {
        SCOPED_TRACE(std::to_string(c.mode));
        const std::string path = dir + "/l" + std::to_string(c.mode) + ".kmp";
        fs::copy_file(shipped(3), path);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const std::string before = read_all(path);
        Editor e;
        std::string msg;
        ASSERT_EQ(open_level(e, path, msg), OPEN_OK) << msg;
        ASSERT_TRUE(place_object(e, OBJ_CRATE, 8, 8));
        // Replacing a file by a rename needs write permission on the folder and not on the file,
        // so a save has to look at the file's own mode to respect it.
        EXPECT_EQ(save_level(e, msg), c.saved) << msg;
        if (!c.saved) {
            EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
            EXPECT_EQ(read_all(path), before);
        }
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Checked for both outcomes: a refused save must not change the mode, and a successful one
        // must bring it over to the new contents.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// A new file has no earlier mode to keep, so it must get what an ordinary program would give it:
// 0666 less the bits of the umask.
TEST(Editing, ANewFileGetsTheModeThePlayersUmaskAllows) {
    private_home("edit_umask");
    const std::string dir = scratch_dir("edit_umask_levels");
    // The umask can be read only by setting it, so this call fetches the old value to put back at
    // the end. It belongs to the whole process and would otherwise affect files made by later
    // tests.
    const mode_t was = umask(022);
    for (const unsigned mask : {022u, 077u, 002u}) {
        SCOPED_TRACE(std::to_string(mask));
        umask(mask);
        const std::string path = dir + "/l" + std::to_string(mask) + ".kmp";
        Editor e;
        std::string msg;
        ASSERT_EQ(open_level(e, path, msg), OPEN_NEW) << msg;
        ASSERT_TRUE(place_object(e, OBJ_CRATE, 8, 8));
        ASSERT_TRUE(save_level(e, msg)) << msg;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Gives 0644 for the mask 022, 0600 for 077 and 0664 for 002. A fixed mode, or the private
        // one of a temporary file, would fail at least one of them.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
    umask(was);
}

TEST(Editing, UnsavedChangesOutliveAKillAndAreGoneOnceSaved) {
    const std::string home = private_home("edit_kept");
    const std::string path = scratch_dir("edit_kept_levels") + "/l.kmp";
    fs::copy_file(shipped(2), path);
    std::string msg;
    std::vector<object> changed;
    {
        // A run that ends without a save, as when the program is killed: only what was kept remains.
        Editor e;
        ASSERT_EQ(open_level(e, path, msg), OPEN_OK);
        // With nothing unsaved this succeeds without making a file, so true means that nothing is
        // at risk, not that a file exists.
        ASSERT_TRUE(keep_unsaved(e));
        EXPECT_FALSE(fs::exists(recovery_file(path))) << "nothing unsaved: nothing kept";
        ASSERT_TRUE(place_object(e, OBJ_SIGN, 200, 200));
        ASSERT_TRUE(move_start(e, 64, 96));
        ASSERT_TRUE(keep_unsaved(e));
        // Copied out of the block because the editor ends with it; the later checks compare the
        // recovered level with this.
        changed = current(e).objects;
    }
    // rfind with position 0 looks for the text at the very start alone, so this asks whether the
    // path begins with the folder below XDG_STATE_HOME.
    EXPECT_EQ(recovery_file(path).rfind(home + "/state/wingless/", 0), 0u) << recovery_file(path);
    Editor e;
    ASSERT_EQ(open_level(e, path, msg), OPEN_OK);
    EditLevel kept;
    long long when = 0;
    std::string kept_from;
    // Opening the level gives the file's own contents; the kept changes are asked for separately,
    // together with their time and the name of the file they came from.
    ASSERT_TRUE(kept_level(path, kept, when, &kept_from));
    EXPECT_EQ(kept_from, recovery_file(path));
    EXPECT_TRUE(same(kept.objects, changed));
    EXPECT_EQ(kept.start_x, 64);
    EXPECT_GT(when, 0);
    // Restored as one step: undo gives the file's level back; the restored file is this run's own.
    const std::vector<object> file = current(e).objects;
    replace_level(e, kept);
    // Taking the kept file over is what lets the save below remove it. Without that it would
    // belong to the earlier run and be offered again after its changes were saved.
    adopt_kept(e, kept_from);
    EXPECT_TRUE(unsaved(e));
    ASSERT_TRUE(undo(e));
    EXPECT_TRUE(same(current(e).objects, file));
    ASSERT_TRUE(redo(e));
    ASSERT_TRUE(save_level(e, msg)) << msg;
    EXPECT_FALSE(kept_level(path, kept, when));
    // Two levels of one name in two folders keep apart.
    EXPECT_NE(recovery_file(path), recovery_file(scratch_dir("edit_kept_other") + "/l.kmp"));
}

// Two editors on one level: neither removes the other's kept changes, and neither saves over
// what the other saved without being told to.
TEST(Editing, TwoEditorsOnOneLevelLoseNeithersWork) {
    private_home("edit_two_editors");
    const std::string path = scratch_dir("edit_two_editors_levels") + "/l.kmp";
    fs::copy_file(shipped(1), path);
    std::string msg;
    // Both editors live in one process, so their kept files must differ by editor; a name made
    // from the level's path and the process alone would be shared.
    Editor a, b;
    ASSERT_EQ(open_level(a, path, msg), OPEN_OK);
    ASSERT_EQ(open_level(b, path, msg), OPEN_OK);
    ASSERT_TRUE(place_object(a, OBJ_CRATE, 96, 96));
    ASSERT_TRUE(keep_unsaved(a));
    const std::vector<object> mine = current(a).objects;
    // B keeps changes of its own beside A's, then saves: A's stay kept.
    ASSERT_TRUE(place_object(b, OBJ_KEY, 200, 200));
    ASSERT_TRUE(keep_unsaved(b));
    // The name is fetched before the save, so that the check afterwards looks for the very file B
    // had kept.
    const std::string theirs_kept = kept_file_name(b);
    EXPECT_NE(theirs_kept, kept_file_name(a));
    // A has only kept its changes, which does not touch the level's file, so B may still save
    // without a question.
    EXPECT_FALSE(changed_on_disk(b));
    ASSERT_TRUE(save_level(b, msg)) << msg;
    EXPECT_FALSE(fs::exists(theirs_kept)) << "B removes its own kept file once saved";
    EditLevel kept;
    long long when = 0;
    std::string from;
    ASSERT_TRUE(kept_level(path, kept, when, &from));
    EXPECT_EQ(from, kept_file_name(a));
    EXPECT_TRUE(same(kept.objects, mine));
    EXPECT_TRUE(kept_now(a));
    // A's file thrown away by someone else: A keeps its changes again before it says they are kept.
    ASSERT_EQ(unlink(kept_file_name(a).c_str()), 0);
    // The answer has to come from the disk: the level has not changed since it was kept, yet the
    // file is gone.
    EXPECT_FALSE(kept_now(a));
    // Must write again although nothing was edited since the last time; skipping an unchanged
    // level here would leave A's work unprotected.
    ASSERT_TRUE(keep_unsaved(a));
    EXPECT_TRUE(kept_now(a));
    ASSERT_TRUE(kept_level(path, kept, when));
    EXPECT_TRUE(same(kept.objects, mine));
    // A's save would replace what B saved: refused until A says so.
    const std::string theirs = read_all(path);
    // A opened the file before B saved it, so what A read is no longer what the file holds.
    EXPECT_TRUE(changed_on_disk(a));
    EXPECT_FALSE(save_level(a, msg));
    EXPECT_NE(msg.find("changed by another"), std::string::npos) << msg;
    EXPECT_EQ(read_all(path), theirs);
    // A refused save must leave the kept file in place, as it is still the only copy of A's
    // changes on the disk.
    EXPECT_TRUE(fs::exists(kept_file_name(a)));
    // The third argument is the leave to replace what another wrote. The file then holds A's level
    // alone, without B's key.
    ASSERT_TRUE(save_level(a, msg, true)) << msg;
    int status = 0;
    EXPECT_TRUE(same(game_reads(path, status), mine));
    EXPECT_FALSE(kept_level(path, kept, when)) << "A's own kept file is gone once A saved";
    // And now A's save is the one B would replace.
    EXPECT_TRUE(changed_on_disk(b));
}

// What counts as the file changed under the editor since it was read.
TEST(Editing, AFileChangedOnDiskIsNotSavedOverWithoutAQuestion) {
    private_home("edit_changed_on_disk");
    struct Case {
        const char* name;
        bool file_at_open;
        std::string then;  // what happens to the file: "rewrite", "same", "remove", "create"
        bool changed;
    };
    // What counts is the contents, not the time of writing: the same bytes written again are no
    // change. A removed file is none either, since a save would destroy nothing, whereas a file
    // that has appeared since the opening holds something that a save would replace.
    const std::vector<Case> cases = {
        {"another program wrote another level there", true, "rewrite", true},
        {"the same bytes written again", true, "same", false},
        {"the file removed", true, "remove", false},
        {"a file made where there was none", false, "create", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_dir("edit_changed_on_disk_levels") + "/" + std::to_string(&c - cases.data()) + ".kmp";
        if (c.file_at_open) fs::copy_file(shipped(1), path);
        Editor e;
        std::string msg;
        ASSERT_EQ(open_level(e, path, msg), c.file_at_open ? OPEN_OK : OPEN_NEW);
        ASSERT_TRUE(place_object(e, OBJ_CRATE, 96, 96));
        // Level2's text takes the place of Level1's, or appears where no file was, so the bytes
        // differ from what the editor saw at the opening.
        if (c.then == "rewrite" || c.then == "create") write_file(path, read_all(shipped(2)));
        if (c.then == "same") write_file(path, read_all(shipped(1)));
        if (c.then == "remove") fs::remove(path);
        const std::string before = fs::exists(path) ? read_all(path) : "";
        EXPECT_EQ(changed_on_disk(e), c.changed);
        // Without leave to replace, the save must succeed exactly when nothing changed; after a
        // removal it makes the file again.
        EXPECT_EQ(save_level(e, msg), !c.changed) << msg;
        if (c.changed) {
            EXPECT_EQ(read_all(path), before);
        }
        // With leave each case saves, including those already saved one step before. The editor
        // must then take its own bytes as the file's known state, or the next save would raise a
        // question about itself.
        ASSERT_TRUE(save_level(e, msg, true)) << msg;
        EXPECT_FALSE(changed_on_disk(e)) << "its own save is no change";
    }
}

TEST(Editing, CommentsBetweenSectionsAreKeptOnSave) {
    const std::string path = scratch_dir("edit_comments") + "/l.kmp";
    write_file(path,
               "# A title\n\n# and a line about it\n[MAIN]\nobjects = 2\nplayerx = 40\nplayery = 380\n"
               "# the floor\n[object-1]\ntype = 2\nx = 0\ny = 448\nw = 64\nh = 32\nsolid = 1\n"
               "\n# the door, high up\n# (reached by a wall jump)\n[object-2]\ntype = 5\nx = 300\ny = 100\nw = 32\n"
               "h = 48\nsolid = 0\n# the end\n");
    Editor e;
    std::string msg;
    ASSERT_EQ(open_level(e, path, msg), OPEN_OK);
    // Moves the door, the second object, so the section below the two-line comment is rewritten
    // and its comment has to stay with it.
    ASSERT_TRUE(move_object(e, 1, 320, 96));
    ASSERT_TRUE(save_level(e, msg)) << msg;
    const std::string text = read_all(path);
    // The comments are looked for together with the section they stand above, so one that had
    // moved to another section would fail. The saved text puts a blank line between the header and
    // [MAIN], where the source had none.
    for (const char* kept : {"# A title\n\n# and a line about it\n\n[MAIN]", "# the floor\n[object-1]",
                             "# the door, high up\n# (reached by a wall jump)\n[object-2]", "# the end\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n---\n" << text;
    int status = 0;
    EXPECT_EQ(game_reads(path, status)[1].x, 320);
}

// A level whose lines end in \r, \r\n, \n\r or a mix is saved as the text it is edited into:
// its comments kept, one level in the file, each save written, the recovery file likewise.
TEST(Editing, ALevelWithAnyLineEndsIsSavedAsEdited) {
    private_home("edit_line_ends");
    const std::vector<std::string> lines = {
        "# A title", "", "# about it", "[MAIN]", "objects = 2", "playerx = 40", "playery = 380", "# the floor",
        "[object-1]", "type = 2", "x = 0", "y = 448", "w = 64", "h = 32", "solid = 1", "# the door",
        "[object-2]", "type = 5", "x = 300", "y = 400", "w = 32", "h = 48", "# the end"};
    struct Case {
        const char* name;
        std::vector<const char*> ends;  // used in turn
    };
    const std::vector<Case> cases = {
        {"LF", {"\n"}}, {"CR", {"\r"}}, {"CRLF", {"\r\n"}}, {"LFCR", {"\n\r"}}, {"mixed", {"\r\n", "\r", "\n"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (size_t k = 0; k < lines.size(); ++k) text += lines[k] + c.ends[k % c.ends.size()];
        const std::string path = scratch_dir("edit_line_ends_levels") + "/" + c.name + ".kmp";
        write_file(path, text);
        int status = 0;
        // The game's own reading of the file, taken before the editor touches it, is the measure
        // for what the editor must show.
        const std::vector<object> file = game_reads(path, status);
        ASSERT_EQ(status, LOAD_OK);
        ASSERT_EQ(file.size(), 2u);
        Editor e;
        std::string msg;
        ASSERT_EQ(open_level(e, path, msg), OPEN_OK);
        EXPECT_TRUE(same(current(e).objects, file));
        // The header is held with \n whatever the file used, and its blank line is neither lost
        // nor doubled; taking \r\n for two line ends would double it.
        EXPECT_EQ(e.header, "# A title\n\n# about it\n");
        // Equal results of find and rfind mean that [MAIN] does not occur twice, as it would if
        // the old text were kept as a comment above the new. Both would also agree if it were
        // missing, which the check of the first lines excludes.
        auto one_level = [](const std::string& t) {
            EXPECT_EQ(t.find("[MAIN]"), t.rfind("[MAIN]")) << t;
            EXPECT_EQ(t.find('\r'), std::string::npos) << t;
            EXPECT_EQ(t.rfind("# A title\n\n# about it\n\n[MAIN]\n", 0), 0u) << t;
            for (const char* kept : {"# the floor\n[object-1]", "# the door\n[object-2]", "# the end\n"})
                EXPECT_NE(t.find(kept), std::string::npos) << kept << "\n---\n" << t;
        };
        // Two saves, each of a change: both written, and read back as saved.
        ASSERT_TRUE(place_object(e, OBJ_CRATE, 96, 96));
        ASSERT_TRUE(save_level(e, msg)) << msg;
        one_level(read_all(path));
        EXPECT_TRUE(same(game_reads(path, status), current(e).objects));
        // The second save starts from the text the first one wrote, so it shows that the first
        // left neither a second level in the file nor a false sign of a change by another program.
        ASSERT_TRUE(move_object(e, 2, 128, 64));
        ASSERT_TRUE(save_level(e, msg)) << msg;
        one_level(read_all(path));
        EXPECT_TRUE(same(game_reads(path, status), current(e).objects));
        // Kept unsaved: the same text.
        ASSERT_TRUE(move_object(e, 1, 320, 96));
        ASSERT_TRUE(keep_unsaved(e));
        // The recovery file goes through the same checks as the level, since it must be readable
        // as a level when it is offered back.
        one_level(read_all(kept_file_name(e)));
        EditLevel kept;
        long long when = 0;
        ASSERT_TRUE(kept_level(path, kept, when));
        EXPECT_TRUE(same(kept.objects, current(e).objects));
    }
}

}  // namespace

namespace {

// The Save As line: characters typed at the cursor, and the keys that move it and remove, all by
// characters. "ï" and "é" are two bytes in UTF-8, "€" three, "𝄞" four.
TEST(NameLine, TypesAndEditsByCharactersNeverBytes) {
    // Stands for the scancode where the character alone decides what happens.
    const int none = 0;
    // The cursor is a place in bytes although the keys move it by characters: in the first case
    // six letters, a space and a last letter make 8 characters, but the two letters outside ASCII
    // bring the cursor to 10. In the second case the bytes are 3 + 4 = 7.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> keys;  // scancode, character
        const char* text;
        size_t cursor;
    } cases[] = {
        {"letters outside ASCII are kept",
         {{none, 'n'}, {none, 0xef}, {none, 'v'}, {none, 'e'}, {none, 'a'}, {none, 'u'}, {KEY_SPACE, ' '}, {none, 0xe9}},
         "n\xc3\xafveau \xc3\xa9", 10},
        {"three and four bytes", {{none, 0x20ac}, {none, 0x1d11e}}, "\xe2\x82\xac\xf0\x9d\x84\x9e", 7},
        {"Left then typing inserts before the last letter", {{none, 'a'}, {none, 0xe9}, {KEY_LEFT, 0}, {none, 'b'}},
         "ab\xc3\xa9", 2},
        {"Backspace takes the whole letter before", {{none, 'a'}, {none, 0xe9}, {KEY_BACKSPACE, 8}}, "a", 1},
        {"Delete takes the whole letter after", {{none, 0xe9}, {none, 'z'}, {KEY_HOME, 0}, {KEY_DEL, 127}}, "z", 0},
        {"Home and End", {{none, 'a'}, {none, 'b'}, {KEY_HOME, 0}, {none, 0xef}, {KEY_END, 0}, {none, 'c'}},
         "\xc3\xaf" "abc", 5},
        {"Right over a two-byte letter", {{none, 0xef}, {none, 'x'}, {KEY_HOME, 0}, {KEY_RIGHT, 0}, {none, '-'}},
         "\xc3\xaf-x", 3},
        {"the ends stop the cursor", {{KEY_LEFT, 0}, {KEY_BACKSPACE, 8}, {KEY_DEL, 127}, {KEY_RIGHT, 0}, {none, 'q'}},
         "q", 1},
        {"control characters are no letters", {{none, 'a'}, {KEY_TAB, 9}, {none, 0x7f}, {none, 0x85}}, "a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NameLine line;
        // The line's state carries over from key to key, so the keys of a case are applied in
        // order to one NameLine, and the text and cursor are checked at the end.
        for (const auto& [scancode, character] : c.keys) edit_name(line, scancode, character);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.cursor, c.cursor);
    }
    // The same text as in the first case: 10 bytes, of which the two second bytes of the longer
    // letters are not counted.
    EXPECT_EQ(char_count("n\xc3\xafveau \xc3\xa9"), 8u);
    // The character at place 1 is the a, which begins at byte 2 behind the two-byte letter. The
    // literal is split because a is a hex digit and would be read as part of \xa9.
    EXPECT_EQ(char_offset("\xc3\xa9" "a", 1), 2u);
}

}  // namespace
