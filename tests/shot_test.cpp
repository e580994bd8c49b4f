// SPDX-License-Identifier: MIT
// The headless frame tool: the PNG it writes is the frame the game shows after the script.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Runs the tool in dir on a script; returns its exit status.
int shoot(const std::string& dir, const std::string& options, const std::string& script) {
    write_file(dir + "/shot.script", script);
    std::remove((dir + "/shot.png").c_str());
    const std::string cmd = "cd '" + dir + "' && '" WINGLESS_BINARY_DIR "/wingless-shot' " + options +
                            " shot.script shot.png >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class ShotTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = copy_content("shot");
        ASSERT_EQ(start_in(g, r, dir), -1);
        release_input(g);
    }
    void TearDown() override { free_game(g); }
    // Whether the PNG is, pixel for pixel, the game's frame drawn by draw with the pointer at (px, py).
    void expect_frame(void (*draw)(GameState&), int px, int py) {
        Image img;
        ASSERT_TRUE(read_png(dir + "/shot.png", img));
        ASSERT_EQ(img.w, 640);
        ASSERT_EQ(img.h, 480);
        clear_to_color(g.back_buffer, 0);
        draw(g);
        draw_sprite(g.back_buffer, g.sprites.mouse_cursor, px, py);
        int differ = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int c = getpixel(g.back_buffer, x, y);
                const unsigned char* p = &img.rgb[3 * (static_cast<size_t>(y) * 640 + static_cast<size_t>(x))];
                if (p[0] != getr32(c) || p[1] != getg32(c) || p[2] != getb32(c)) ++differ;
            }
        }
        EXPECT_EQ(differ, 0);
    }
    std::string dir;
    GameState g;
    Recorder r;
};

void title(GameState& g) { draw_title(g); }
void help(GameState& g) { draw_help(g); }
void play(GameState& g) { draw_play_frame(g); }

TEST_F(ShotTool, AnEmptyScriptShowsTheStartingScreenWithThePointer) {
    ASSERT_EQ(shoot(dir, "", ""), 0);
    start_game(g);
    expect_frame(play, 0, 0);
    ASSERT_EQ(shoot(dir, "--start title", "# nothing\n"), 0);
    expect_frame(title, 0, 0);
    ASSERT_EQ(shoot(dir, "--start help", ""), 0);
    expect_frame(help, 0, 0);
}

TEST_F(ShotTool, ShowsTheScreenTheScriptLeavesTheGameOn) {
    // ESC on the last tick: the game then shows the title, with the pointer where the script put it.
    ASSERT_EQ(shoot(dir, "", "@300,20\nS\n"), 0);
    expect_frame(title, 300, 20);
}

TEST_F(ShotTool, APausedGameShowsTheMenuBoxOverThePlayScreen) {
    start_game(g);
    release_input(g);
    g.platform.held.key[KEY_P] = 1;
    play_tick(g);
    release_input(g);
    for (int k = 0; k < 3; ++k) play_tick(g);
    ASSERT_EQ(g.pause.paused, 1);
    ASSERT_EQ(shoot(dir, "--pass 2", "@640,480 P\n3*-\n"), 0);
    expect_frame(play, 640, 480);
}

TEST_F(ShotTool, ABadScriptOrBadArgumentsWriteNothing) {
    const struct {
        const char* options;
        const char* script;
    } cases[] = {{"", "R\nK\n"}, {"--start menu", "R\n"}, {"--pass 0", "R\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(shoot(dir, c.options, c.script), 2);
        EXPECT_FALSE(std::ifstream(dir + "/shot.png").good());
    }
}

}  // namespace
