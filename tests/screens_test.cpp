// SPDX-License-Identifier: MIT
// The title and help screens: the buttons under the pointer, starting a game, and Q.
#include <gtest/gtest.h>

#include <allegro.h>

#include <vector>

#include "support.h"

namespace {

// Fixture that loads the game's own content. Tests write the pointer, buttons and keys straight
// into g.platform.held, call the tick of a screen and look at the state it leaves, so no real
// mouse or keyboard takes part.
class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(start_in(g, rec, content_dir()), -1);
        release_input(g);
    }
    void TearDown() override {
        release_input(g);
        free_game(g);
    }
    GameState g;
    Recorder rec;
};

}  // namespace

// The box starts at (100, 200) and is 120 by 40. Both 220 and 240 still count while 221 and 241 do
// not, so it is one point wider and higher than its size.
TEST(PointerOver, BothEdgesCount) {
    struct Case {
        int px, py;
        bool over;
    } cases[] = {
        {100, 200, true}, {220, 240, true}, {221, 240, false}, {220, 241, false},
        {99, 220, false}, {150, 199, false}, {160, 220, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointer_over(100, 200, 120, 40, c.px, c.py), c.over) << c.px << "," << c.py;
}

TEST_F(Screens, TitleHoverFlagsFollowThePointer) {
    // Sizes come from the loaded pictures, so new artwork moves the tested edges along with it.
    const int pw = g.sprites.btn_play1->w, ph = g.sprites.btn_play1->h;
    const int hw = g.sprites.btn_help1->w, hh = g.sprites.btn_help1->h;
    struct Case {
        int x, y, play, help;
    } cases[] = {
        {100 + pw, 200 + ph, 1, 0}, {100 + pw + 1, 200, 0, 0}, {100, 260 + hh, 0, 1},
        {100 + hw, 260, 0, 1},      {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        g.platform.held.pointer_x = c.x;
        g.platform.held.pointer_y = c.y;
        // No mouse button is held, so pointing alone must leave the title screen in place.
        title_tick(g);
        EXPECT_EQ(g.title.play_hover, c.play) << c.x << "," << c.y;
        EXPECT_EQ(g.title.help_hover, c.help) << c.x << "," << c.y;
        EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    }
}

TEST_F(Screens, HeldButtonMovedOntoPlayStartsTheGame) {
    // The button goes down away from Play and stays down. Moving onto Play is enough; no new press
    // is needed there.
    g.platform.held.buttons = 1;
    g.platform.held.pointer_x = 10;
    g.platform.held.pointer_y = 10;
    title_tick(g);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    g.platform.held.pointer_x = 100;
    g.platform.held.pointer_y = 200;
    title_tick(g);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
    // The start position is stored with the level's objects, so the first object is where to read
    // it.
    const object& first = g.level_set.levels[0].object_list[0];
    EXPECT_EQ(g.ps.player.x, first.playerx);
    EXPECT_EQ(g.ps.player.y, first.playery);
}

TEST_F(Screens, HelpButtonShowsHelpAndHelpOnlyLeadsToPlay) {
    g.platform.held.buttons = 1;
    g.platform.held.pointer_x = 100;
    g.platform.held.pointer_y = 260;
    title_tick(g);
    EXPECT_EQ(g.screen_state, SCREEN_HELP);
    // Where the title's buttons were, the help screen has nothing.
    g.platform.held.pointer_x = 100;
    g.platform.held.pointer_y = 200;
    help_tick(g);
    EXPECT_EQ(g.screen_state, SCREEN_HELP);
    EXPECT_EQ(g.title.play_hover, 0);
    // Its Play button sits flush in the bottom-right corner; the far corner (640, 480) counts.
    const int w = g.sprites.btn_play1->w, h = g.sprites.btn_play1->h;
    // With the button up, hovering can be checked without starting the game.
    g.platform.held.buttons = 0;
    for (const auto& p : {std::pair<int, int>{640 - w, 480 - h}, {640, 480}}) {
        g.platform.held.pointer_x = p.first;
        g.platform.held.pointer_y = p.second;
        help_tick(g);
        EXPECT_EQ(g.title.play_hover, 1);
    }
    // The pointer's y is still 480 from the loop, so this is one pixel left of the button at its
    // bottom edge.
    g.platform.held.pointer_x = 640 - w - 1;
    help_tick(g);
    EXPECT_EQ(g.title.play_hover, 0);
    g.platform.held.pointer_x = 640;
    g.platform.held.buttons = 1;
    help_tick(g);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
}

TEST_F(Screens, QQuitsFromTitleAndHelp) {
    g.platform.held.key[KEY_Q] = 1;
    title_tick(g);
    EXPECT_EQ(g.quit_flag, 1);
    // The title tick has set the flag; it is cleared so that the second check shows what the help
    // tick does. Q stays held throughout.
    g.quit_flag = 0;
    g.screen_state = SCREEN_HELP;
    help_tick(g);
    EXPECT_EQ(g.quit_flag, 1);
}

TEST_F(Screens, NewGameResetsOnlyScreenLevelPositionAndKeys) {
    // Each field gets a value that a reset would change, so the checks below tell what start_game
    // clears from what it leaves alone.
    g.progress.current_level = 3;
    g.progress.key_taken[0] = 1;
    g.ps.velocity = -7;
    g.ps.facing = -1;
    g.ps.spin_angle = 25;
    g.pause.pause_page = PAGE_MENU;
    g.sign.sign_open = 1;
    start_game(g);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
    EXPECT_EQ(g.progress.current_level, 0);
    EXPECT_EQ(g.progress.key_taken[0], 0);
    EXPECT_EQ(g.ps.velocity, -7);
    EXPECT_EQ(g.ps.facing, -1);
    EXPECT_EQ(g.ps.spin_angle, 25);
    EXPECT_EQ(g.pause.pause_page, PAGE_MENU);
    EXPECT_EQ(g.sign.sign_open, 1);
}

namespace {

// The index of the level's first object of a type, -1 when it has none.
int first_of(const GameState& g, int level, int type) {
    // Works on any loaded level, not just the current one. Callers check for -1 before they use
    // the result as an index.
    const std::vector<object>& objects = g.level_set.levels[level].object_list;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].type == type) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(Screens, PlayAfterEscInALaterLevelStartsAtLevelOneWithEveryKeyInPlaceAndEveryDoorShut) {
    // Level 1 finished (its key, then its door), level 2's key taken too, then ESC in level 2.
    start_game(g);
    ASSERT_GE(first_of(g, 0, OBJ_KEY), 0);
    ASSERT_GE(first_of(g, 1, OBJ_KEY), 0);
    // interact is called with the object's index, so the fly need not walk there. The key has to
    // come before the door, which otherwise does not lead on.
    interact(g, first_of(g, 0, OBJ_KEY));
    interact(g, first_of(g, 0, OBJ_GOAL));
    ASSERT_EQ(g.progress.current_level, 1);
    interact(g, first_of(g, 1, OBJ_KEY));
    ASSERT_EQ(g.progress.key_taken[0], 1);
    ASSERT_EQ(g.progress.key_taken[1], 1);
    // ESC during play goes back to the title, leaving both keys marked as taken.
    g.platform.held.key[KEY_ESC] = 1;
    play_tick(g);
    release_input(g);
    ASSERT_EQ(g.screen_state, SCREEN_TITLE);

    // Play on the title.
    g.platform.held.pointer_x = g.title.play_x + 1;
    g.platform.held.pointer_y = g.title.play_y + 1;
    g.platform.held.buttons = 1;
    title_tick(g);
    release_input(g);
    ASSERT_EQ(g.screen_state, SCREEN_PLAY);
    EXPECT_EQ(g.progress.current_level, 0);
    // Looks at the second level too: a new game has to put back the keys of later levels, not just
    // the first one's.
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(g.progress.key_taken[level], 0);
        // The picture is checked as well as the flag, since a key could count as untaken and still
        // not be shown as one.
        EXPECT_EQ(g.level_set.levels[level].object_list[static_cast<size_t>(first_of(g, level, OBJ_KEY))].sprite,
                  g.sprites.gold_key);
    }
    // Level 1's door does nothing until its key is taken again.
    interact(g, first_of(g, 0, OBJ_GOAL));
    EXPECT_EQ(g.progress.current_level, 0);
    interact(g, first_of(g, 0, OBJ_KEY));
    interact(g, first_of(g, 0, OBJ_GOAL));
    EXPECT_EQ(g.progress.current_level, 1);
}

namespace {

bool white(BITMAP* b, int x, int y) {
    // The 32-bit colour functions need a bitmap of that depth. Outside the bitmap getpixel returns
    // -1, whose channels all read 255, so such points count as white.
    const int c = getpixel(b, x, y);
    return getr32(c) == 255 && getg32(c) == 255 && getb32(c) == 255;
}

// The first row and column, from the top-left, where the buffer differs from white inside a box.
std::pair<int, int> first_drawn(BITMAP* b, int x0, int y0, int x1, int y1) {
    // Row and column are searched separately and may come from different pixels: together they
    // give the top and left edges of what is drawn. Each stays -1 if the box is all white.
    int fx = -1, fy = -1;
    for (int y = y0; y <= y1 && fy < 0; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!white(b, x, y)) { fy = y; break; }
    for (int x = x0; x <= x1 && fx < 0; ++x)
        for (int y = y0; y <= y1; ++y)
            if (!white(b, x, y)) { fx = x; break; }
    return {fx, fy};
}

}  // namespace

TEST_F(Screens, HighlightedPlayIsDrawnFourPixelsUpAndLeft) {
    // Work out where each picture's first drawn pixel lies in the picture, then find it on screen.
    BITMAP* b = g.back_buffer;
    for (int hover = 0; hover <= 1; ++hover) {
        BITMAP* pic = hover ? g.sprites.btn_play2 : g.sprites.btn_play1;
        // first_drawn looks for anything not white, so the picture needs a white ground here.
        clear_to_color(b, makecol(255, 255, 255));
        draw_sprite(b, pic, 300, 300);
        // Subtracting 300 from this gives the picture's own empty margin.
        const auto alone = first_drawn(b, 300, 300, 300 + pic->w, 300 + pic->h);
        g.title.play_hover = hover;
        clear_bitmap(b);
        draw_title(g);
        // The box leaves 10 pixels above and to the left of Play at (100, 200), room for the shift
        // of 4, and ends above Help at y 260.
        const auto on_title = first_drawn(b, 90, 190, 240, 245);
        const int offset = hover ? -4 : 0;
        // With a margin of 2 columns alone.first is 302, so the title should show 102, or 98 when
        // highlighted.
        EXPECT_EQ(on_title.first, alone.first - 300 + 100 + offset) << "hover " << hover;
        EXPECT_EQ(on_title.second, alone.second - 300 + 200 + offset) << "hover " << hover;
    }
}

TEST_F(Screens, InstructionsStartTenPixelsBelowTheTitle) {
    BITMAP* b = g.back_buffer;
    // Cleared to black first, so white in the band below must have been painted by draw_help.
    clear_bitmap(b);
    draw_help(g);
    const int t = g.sprites.menu_title->h;
    // The band between the title and the instructions is white.
    for (int x = 0; x < 640; x += 7)
        for (int y = t; y < t + 10; ++y) ASSERT_TRUE(white(b, x, y)) << x << "," << y;
    // The instructions' own first row shows at t + 10.
    BITMAP* ins = g.sprites.instructions_image;
    // Pixels of the mask colour are not drawn by Allegro's sprite functions, so the search passes
    // over them.
    const int mask = bitmap_mask_color(ins);
    int drawn_row = -1;
    for (int y = 0; y < ins->h && drawn_row < 0; ++y)
        for (int x = 0; x < ins->w; ++x)
            if (getpixel(ins, x, y) != mask) {
                const int c = getpixel(ins, x, y);
                // Compared channel by channel, which leaves the unused fourth byte of a 32-bit
                // pixel out of it.
                const int s = getpixel(b, x, t + 10 + y);
                EXPECT_EQ(getr32(s), getr32(c));
                EXPECT_EQ(getg32(s), getg32(c));
                EXPECT_EQ(getb32(s), getb32(c));
                drawn_row = y;
                break;
            }
    // Fails if the picture holds nothing but mask colour, when no pixel would have been compared.
    EXPECT_GE(drawn_row, 0);
}

namespace {

// One tick a pass of the frame loop, with the keyboard as held.
void pass_ticks(GameState& g, int n) {
    for (int k = 0; k < n; ++k) {
        // Set to 1 before each pass instead of added to, so that ticks cannot pile up from one
        // pass to the next.
        speed_counter = 1;
        run_frame_pass(g);
    }
    speed_counter = 0;
}

}  // namespace

TEST_F(Screens, EnterOrSpacePlaysFromTheTitleAndTheHelpScreen) {
    g.platform.draw_frames = 0;
    struct Case {
        int screen, key;
    } cases[] = {{SCREEN_TITLE, KEY_ENTER}, {SCREEN_TITLE, KEY_SPACE}, {SCREEN_HELP, KEY_ENTER}, {SCREEN_HELP, KEY_SPACE}};
    for (const Case& c : cases) {
        release_input(g);
        g.screen_state = c.screen;
        // Passes with no key held come first, so that the key set below is a new press and not one
        // held over from before.
        pass_ticks(g, 2);
        ASSERT_EQ(g.screen_state, c.screen) << "nothing held";
        g.platform.held.key[c.key] = 1;
        pass_ticks(g, 1);
        EXPECT_EQ(g.screen_state, SCREEN_PLAY) << "screen " << c.screen << ", key " << c.key;
        const object& first = g.level_set.levels[0].object_list[0];
        EXPECT_EQ(g.ps.player.x, first.playerx);
        release_input(g);
        // A pass with the keys up lets the next case's press count as a new one.
        pass_ticks(g, 1);
    }
}

TEST_F(Screens, TheEnterThatChoseGotoMenuIsNoPlayUntilLetGo) {
    g.platform.draw_frames = 0;
    // The game is started with SPACE, so that ENTER is first pressed in the pause menu.
    g.platform.held.key[KEY_SPACE] = 1;
    pass_ticks(g, 1);
    ASSERT_EQ(g.screen_state, SCREEN_PLAY);
    release_input(g);
    pass_ticks(g, 30);
    g.pause.paused = 1;
    g.pause.pause_page = PAGE_MENU;  // "Goto Menu" highlighted
    g.pause.pause_repeat = 5;
    pass_ticks(g, 1);
    g.platform.held.key[KEY_ENTER] = 1;
    pass_ticks(g, 1);
    ASSERT_EQ(g.screen_state, SCREEN_TITLE);
    // ENTER is still down from the menu. Without the rule tested here, the first of these passes
    // would start a new game.
    pass_ticks(g, 10);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE) << "the ENTER held on from the pause menu";
    g.platform.held.key[KEY_ENTER] = 0;
    // One pass has to see the key up before the next press counts.
    pass_ticks(g, 1);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
    g.platform.held.key[KEY_ENTER] = 1;
    pass_ticks(g, 1);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY) << "a fresh ENTER";
}
