// SPDX-License-Identifier: MIT
// The folder made for a play of a player's levels where links cannot be made (Windows): copies
// of what the game's reader read, the shipped level in place of one it refuses, nothing left
// behind when nothing can be played.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/play_folder.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string good_level = "[MAIN]\nobjects = 1\nplayerx = 24\nplayery = 380\n[object-1]\ntype = 2\nx = 0\ny = 416\nw = 64\nh = 32\n";
const std::string bad_level = "[MAIN]\nplayerx = 24\n";  // no objects count: the game stops at it

// A stand-in for the shipped folder: the game's files and eight levels, besides the programs
// and texts that a play does not need.
std::string shipped_folder() {
    const std::string dir = scratch_dir("play_shipped");
    for (const char* name : {"datafile.dat", "sounds.dat", "goal.bmp", "wingless.exe", "README.txt"})
        write_file(dir + "/" + name, std::string("bytes of ") + name);
    for (int k = 1; k <= 8; ++k) write_file(dir + "/Level" + std::to_string(k) + ".kmp", "shipped " + std::to_string(k));
    return dir;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PlayFolder, CopiesWhatWasReadAndPutsTheShippedLevelInPlaceOfOneRefused) {
    const std::string shipped = shipped_folder();
    const std::string mine = scratch_dir("play_mine");
    write_file(mine + "/Level1.kmp", good_level);
    write_file(mine + "/Level3.kmp", bad_level);
    write_file(mine + "/Level9.kmp", good_level);  // not one of the eight
    const std::string parent = scratch_dir("play_parent") + "/made/here";
    PlayFolder f;
    std::string words;
    ASSERT_EQ(make_play_folder(mine, shipped, parent, f, words), PLAY_READY) << words;
    EXPECT_EQ(f.own_levels, 1);
    EXPECT_EQ(f.path, parent + "/play-1");
    EXPECT_EQ(read_text(f.path + "/Level1.kmp"), good_level);
    EXPECT_EQ(read_text(f.path + "/Level3.kmp"), "shipped 3");
    EXPECT_EQ(read_text(f.path + "/Level2.kmp"), "shipped 2");
    EXPECT_EQ(read_text(f.path + "/datafile.dat"), "bytes of datafile.dat");
    const std::vector<std::string> want = {"Level1.kmp", "Level2.kmp", "Level3.kmp", "Level4.kmp", "Level5.kmp",
                                           "Level6.kmp", "Level7.kmp", "Level8.kmp", "datafile.dat", "goal.bmp",
                                           "sounds.dat"};
    EXPECT_EQ(names_in(f.path), want);
    EXPECT_NE(words.find("Level3.kmp cannot be played: "), std::string::npos) << words;
    EXPECT_NE(words.find("the shipped Level3.kmp is played in its place"), std::string::npos) << words;
    EXPECT_EQ(words.find("Level1.kmp"), std::string::npos) << words;

    // A second play beside it gets a folder of its own; each is removed whole.
    PlayFolder g;
    std::string more;
    ASSERT_EQ(make_play_folder(mine, shipped, parent, g, more), PLAY_READY) << more;
    EXPECT_EQ(g.path, parent + "/play-2");
    const std::string first = f.path;
    remove_play_folder(f);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(f.path.empty());
    EXPECT_TRUE(fs::exists(g.path + "/Level1.kmp"));
    remove_play_folder(g);
    EXPECT_TRUE(fs::is_empty(parent));
}

TEST(PlayFolder, NothingIsMadeWhenNothingCanBePlayed) {
    const std::string shipped = shipped_folder();
    const std::string base = scratch_dir("play_none");
    write_file(base + "/a-file", "x");
    fs::create_directories(base + "/empty");
    fs::create_directories(base + "/broken");
    write_file(base + "/broken/Level2.kmp", bad_level);
    fs::create_directories(base + "/folder-named-level/Level1.kmp");
    struct Case {
        std::string folder;
        int status;
        std::string words;
    } cases[] = {
        {base + "/missing", PLAY_REFUSED, "there is no folder " + base + "/missing"},
        {base + "/a-file", PLAY_REFUSED, base + "/a-file is a file, not a folder: give the folder that holds the levels"},
        {base + "/empty", PLAY_REFUSED, "no levels in " + base + "/empty (they are named Level1.kmp to Level8.kmp)"},
        {base + "/broken", PLAY_NONE_READ, "none of the levels in " + base + "/broken can be played, so the game is not started"},
        {base + "/folder-named-level", PLAY_NONE_READ, "Level1.kmp cannot be played: it is a folder, not a file"},
    };
    const std::string parent = scratch_dir("play_none_parent");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        PlayFolder f;
        std::string words;
        EXPECT_EQ(make_play_folder(c.folder, shipped, parent, f, words), c.status);
        EXPECT_NE(words.find(c.words), std::string::npos) << words;
        EXPECT_TRUE(f.path.empty());
        EXPECT_TRUE(fs::is_empty(parent)) << "left behind in " << parent;
    }
}
