// SPDX-License-Identifier: MIT
// The play frame: which picture goes where, and what covers what.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support.h"

namespace {

// One of each thing, placed apart so that each can be probed alone.
const char* const probe_level =
    "[MAIN]\nobjects = 8\nplayerx = 40\nplayery = 380\n"
    "[object-1]\ntype = 2\nx = 0\ny = 448\nw = 64\nh = 32\nsolid = 1\n"
    "[object-2]\ntype = 1\nx = 300\ny = 60\nw = 32\nh = 32\nsolid = 1\n"
    "[object-3]\ntype = 3\nx = 400\ny = 60\nw = 24\nh = 16\n"
    "[object-4]\ntype = 6\nx = 100\ny = 300\nw = 45\nh = 36\n"
    "[object-5]\ntype = 7\nx = 500\ny = 300\nw = 32\nh = 32\ntext = 2\n"
    "[object-6]\ntype = 9\nx = 200\ny = 300\nw = 32\nh = 32\n"
    "[object-7]\ntype = 5\nx = 560\ny = 380\nw = 32\nh = 48\n"
    "[object-8]\ntype = 4\nx = 310\ny = 70\nw = 64\nh = 16\n";

const int crate_i = 1, key_i = 2, robot_i = 3, odd_i = 5, platform_i = 7;

struct Rgb {
    int r, g, b;
};

Rgb pixel(BITMAP* b, int x, int y) {
    const int c = getpixel(b, x, y);
    return {getr32(c), getg32(c), getb32(c)};
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Whether every opaque pixel of sprite, put with its top-left corner at (x, y), shows in frame.
// With turn set, the sprite is expected turned a quarter clockwise about its centre.
bool shows(BITMAP* frame, BITMAP* sprite, int x, int y, bool turn = false) {
    if (sprite == nullptr) return false;
    const int mask = bitmap_mask_color(sprite);
    int checked = 0;
    for (int v = 0; v < sprite->h; ++v) {
        for (int u = 0; u < sprite->w; ++u) {
            // A quarter turn of a square picture: pixel (u, v) lands at (w-1-v, u). The rim is
            // left out, where the library's sampling may round either way.
            if (turn && (u == 0 || v == 0 || u == sprite->w - 1 || v == sprite->h - 1)) continue;
            const int c = getpixel(sprite, u, v);
            if (c == mask) continue;
            const int fx = turn ? x + sprite->w - 1 - v : x + u;
            const int fy = turn ? y + u : y + v;
            if (fx < 0 || fy < 0 || fx >= frame->w || fy >= frame->h) continue;
            if (!same(pixel(frame, fx, fy), pixel(sprite, u, v))) return false;
            ++checked;
        }
    }
    return checked > 0;
}

class PlayFrame : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = copy_content("draw");
        write_file(dir + "/Level1.kmp", probe_level);
        ASSERT_EQ(start_in(g, r, dir), -1);
        release_input(g);
        g.screen_state = SCREEN_PLAY;
        // The fly stands clear of everything unless a test moves it.
        g.ps.player.x = 200;
        g.ps.player.y = 120;
        g.ps.airborne = 0;
    }
    void TearDown() override {
        free_game(g);
        release_input(g);
    }
    BITMAP* draw() {
        clear_to_color(g.back_buffer, 0);
        draw_play_frame(g);
        return g.back_buffer;
    }
    object& obj(int i) { return current_objects(g)[static_cast<size_t>(i)]; }

    GameState g;
    Recorder r;
};

TEST_F(PlayFrame, SkyThenObjectsEachWithThePictureOfItsTypeAtItsCorner) {
    BITMAP* f = draw();
    const SpriteSet& s = g.sprites;
    EXPECT_TRUE(same(pixel(f, 639, 0), pixel(s.bac_bluesky, 639, 0)));
    EXPECT_TRUE(shows(f, s.dirt_ground, 0, 448));
    EXPECT_TRUE(shows(f, s.gold_key, 400, 60));
    EXPECT_TRUE(shows(f, s.sign_image, 500, 300));
    EXPECT_TRUE(shows(f, s.goal_image, 560, 380));
    // The platform comes later in the list than the crate it overlaps, so it covers it.
    EXPECT_TRUE(shows(f, s.grass_platform, 310, 70));
    EXPECT_FALSE(shows(f, s.wood_crate, 300, 60));
    obj(platform_i).x = 600;
    EXPECT_TRUE(shows(draw(), s.wood_crate, 300, 60));
}

TEST_F(PlayFrame, AnObjectOfATypeWithoutPictureLeavesTheSkyShowing) {
    BITMAP* f = draw();
    for (int y = 300; y < 332; y += 5)
        for (int x = 200; x < 232; x += 5)
            ASSERT_TRUE(same(pixel(f, x, y), pixel(g.sprites.bac_bluesky, x, y))) << x << "," << y;
    EXPECT_EQ(obj(odd_i).sprite, nullptr);
}

TEST_F(PlayFrame, ObjectsCoverTheFly) {
    g.ps.player.x = 304;
    g.ps.player.y = 64;
    obj(platform_i).x = 600;  // the crate alone over the fly
    BITMAP* f = draw();
    EXPECT_TRUE(shows(f, g.sprites.wood_crate, 300, 60));
    EXPECT_FALSE(shows(f, g.sprites.fly_stand, 304, 64));
    g.ps.player.x = 260;  // beside the crate the fly shows
    EXPECT_TRUE(shows(draw(), g.sprites.fly_stand, 260, 64));
}

struct Pose {
    const char* name;
    bool left, right;
    int airborne, state, facing, frame, facing_offset, draw_offset, spin;
    BITMAP* SpriteSet::*single;  // or a walking picture by index, or a frame slot
    int walk_r, walk_l;          // index into fly_walkr / fly_walkl, -1 if unused
    int dx;
    bool turned;
};

const Pose poses[] = {
    // Standing: no arrow held, on the ground; draw_offset does not apply.
    {"standing", false, false, 0, PLAYER_NORMAL, 1, 3, 0, 5, 0, &SpriteSet::fly_stand, -1, -1, 0, false},
    // Walking: the slot frame + facing_offset, shifted by draw_offset.
    {"walking right", false, true, 0, PLAYER_NORMAL, 1, 3, 0, 5, 0, nullptr, 3, -1, 5, false},
    {"walking left", true, false, 0, PLAYER_NORMAL, -1, 2, 10, 3, 0, nullptr, -1, 2, 3, false},
    {"pushing before the first step", true, false, 0, PLAYER_NORMAL, 1, 0, 0, 1, 0, nullptr, 0, -1, 1, false},
    // In the air: the jump pictures, the left one 4 px right, whatever the arrows.
    {"air facing right", true, false, 1, PLAYER_NORMAL, 1, 3, 0, 5, 0, &SpriteSet::fly_jumpr, -1, -1, 0, false},
    {"air facing left", false, false, 1, PLAYER_NORMAL, -1, 3, 10, 3, 0, &SpriteSet::fly_jumpl, -1, -1, 4, false},
    // Clinging: slot 32 or 42, shifted by draw_offset, whatever the keys.
    {"clinging right", false, false, 1, PLAYER_WALLGRAB, 1, 32, 0, 1, 0, &SpriteSet::fly_grabr, -1, -1, 1, false},
    {"clinging left", false, true, 1, PLAYER_WALLGRAB, -1, 32, 10, 5, 0, &SpriteSet::fly_grabl, -1, -1, 5, false},
    // Dying: turned by spin_angle 256ths, clockwise, about the picture's centre.
    {"dying, no turn", true, false, 1, PLAYER_DYING, -1, 3, 10, 3, 0, &SpriteSet::fly_die, -1, -1, 0, false},
    {"dying, a full turn", false, false, 0, PLAYER_DYING, 1, 3, 0, 5, 256, &SpriteSet::fly_die, -1, -1, 0, false},
    {"dying, a quarter", false, true, 0, PLAYER_DYING, 1, 3, 0, 5, 64, &SpriteSet::fly_die, -1, -1, 0, true},
    {"dying, a turn and a quarter", false, false, 1, PLAYER_DYING, 1, 3, 0, 5, 320, &SpriteSet::fly_die, -1, -1, 0, true},
};

TEST_F(PlayFrame, TheFlysPictureFollowsItsPoseAndTheArrowsHeldNow) {
    const SpriteSet& s = g.sprites;
    for (const Pose& c : poses) {
        SCOPED_TRACE(c.name);
        PlayerState& p = g.ps;
        p.airborne = c.airborne;
        p.player_state = c.state;
        p.facing = c.facing;
        p.frame = c.frame;
        p.facing_offset = c.facing_offset;
        p.draw_offset = c.draw_offset;
        p.spin_angle = c.spin;
        g.platform.held.key[KEY_LEFT] = c.left;
        g.platform.held.key[KEY_RIGHT] = c.right;
        BITMAP* want = c.single ? s.*(c.single) : c.walk_r >= 0 ? s.fly_walkr[c.walk_r] : s.fly_walkl[c.walk_l];
        BITMAP* f = draw();
        EXPECT_TRUE(shows(f, want, 200 + c.dx, 120, c.turned));
        // Nothing else is drawn where the fly is: no other pose, no other shift.
        EXPECT_FALSE(shows(f, want, 200 + c.dx + 1, 120, c.turned));
        if (c.turned) {
            EXPECT_FALSE(shows(f, want, 200, 120));
        }
        if (want != s.fly_stand) {
            EXPECT_FALSE(shows(f, s.fly_stand, 200, 120));
        }
    }
}

TEST_F(PlayFrame, ATakenKeyIsHiddenAndShowsAgainAfterTheRespawn) {
    EXPECT_TRUE(shows(draw(), g.sprites.gold_key, 400, 60));
    interact(g, key_i);
    EXPECT_FALSE(shows(draw(), g.sprites.gold_key, 400, 60));
    // Falling off the bottom: the launch, then "Game Over" and the respawn with the key back.
    g.ps.player.y = 480;
    fall_and_death(g);
    fall_and_death(g);
    ASSERT_EQ(r.messages, std::vector<std::string>{"Game Over"});
    EXPECT_TRUE(shows(draw(), g.sprites.gold_key, 400, 60));
}

TEST_F(PlayFrame, RobotsAreDrawnFromTheirFramesBesideTheirBoxByDirection) {
    const struct {
        int direction, frame, dx;
    } cases[] = {{1, 1, -15}, {1, 4, -15}, {1, 0, -15}, {-1, 11, 15}, {-1, 10, 15}, {-1, 14, 15}};
    RobotEntry& e = g.robots.entry[robot_i];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " frame " << c.frame);
        e.direction = c.direction;
        e.frame = c.frame;
        BITMAP* f = draw();
        EXPECT_TRUE(shows(f, e.frames[c.frame], 100 + c.dx, 300));
        EXPECT_FALSE(shows(f, e.frames[c.frame], 100, 300));
        EXPECT_FALSE(shows(f, e.frames[c.frame], 100 - c.dx, 300));
    }
    // The robot's own sprite field is not what is drawn.
    e.direction = 1;
    e.frame = 1;
    EXPECT_FALSE(shows(draw(), g.sprites.robot_standr, 85, 300));
}

// The pause box and its rows, page by page.
TEST_F(PlayFrame, ThePauseBoxDrawsItsPageWithTheHighlightOverEverything) {
    const Rgb box{128, 255, 167}, label{0, 167, 255}, outline{96, 96, 96};
    // The fly and a robot under the box.
    g.ps.player.x = 210;
    g.ps.player.y = 210;
    obj(robot_i).x = 300;
    obj(robot_i).y = 250;
    g.pause.paused = 1;
    const struct {
        int page, cursor;
        std::vector<const char*> labels;
    } pages[] = {
        {PAGE_MAIN, 2, {"Continue", "Options", "Menu", "Quit Game"}},
        {PAGE_OPTIONS, 0, {"Fullscreen", "Back"}},
        {PAGE_MENU, 1, {"Goto Menu", "Back"}},
        {PAGE_QUIT, 0, {"Quit Game", "Back"}},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.page);
        g.pause.pause_page = c.page;
        g.pause.pause_cursor = c.cursor;
        BITMAP* f = draw();
        // The box fills (200, 200) to (400, 300), corners included.
        EXPECT_TRUE(same(pixel(f, 200, 200), box));
        EXPECT_TRUE(same(pixel(f, 400, 300), box));
        EXPECT_TRUE(same(pixel(f, 212, 212), box));  // over the fly
        EXPECT_FALSE(same(pixel(f, 199, 250), box));
        EXPECT_FALSE(same(pixel(f, 401, 250), box));
        EXPECT_FALSE(same(pixel(f, 300, 301), box));

        // Each label at (250, 220 + 20 i), letter for letter as the built-in font draws it.
        BITMAP* want = create_bitmap(640, 480);
        clear_to_color(want, 0);
        for (size_t i = 0; i < c.labels.size(); ++i)
            textout_ex(want, font, c.labels[i], 250, 220 + 20 * static_cast<int>(i), makecol(255, 255, 255), -1);
        for (int y = 200; y <= 300; ++y) {
            for (int x = 226; x < 375; ++x) {
                const bool letter = getr32(getpixel(want, x, y)) == 255;
                ASSERT_EQ(same(pixel(f, x, y), label), letter) << x << "," << y;
            }
        }
        destroy_bitmap(want);

        // The outline (225, 210 + 20 c) to (375, 230 + 20 c) around the highlighted row only.
        const int top = 210 + 20 * c.cursor;
        for (int x = 225; x <= 375; x += 15) {
            EXPECT_TRUE(same(pixel(f, x, top), outline)) << x;
            EXPECT_TRUE(same(pixel(f, x, top + 20), outline)) << x;
        }
        for (int y = top; y <= top + 20; y += 4) {
            EXPECT_TRUE(same(pixel(f, 225, y), outline)) << y;
            EXPECT_TRUE(same(pixel(f, 375, y), outline)) << y;
        }
        for (int row = 0; row < static_cast<int>(c.labels.size()); ++row) {
            if (row == c.cursor || row == c.cursor - 1 || row == c.cursor + 1) continue;
            EXPECT_FALSE(same(pixel(f, 225, 220 + 20 * row), outline)) << row;
        }
        EXPECT_FALSE(same(pixel(f, 224, top + 10), outline));
        EXPECT_FALSE(same(pixel(f, 376, top + 10), outline));
    }
}

TEST_F(PlayFrame, TheSignBoxCoversEverythingWithItsTextInWhiteAt25And40) {
    g.ps.player.x = 10;
    g.ps.player.y = 10;
    g.sign.sign_open = 1;
    g.sign.sign_text = sign_texts[5];
    BITMAP* f = draw();

    BITMAP* want = create_bitmap(640, 480);
    clear_to_color(want, 0);
    textout_ex(want, font, sign_texts[5], 25, 40, makecol(255, 255, 255), -1);
    const Rgb white{255, 255, 255};
    int letters = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 620; ++x) {
            if (getr32(getpixel(want, x, y)) == 255) {
                ASSERT_TRUE(same(pixel(f, x, y), white)) << x << "," << y;
                ++letters;
            } else if (getpixel(g.sprites.textbox_image, x, y) != bitmap_mask_color(g.sprites.textbox_image)) {
                // Between the letters the box shows, over the fly.
                ASSERT_TRUE(same(pixel(f, x, y), pixel(g.sprites.textbox_image, x, y))) << x << "," << y;
            }
        }
    }
    destroy_bitmap(want);
    EXPECT_GT(letters, 100);
}

}  // namespace

TEST(SkyCopy, OnlyAPictureWithoutSeeThroughPixelsIsCopied) {
    headless_library();
    BITMAP* pic = create_bitmap_ex(32, 8, 8);
    clear_to_color(pic, makecol32(10, 20, 30));
    EXPECT_TRUE(fully_opaque(pic));
    putpixel(pic, 7, 7, bitmap_mask_color(pic));
    EXPECT_FALSE(fully_opaque(pic));
    destroy_bitmap(pic);
}

// The speaker sign after M: in the top right corner only, for as long as the state says, crossed
// out while muted; without it the frame is untouched.
TEST_F(PlayFrame, TheSpeakerSignShowsInTheTopRightCornerOnlyAfterM) {
    // WINGLESS_SIGN_FRAMES names a directory to keep the frames in, to look at them.
    const char* keep = std::getenv("WINGLESS_SIGN_FRAMES");
    const auto frame = [&](int ticks, int muted, const char* name) {
        g.sound.sign_ticks = ticks;
        g.sound.muted = static_cast<unsigned char>(muted);
        clear_to_color(g.back_buffer, 0);
        draw_play_frame(g);
        draw_sound_sign(g);
        if (keep != nullptr) save_bitmap((std::string(keep) + "/sound_sign_" + name + ".bmp").c_str(), g.back_buffer, nullptr);
        BITMAP* copy = create_bitmap(g.back_buffer->w, g.back_buffer->h);
        blit(g.back_buffer, copy, 0, 0, 0, 0, copy->w, copy->h);
        return copy;
    };
    BITMAP* plain = frame(0, 0, "none");
    BITMAP* plain_muted = frame(0, 1, "none_muted");
    BITMAP* on = frame(sound_sign_ticks, 0, "on");
    BITMAP* off = frame(1, 1, "muted");
    int changed = 0, differ = 0;
    for (int y = 0; y < plain->h; ++y) {
        for (int x = 0; x < plain->w; ++x) {
            const bool corner = x >= g.screen_width - 48 && y < 40;
            EXPECT_EQ(getpixel(plain_muted, x, y), getpixel(plain, x, y));
            if (getpixel(on, x, y) != getpixel(plain, x, y)) {
                ++changed;
                EXPECT_TRUE(corner) << x << "," << y;
            }
            if (getpixel(off, x, y) != getpixel(plain, x, y)) {
                EXPECT_TRUE(corner) << x << "," << y;
            }
            differ += getpixel(off, x, y) != getpixel(on, x, y);
        }
    }
    EXPECT_GT(changed, 200);
    EXPECT_GT(differ, 20);  // the cross
    for (BITMAP* b : {plain, plain_muted, on, off}) destroy_bitmap(b);
}

// Which pictures are copied is decided from their pixels when they are loaded; one with a single
// see-through pixel is still drawn masked, and both look the same as drawn masked.
TEST(SkyCopy, PicturesWithoutSeeThroughPixelsAreCopiedOthersDrawnMasked) {
    headless_library();
    BITMAP* whole = create_bitmap_ex(32, 20, 10);
    BITMAP* holed = create_bitmap_ex(32, 20, 10);
    clear_to_color(whole, makecol32(10, 20, 30));
    clear_to_color(holed, makecol32(40, 50, 60));
    putpixel(holed, 3, 4, bitmap_mask_color(holed));
    SpriteSet s;
    s.dirt_ground = whole;
    s.wood_crate = holed;
    note_opaque_pictures(s);
    ASSERT_EQ(s.opaque.size(), 1u);
    EXPECT_EQ(s.opaque[0], whole);

    BITMAP* dst = create_bitmap_ex(32, 64, 32);
    BITMAP* want = create_bitmap_ex(32, 64, 32);
    const struct {
        BITMAP* picture;
        int x, y;
    } cases[] = {{whole, 5, 6}, {holed, 5, 6}, {whole, -7, -3}, {holed, 50, 25}, {holed, -4, 20}};
    for (const auto& c : cases) {
        clear_to_color(dst, makecol32(200, 100, 0));
        clear_to_color(want, makecol32(200, 100, 0));
        draw_picture(s, dst, c.picture, c.x, c.y);
        draw_sprite(want, c.picture, c.x, c.y);
        for (int y = 0; y < dst->h; ++y)
            for (int x = 0; x < dst->w; ++x)
                ASSERT_EQ(getpixel(dst, x, y), getpixel(want, x, y)) << x << "," << y << " at " << c.x << "," << c.y;
    }
    // The see-through pixel shows what was under it.
    clear_to_color(dst, makecol32(200, 100, 0));
    draw_picture(s, dst, holed, 5, 6);
    EXPECT_EQ(getpixel(dst, 8, 10), makecol32(200, 100, 0));
    EXPECT_EQ(getpixel(dst, 9, 10), makecol32(40, 50, 60));
    destroy_bitmap(want);
    destroy_bitmap(dst);
    destroy_bitmap(holed);
    destroy_bitmap(whole);
}

// The see-through pixel is found in any corner, at the game's depth and at another.
TEST(SkyCopy, ASeeThroughPixelAnywhereIsFound) {
    headless_library();
    for (int depth : {16, 32}) {
        for (int at : {0, 1, 2, 3}) {
            BITMAP* pic = create_bitmap_ex(depth, 9, 5);
            clear_to_color(pic, makecol_depth(depth, 10, 20, 30));
            EXPECT_TRUE(fully_opaque(pic)) << depth;
            putpixel(pic, at % 2 ? 8 : 0, at / 2 ? 4 : 0, bitmap_mask_color(pic));
            EXPECT_FALSE(fully_opaque(pic)) << depth << " corner " << at;
            destroy_bitmap(pic);
        }
    }
}
