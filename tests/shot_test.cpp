// The headless frame tool: the PNG it writes is the frame the game shows after the script.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // row by row, three bytes a pixel
};

unsigned long be32(const std::string& s, size_t at) {
    unsigned long v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

// Reads the tool's PNG: 8-bit RGB, rows unfiltered. Returns false on anything else.
bool read_png(const std::string& path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string s = all.str();
    if (s.size() < 8 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string packed;
    for (size_t at = 8; at + 12 <= s.size();) {
        const unsigned long len = be32(s, at);
        const std::string type = s.substr(at + 4, 4);
        const std::string data = s.substr(at + 8, len);
        const unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(s.data() + at + 4), static_cast<uInt>(len + 4));
        if (be32(s, at + 8 + len) != crc) return false;
        if (type == "IHDR") {
            img.w = static_cast<int>(be32(data, 0));
            img.h = static_cast<int>(be32(data, 4));
            if (data.compare(8, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return false;
        }
        if (type == "IDAT") packed += data;
        at += 12 + len;
    }
    std::vector<unsigned char> raw(static_cast<size_t>(img.h) * (1 + 3 * static_cast<size_t>(img.w)));
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
        size != raw.size())
        return false;
    for (int y = 0; y < img.h; ++y) {
        const size_t row = static_cast<size_t>(y) * (1 + 3 * static_cast<size_t>(img.w));
        if (raw[row] != 0) return false;
        img.rgb.insert(img.rgb.end(), raw.begin() + static_cast<long>(row) + 1,
                       raw.begin() + static_cast<long>(row) + 1 + 3 * img.w);
    }
    return true;
}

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
        release_input();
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
    release_input();
    key[KEY_P] = 1;
    play_tick(g);
    release_input();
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
