// SPDX-License-Identifier: MIT
// Pointer and key taps: a press that begins and ends between two ticks counts as held for one
// tick; a press held over ticks is reported as it is.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/tap_latch.h"
#include "support.h"

namespace {

// Plays a sequence of pointer events and tick steps on a latch; returns what each test saw.
// p: pressed, r: released, [: a tick begins, t: a test, ]: the tick ends.
std::string play(const std::string& steps) {
    TapLatch latch;
    int held = 0;
    std::string seen;
    for (char c : steps) {
        switch (c) {
            case 'p':
                held = 1;
                latch_press(latch, 1);
                break;
            case 'r': held = 0; break;
            case '[': latch_tick_begins(latch); break;
            case 't': seen += latched_buttons(latch, held) ? '1' : '0'; break;
            case ']': latch_tick_ends(latch); break;
            default: break;
        }
    }
    return seen;
}

}  // namespace

TEST(TapLatch, ATapCountsOnceAndAHeldPressAsItIs) {
    const struct {
        const char* what;
        const char* steps;
        const char* seen;
    } cases[] = {
        {"a tap between two ticks: held for the next one", "pr [t] [t]", "10"},
        {"two taps between two ticks: one tick", "prpr [t] [t]", "10"},
        {"every test of that tick sees it", "pr [tt] [t]", "110"},
        {"held over two ticks, let go", "p [t] [t] r [t]", "110"},
        {"pressed in a tick before its test, still held", "[p t] [t] r [t]", "110"},
        {"pressed and let go in a tick before its test: the next tick", "[pr t] [t] [t]", "010"},
        {"pressed and let go in a tick after its test: the next tick", "[t pr] [t] [t]", "010"},
        {"seen held by a test, let go before the next tick: no tap", "[p t r] [t]", "10"},
        {"nothing pressed", "[t] [t]", "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(play(c.steps), c.seen) << c.what;
}

TEST(KeyTapLatch, EachKeyLatchesOnItsOwn) {
    // Keys in each of the latch's words, and its first and last scancode.
    for (int k : {0, int{KEY_P}, int{KEY_ENTER}, int{KEY_UP}, KEY_MAX - 1}) {
        SCOPED_TRACE(k);
        KeyTapLatch latch;
        const int other = k == KEY_P ? KEY_Q : KEY_P;
        latch_key_press(latch, k);  // let go before the tick
        key_latch_tick_begins(latch);
        EXPECT_TRUE(latched_key(latch, k, 0)) << "a tap: held for the next tick";
        EXPECT_FALSE(latched_key(latch, other, 0)) << "only the key tapped";
        key_latch_tick_ends(latch);
        key_latch_tick_begins(latch);
        EXPECT_FALSE(latched_key(latch, k, 0)) << "for one tick only";
        key_latch_tick_ends(latch);
        latch_key_press(latch, k);
        key_latch_tick_begins(latch);
        EXPECT_TRUE(latched_key(latch, k, 1)) << "held: as it is";
        key_latch_tick_ends(latch);
        key_latch_tick_begins(latch);
        EXPECT_FALSE(latched_key(latch, k, 0)) << "seen held, then let go: no tap";
    }
    KeyTapLatch latch;
    latch_key_press(latch, -1);
    latch_key_press(latch, KEY_MAX + 1);
    key_latch_tick_begins(latch);
    for (int k = 0; k < KEY_MAX; ++k) EXPECT_FALSE(latched_key(latch, k, 0)) << "no key from a scancode out of range";
}

namespace {

// A pointer whose button state is the library's: held now, through a latch fed by its events.
struct Pointer {
    TapLatch latch;
    int held = 0;
    int x = 0, y = 0;
};

int pointer_x_of(void* ctx) { return static_cast<Pointer*>(ctx)->x; }
int pointer_y_of(void* ctx) { return static_cast<Pointer*>(ctx)->y; }
int buttons_of(void* ctx) {
    Pointer& p = *static_cast<Pointer*>(ctx);
    return latched_buttons(p.latch, p.held);
}
void tick_begins(void* ctx) { latch_tick_begins(static_cast<Pointer*>(ctx)->latch); }
void tick_ends(void* ctx) { latch_tick_ends(static_cast<Pointer*>(ctx)->latch); }

class TapOnScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(start_in(g, r, content_dir()), -1);
        g.platform.draw_frames = 0;
        g.platform.ctx = &pointer;
        g.platform.pointer_x = pointer_x_of;
        g.platform.pointer_y = pointer_y_of;
        g.platform.pointer_buttons = buttons_of;
        g.platform.before_tick = tick_begins;
        g.platform.after_tick = tick_ends;
        speed_counter = 0;
    }
    void TearDown() override {
        speed_counter = 0;
        free_game(g);
    }
    void tap() {
        latch_press(pointer.latch, 1);
        pointer.held = 0;
    }
    void tick() {
        speed_counter = 1;
        run_frame_pass(g);
    }
    Recorder r;
    GameState g;
    Pointer pointer;
};

}  // namespace

TEST_F(TapOnScreens, ATapOnPlayOrHelpActs) {
    const BITMAP* play = g.sprites.btn_play1;
    const struct {
        const char* what;
        int from;
        int x, y;
        int to;
    } cases[] = {
        {"Play on the title", SCREEN_TITLE, g.title.play_x + 5, g.title.play_y + 5, SCREEN_PLAY},
        {"Help on the title", SCREEN_TITLE, g.title.help_x + 5, g.title.help_y + 5, SCREEN_HELP},
        {"Play on the help screen", SCREEN_HELP, g.screen_width - play->w + 5, g.screen_height - play->h + 5, SCREEN_PLAY},
        {"beside the buttons", SCREEN_TITLE, 5, 5, SCREEN_TITLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.screen_state = c.from;
        pointer.x = c.x;
        pointer.y = c.y;
        tick();
        ASSERT_EQ(g.screen_state, c.from);
        tap();
        tick();
        EXPECT_EQ(g.screen_state, c.to);
    }
}

TEST_F(TapOnScreens, APressHeldOverTicksActsOnEveryTickAsBefore) {
    // Held on Help, then moved onto Play with the button still down: the pointer as it is rules.
    pointer.x = g.title.help_x + 5;
    pointer.y = g.title.help_y + 5;
    pointer.held = 1;
    latch_press(pointer.latch, 1);
    tick();
    EXPECT_EQ(g.screen_state, SCREEN_HELP);
    pointer.held = 0;
    g.screen_state = SCREEN_TITLE;
    tick();
    EXPECT_EQ(g.screen_state, SCREEN_TITLE) << "a press already seen held is no tap";
}
