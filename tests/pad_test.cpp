// SPDX-License-Identifier: MIT
// The gamepad: what each stick and button holds on each screen, and the pad playing the game
// through the same held tests as the keyboard.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// A pad of the usual layout: two sticks, the triggers, the D-pad's hat (eight axes).
PadState usual_pad() {
    PadState p;
    p.sticks = 4;
    for (int s = 0; s < 4; ++s) p.stick_axes[s] = 2;
    p.stick_pos[1][0] = -128;  // the left trigger at rest, paired with the right stick's x
    p.stick_pos[2][1] = -128;  // the right trigger at rest, paired with the right stick's y
    return p;
}

PadState buttons(unsigned bits) {
    PadState p = usual_pad();
    p.buttons = bits;
    return p;
}

PadState stick(int s, int x, int y, PadState p = usual_pad()) {
    p.stick_pos[s][0] = x;
    p.stick_pos[s][1] = y;
    return p;
}

const int inputs[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_X, KEY_P, KEY_ENTER, KEY_ESC, KEY_Q, CHOOSE_PLAY, CHOOSE_HELP};

std::string name_of(int input) {
    switch (input) {
        case KEY_LEFT: return "LEFT";
        case KEY_RIGHT: return "RIGHT";
        case KEY_UP: return "UP";
        case KEY_DOWN: return "DOWN";
        case KEY_X: return "X";
        case KEY_P: return "P";
        case KEY_ENTER: return "ENTER";
        case KEY_ESC: return "ESC";
        case KEY_Q: return "Q";
        case CHOOSE_PLAY: return "choose Play";
        case CHOOSE_HELP: return "choose Help";
        default: return "?";
    }
}

// Every input the pad holds in a place, by name, in the order of `inputs`.
std::string held_by(const PadState& pad, int place, unsigned usable = ~0u) {
    std::string out;
    for (int in : inputs)
        if (pad_holds(pad, place, in, usable)) out += (out.empty() ? "" : " ") + name_of(in);
    return out;
}

const unsigned A = 1u << PAD_A, B = 1u << PAD_B, X = 1u << PAD_X, Y = 1u << PAD_Y;
const unsigned BACK = 1u << PAD_BACK, START = 1u << PAD_START;

}  // namespace

TEST(PadMapping, WhatEachPartHoldsInEachPlace) {
    PadState lone_dpad;  // an old pad: its D-pad is its only stick
    lone_dpad.sticks = 1;
    lone_dpad.stick_axes[0] = 2;
    PadState six_axes = stick(2, 0, -128, PadState{});  // sticks, triggers: the layout is unknown
    six_axes.sticks = 3;
    for (int s = 0; s < 3; ++s) six_axes.stick_axes[s] = 2;
    const struct {
        const char* what;
        PadState pad;
        const char* menus;  // held on the title and help screens
        const char* play;
        const char* pause;  // the pause menu open
    } cases[] = {
        {"no pad", PadState{}, "", "", ""},
        {"a pad at rest, triggers at their end", usual_pad(), "", "", ""},
        {"left stick within the dead zone", stick(0, pad_dead_zone, -pad_dead_zone), "", "", ""},
        {"left stick just beyond it, right", stick(0, pad_dead_zone + 1, 0), "RIGHT", "RIGHT", "RIGHT"},
        {"left stick left", stick(0, -128, 10), "LEFT", "LEFT", "LEFT"},
        {"left stick up and right", stick(0, 90, -90), "RIGHT UP", "RIGHT UP", "RIGHT UP"},
        {"left stick down", stick(0, 0, 128), "DOWN", "DOWN", "DOWN"},
        {"D-pad left", stick(3, -127, 0), "LEFT", "LEFT", "LEFT"},
        {"D-pad up", stick(3, 0, -127), "UP", "UP", "UP"},
        {"D-pad of a pad with no other stick, right", stick(0, 127, 0, lone_dpad), "RIGHT", "RIGHT", "RIGHT"},
        {"right stick of the usual pad", stick(1, 0, 127), "", "", ""},
        {"a trigger at rest on an unknown layout", six_axes, "", "", ""},
        {"A", buttons(A), "choose Play", "UP", "ENTER"},
        {"B", buttons(B), "", "DOWN", ""},
        {"X", buttons(X), "", "X", ""},
        {"Y", buttons(Y), "choose Help", "", ""},
        {"Back", buttons(BACK), "", "ESC", ""},
        {"Start", buttons(START), "choose Play", "P", ""},
        {"A and B together", buttons(A | B), "choose Play", "UP DOWN", "ENTER"},
        {"a button beyond the named ones", buttons(1u << 9), "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(held_by(c.pad, PAD_ON_MENUS), c.menus);
        EXPECT_EQ(held_by(c.pad, PAD_IN_PLAY), c.play);
        EXPECT_EQ(held_by(c.pad, PAD_IN_PAUSE), c.pause);
    }
}

TEST(PadMapping, OnlyUsableButtonsCountAndSticksAlways) {
    const PadState p = stick(0, -128, 0, buttons(A | X));
    EXPECT_EQ(held_by(p, PAD_IN_PLAY, ~A), "LEFT X");
    EXPECT_EQ(held_by(p, PAD_IN_PLAY, 0), "LEFT");
}

namespace {

// The pad playing the game through the frame loop, one tick a pass.
class PadPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(start_in(g, r, content_dir()), -1);
        g.platform.draw_frames = 0;
        release_input(g);
        speed_counter = 0;
    }
    void TearDown() override {
        release_input(g);
        speed_counter = 0;
        free_game(g);
    }
    void hold(unsigned bits) { g.platform.held.pad = buttons(bits); }
    // Ticks with the pad as it is; returns the fly's height after each.
    std::vector<int> ticks(int n) {
        std::vector<int> ys;
        for (int k = 0; k < n; ++k) {
            speed_counter = 1;
            run_frame_pass(g);
            ys.push_back(g.ps.player.y);
        }
        return ys;
    }
    // From the title: A starts the game; let go, the fly lands.
    void play_on_ground() {
        hold(A);
        ticks(1);
        ASSERT_EQ(g.screen_state, SCREEN_PLAY);
        hold(0);
        ticks(60);
        ASSERT_EQ(g.ps.airborne, 0);
    }
    Recorder r;
    GameState g;
};

}  // namespace

TEST_F(PadPlay, AOnTheTitleStartsAndTheAHeldOnDoesNotJump) {
    GameState twin;  // the same start with nothing held after the first tick
    Recorder r2;
    ASSERT_EQ(start_in(twin, r2, content_dir()), -1);
    twin.platform.draw_frames = 0;
    release_input(twin);
    start_game(twin);

    hold(A);
    const std::vector<int> held = ticks(60);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
    std::vector<int> still;
    speed_counter = 0;
    for (int k = 0; k < 59; ++k) {
        speed_counter = 1;
        run_frame_pass(twin);
        still.push_back(twin.ps.player.y);
    }
    // The first tick was the title's; from then on the fly falls and lands as if nothing were held.
    EXPECT_EQ(std::vector<int>(held.begin() + 1, held.end()), still);
    free_game(twin);

    hold(0);
    ticks(1);
    hold(A);
    ticks(1);
    EXPECT_EQ(g.ps.airborne, 1) << "a fresh A jumps";
}

TEST_F(PadPlay, YOnTheTitleShowsHelpAndAOnHelpPlays) {
    hold(Y);
    ticks(1);
    EXPECT_EQ(g.screen_state, SCREEN_HELP);
    hold(A);
    ticks(1);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
}

// The pad's Y and A on the menus are heard as the Help and Play buttons are.
TEST_F(PadPlay, YAndAOnTheMenusSoundAsTheButtonsDo) {
    record_sounds(g, r);
    hold(Y);
    ticks(3);  // held: one Help
    hold(A);
    ticks(3);  // held: one Play
    ASSERT_EQ(g.screen_state, SCREEN_PLAY);
    ASSERT_FALSE(r.sounds.empty());
    EXPECT_EQ(std::vector<int>(r.sounds.begin(), r.sounds.begin() + 2), std::vector<int>({SOUND_HELP, SOUND_PLAY}));
}

TEST_F(PadPlay, StartPausesAChoosesInTheMenuAndClosingItWithADoesNotJump) {
    play_on_ground();
    hold(START);
    ticks(1);
    ASSERT_EQ(g.pause.paused, 1);
    hold(0);
    ticks(1);
    hold(A);  // "Continue" is highlighted; the menu takes a key on its sixth tick at the first opening
    int n = 0;
    while (g.pause.paused == 1 && n < 10) {
        ticks(1);
        ++n;
    }
    EXPECT_EQ(g.pause.paused, 0);
    EXPECT_EQ(n, 5);
    const int y = g.ps.player.y;
    ticks(10);
    EXPECT_EQ(g.ps.player.y, y) << "the A that chose Continue is no jump";
    EXPECT_EQ(g.ps.airborne, 0);
}

TEST_F(PadPlay, GotoMenuChosenWithAStaysOnTheTitle) {
    play_on_ground();
    g.pause.paused = 1;
    g.pause.pause_page = PAGE_MENU;  // "Goto Menu" highlighted
    g.pause.pause_repeat = 5;
    hold(0);
    ticks(1);
    hold(A);
    ticks(1);
    ASSERT_EQ(g.screen_state, SCREEN_TITLE);
    ticks(5);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE) << "the A that chose Goto Menu is no Play";
    hold(0);
    ticks(1);
    hold(START);
    ticks(1);
    EXPECT_EQ(g.screen_state, SCREEN_PLAY);
}

TEST_F(PadPlay, BackLeavesForTheTitleAndTheStickWalksBesideTheKeyboard) {
    play_on_ground();
    const int x = g.ps.player.x;
    g.platform.held.pad = stick(0, 128, 0);
    ticks(5);
    EXPECT_EQ(g.ps.player.x, x + 5 * g.ps.walk_speed);
    g.platform.held.key[KEY_LEFT] = 1;  // both at once: left and right each walk, as two keys do
    ticks(1);
    EXPECT_EQ(g.ps.player.x, x + 5 * g.ps.walk_speed);
    release_input(g);
    hold(BACK);
    ticks(1);
    EXPECT_EQ(g.screen_state, SCREEN_TITLE);
}
