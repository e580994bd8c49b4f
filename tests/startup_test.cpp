// SPDX-License-Identifier: MIT
// Content start-up: every picture and level is loaded, and each missing file is reported with
// its message and the exit status the game ends with.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdlib>
#include <filesystem>

#include "support.h"

namespace fs = std::filesystem;

// Runs content start-up through start_in and checks its return value, the messages caught by the
// Recorder and the state left in GameState. A return of -1 means that the game goes on; other
// values are exit statuses. Tests that need damaged content change a scratch copy made by
// copy_content, so the real content folder stays whole. Each run gets a new GameState and
// Recorder, and free_game releases what was loaded once the checks are done.
TEST(Startup, FullContentStartsWithoutMessages) {
    GameState g;
    Recorder r;
    ASSERT_EQ(start_in(g, r, content_dir()), -1);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    EXPECT_NE(g.back_buffer, nullptr);
    EXPECT_EQ(g.back_buffer->w, 640);
    EXPECT_EQ(g.back_buffer->h, 480);
    EXPECT_EQ(g.ps.player.w, g.sprites.fly_stand->w);
    EXPECT_EQ(g.ps.player.h, g.sprites.fly_stand->h);
    EXPECT_EQ(g.ps.player.sprite, g.sprites.fly_stand);
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_GT(g.level_set.object_count[slot], 0) << "level " << slot + 1;
        EXPECT_EQ(g.level_set.object_count[slot], static_cast<int>(g.level_set.levels[slot].object_list.size()));
    }
    // Slots count from 0 while level names count from 1, so 7 is the eighth level.
    EXPECT_EQ(g.level_set.last_level, 7);
    EXPECT_GE(g.robots.entry.size(), 91u);
    for (int k : g.progress.key_index) EXPECT_EQ(k, -1);
    EXPECT_NE(g.sprites.taken_marker, nullptr);
    free_game(g);
}

// The messages are compared as a whole list, so their number, order and exact text all matter.
struct MissingCase {
    const char* name;
    std::vector<std::string> removed;
    std::vector<std::string> messages;
    int status;  // -1: start-up goes on
};

TEST(Startup, MissingFilesAreReported) {
    // The combined cases pin down the order of loading: sign, text box, instructions, with the
    // first missing picture ending start-up. Level 1 is special: missing alone it gives a message
    // and status -1, but a missing level 2 after it gives status 1.
    const MissingCase cases[] = {
        {"archive", {"datafile.dat"}, {"Unable to load 'datafile.dat'.\n"}, 1},
        {"goal picture", {"goal.bmp"}, {"ERROR:\nUnable to load goal.bmp"}, 1},
        {"sign picture", {"sign.bmp"}, {"ERROR:\nUnable to load sign.bmp"}, 1},
        {"text box", {"textbox2.bmp"}, {"ERROR:\nUnable to load textbox2.bmp"}, 1},
        {"instructions", {"instructions.bmp"}, {"ERROR:\nUnable to load instructions.bmp"}, 1},
        {"sign and text box: only the sign is named", {"sign.bmp", "textbox2.bmp"},
         {"ERROR:\nUnable to load sign.bmp"}, 1},
        {"text box and instructions", {"instructions.bmp", "textbox2.bmp"},
         {"ERROR:\nUnable to load textbox2.bmp"}, 1},
        {"first level: the game goes on", {"Level1.kmp"}, {"Error loading level 1!"}, -1},
        {"first and second level", {"Level1.kmp", "Level2.kmp"},
         {"Error loading level 1!", "Error loading level 2!"}, 1},
        {"third level", {"Level3.kmp"}, {"Error loading level 3!"}, 1},
        {"fifth and sixth level: the sixth is never read", {"Level5.kmp", "Level6.kmp"},
         {"Error loading level 5!"}, 1},
        {"eighth level", {"Level8.kmp"}, {"Error loading level 8!"}, 1},
    };
    for (const MissingCase& c : cases) {
        // Each case needs a new copy, because the files removed for the case before must be back.
        const std::string dir = copy_content("missing");
        for (const std::string& f : c.removed) fs::remove(fs::path(dir) / f);
        GameState g;
        Recorder r;
        EXPECT_EQ(start_in(g, r, dir), c.status) << c.name;
        EXPECT_EQ(r.messages, c.messages) << c.name;
        if (c.status >= 0) {
            EXPECT_EQ(g.back_buffer, nullptr) << c.name;
        }
        free_game(g);
    }
}

// Level 1 declares no objects, and level 4 declares three but has only a section for object 2.
// Both messages are expected, because the failure of level 1 doesn't stop the loading while that
// of level 4 does.
TEST(Startup, LevelThatHoldsNoObjectsFailsLikeAMissingOne) {
    const std::string dir = copy_content("empty-level");
    write_file(dir + "/Level1.kmp", "[MAIN]\nobjects = 0\n");
    write_file(dir + "/Level4.kmp", "[MAIN]\nobjects = 3\n[object-2]\ntype = 1\n");
    GameState g;
    Recorder r;
    EXPECT_EQ(start_in(g, r, dir), 1);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Error loading level 1!", "Error loading level 4!"}));
    free_game(g);
}

// Level 1 promises two objects but has no section for them. Start-up still returns -1, and
// pressing the play button must then leave the title screen showing.
TEST(Startup, EmptyFirstLevelKeepsTheTitle) {
    const std::string dir = copy_content("empty-first");
    write_file(dir + "/Level1.kmp", "[MAIN]\nobjects = 2\n");
    GameState g;
    Recorder r;
    ASSERT_EQ(start_in(g, r, dir), -1);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Error loading level 1!"});
    // Input is cleared before the press is written straight into held, so nothing left over from
    // start-up mixes with it.
    release_input(g);
    g.platform.held.pointer_x = g.title.play_x + 5;
    g.platform.held.pointer_y = g.title.play_y + 5;
    g.platform.held.buttons = 1;
    title_tick(g);
    release_input(g);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    free_game(g);
}

TEST(Startup, MissingArchiveNamesAreEachNamed) {
    const std::string dir = copy_content("missing-names");
    // The commands are joined with &&, so the status is 0 only if both entries were deleted. They
    // are deleted in the opposite order to the expected messages, which shows that the reports
    // don't follow the order of deletion.
    const std::string cmd = "cd '" + dir + "' && dat datafile.dat -d fly_walkr3 >/dev/null && dat datafile.dat -d btn_help1 >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    GameState g;
    Recorder r;
    EXPECT_EQ(start_in(g, r, dir), 1);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Unable to load btn_help1.\n", "Unable to load fly_walkr3.\n"}));
    free_game(g);
}

TEST(Startup, SpritesAreBoundByType) {
    const std::string dir = copy_content("binding");
    // Types 1 to 7 each have a sprite; 0, 8 and -5 lie outside that range and must end up with a
    // null one.
    write_file(dir + "/Level1.kmp",
               "[MAIN]\nobjects = 10\nplayerx = 1\nplayery = 2\n"
               "[object-1]\ntype = 1\n[object-2]\ntype = 2\n[object-3]\ntype = 3\n[object-4]\ntype = 4\n"
               "[object-5]\ntype = 5\nw = 1\nh = 1\n[object-6]\ntype = 6\n[object-7]\ntype = 7\n"
               "[object-8]\ntype = 0\n[object-9]\ntype = 8\n[object-10]\ntype = -5\n");
    GameState g;
    Recorder r;
    ASSERT_EQ(start_in(g, r, dir), -1);
    const SpriteSet& s = g.sprites;
    // This table has to be built after start_in, since it copies the sprite pointers that loading
    // fills in.
    const BITMAP* expected[] = {s.wood_crate, s.dirt_ground, s.gold_key, s.grass_platform, s.goal_image,
                                s.robot_standr, s.sign_image, nullptr, nullptr, nullptr};
    const auto& list = g.level_set.levels[0].object_list;
    // A fatal check, because the loop below indexes the ten expected entries by position in the
    // list.
    ASSERT_EQ(list.size(), 10u);
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].sprite, expected[i]) << "object " << i;
    free_game(g);
}
