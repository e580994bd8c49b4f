// SPDX-License-Identifier: MIT
#include "screens/screens.h"

#include <allegro.h>

#include "main/game.h"

// Runs the title, help and pause screens as pairs of functions: a tick reads the pointer, keys and
// pad choices and changes GameState, and a draw function paints the result on back_buffer without
// changing it. The hover flags set by a tick pick the button pictures in the next draw, so the hit
// areas and drawing positions must agree. Choices leave through screen_state, paused, quit_flag
// and end_status. init_pause_tables must run before the pause menu is ticked or drawn, since both
// read its labels, actions and last items.
bool pointer_over(int bx, int by, int w, int h, int px, int py) {
    // Wide arithmetic: a button's far edge may sit at the end of the int range.
    const long long x = px, y = py;
    return bx <= x && x <= static_cast<long long>(bx) + w && by <= y && y <= static_cast<long long>(by) + h;
}

void start_game(GameState& g) {
    // Level 0 must already be loaded: it is indexed before the check for an empty list.
    const std::vector<object>& first = g.level_set.levels[0].object_list;
    if (first.empty()) return;  // an empty first level cannot be played: the title stays
    g.screen_state = SCREEN_PLAY;
    g.progress.current_level = 0;
    // A new game: every key back in place, as if never taken (a game left with ESC took some).
    for (int level = 0; level <= g.level_set.last_level; ++level) give_key_back(g, level);
    // The level's first object carries the fly's starting position, which is why the list may not
    // be empty here.
    g.ps.player.x = first[0].playerx;
    g.ps.player.y = first[0].playery;
}

namespace {

// Heard only when the click (or the pad's choice) starts a game: a button held over several
// ticks is one click.
void click_play(GameState& g) {
    // start_game can refuse, so the sound depends on the state really changing, not on the click.
    const int before = g.screen_state;
    start_game(g);
    if (before != SCREEN_PLAY && g.screen_state == SCREEN_PLAY) sound_event(g, SOUND_PLAY);
}

void open_help(GameState& g) {
    if (g.screen_state == SCREEN_HELP) return;
    g.screen_state = SCREEN_HELP;
    sound_event(g, SOUND_HELP);
}

}  // namespace

// The hit areas use the sizes of the plain pictures even while a hover picture is shown, so
// hovering does not change the area being tested.
void title_tick(GameState& g) {
    TitleMenu& t = g.title;
    const BITMAP* play = g.sprites.btn_play1;
    const BITMAP* help = g.sprites.btn_help1;
    if (pointer_over(t.play_x, t.play_y, play->w, play->h, pointer_x(g), pointer_y(g))) {
        t.play_hover = 1;
        if (pointer_buttons(g) & 1) click_play(g);
    } else {
        t.play_hover = 0;
    }
    // If pointer and pad both choose Play in one tick, the second call finds SCREEN_PLAY already
    // set and makes no second sound.
    if (choice_held(g, CHOOSE_PLAY)) click_play(g);
    if (pointer_over(t.help_x, t.help_y, help->w, help->h, pointer_x(g), pointer_y(g))) {
        t.help_hover = 1;
        if (pointer_buttons(g) & 1) open_help(g);
    } else {
        t.help_hover = 0;
    }
    // Runs after the Play checks, so when both are chosen in one tick the help screen wins.
    if (choice_held(g, CHOOSE_HELP)) open_help(g);
    if (key_held(g, KEY_Q)) g.quit_flag = 1;
}

namespace {

void fill_white(const GameState& g) {
    rectfill(g.back_buffer, 0, 0, g.screen_width, g.screen_height, makecol(255, 255, 255));
}

}  // namespace

void draw_title(const GameState& g) {
    const SpriteSet& s = g.sprites;
    const TitleMenu& t = g.title;
    // White goes down first because draw_sprite skips mask-coloured pixels, and old contents would
    // show through them.
    fill_white(g);
    draw_sprite(g.back_buffer, s.menu_title, 0, 0);
    // The hover picture is drawn 4 pixels up and left of the plain one: with the default position,
    // at 96,196 instead of 100,200.
    if (t.play_hover == 1) draw_sprite(g.back_buffer, s.btn_play2, t.play_x - 4, t.play_y - 4);
    else draw_sprite(g.back_buffer, s.btn_play1, t.play_x, t.play_y);
    draw_sprite(g.back_buffer, t.help_hover == 1 ? s.btn_help2 : s.btn_help1, t.help_x, t.help_y);
}

void help_tick(GameState& g) {
    const BITMAP* play = g.sprites.btn_play1;
    // Anchors the button to the bottom right corner: a 100-pixel-wide button on a 640-pixel screen
    // starts at 540. draw_help derives the same position, so change both together.
    const int bx = g.screen_width - play->w;
    const int by = g.screen_height - play->h;
    if (pointer_over(bx, by, play->w, play->h, pointer_x(g), pointer_y(g))) {
        g.title.play_hover = 1;
        if (pointer_buttons(g) & 1) click_play(g);
    } else {
        g.title.play_hover = 0;
    }
    if (choice_held(g, CHOOSE_PLAY)) click_play(g);
    if (key_held(g, KEY_Q)) g.quit_flag = 1;
}

void draw_help(const GameState& g) {
    const SpriteSet& s = g.sprites;
    const int w = s.btn_play1->w;
    const int h = s.btn_play1->h;
    fill_white(g);
    draw_sprite(g.back_buffer, s.menu_title, 0, 0);
    draw_sprite(g.back_buffer, s.instructions_image, 0, s.menu_title->h + 10);
    if (g.title.play_hover == 1)
        draw_sprite(g.back_buffer, s.btn_play2, g.screen_width - w - 4, g.screen_height - h - 4);
    else
        draw_sprite(g.back_buffer, s.btn_play1, g.screen_width - w, g.screen_height - h);
}

// Fills the tables indexed by page and item. The labels are string literals, so the stored
// pointers stay valid.
void init_pause_tables(PauseMenu& m) {
    const struct {
        int page, item;
        const char* label;
        int action;
    } cells[] = {
        {PAGE_MAIN, 0, "Continue", ACT_CONTINUE},
        {PAGE_MAIN, 1, "Options", ACT_OPTIONS},
        {PAGE_MAIN, 2, "Menu", ACT_MENU},
        {PAGE_MAIN, 3, "Quit Game", ACT_QUIT},
        {PAGE_OPTIONS, 0, "Fullscreen", ACT_FULLSCREEN},
        {PAGE_OPTIONS, 1, "Back", ACT_OPTIONS_BACK},
        {PAGE_MENU, 0, "Goto Menu", ACT_GOTO_MENU},
        {PAGE_MENU, 1, "Back", ACT_MENU_BACK},
        {PAGE_QUIT, 0, "Quit Game", ACT_QUIT_GAME},
        {PAGE_QUIT, 1, "Back", ACT_QUIT_BACK},
    };
    for (const auto& c : cells) {
        m.item_label[c.page][c.item] = c.label;
        m.item_action[c.page][c.item] = c.action;
    }
    // These are last indexes, not counts: 3 means four items. A new item needs both a row above
    // and a higher value here.
    m.page_last_item[PAGE_MAIN] = 3;
    m.page_last_item[PAGE_OPTIONS] = 1;
    m.page_last_item[PAGE_MENU] = 1;
    m.page_last_item[PAGE_QUIT] = 1;
}

void pause_while_away(GameState& g) {
    // A sign box being read is closed: the menu never shares the screen with one, and its keys
    // never wait for one. X opens it again after "Continue".
    g.sign.sign_open = 0;
    g.sign.sign_text.clear();
    // Page and cursor are left alone, so a menu that was already open stays where it was.
    g.pause.paused = 1;
}

int set_screen_mode(GameState& g, int full) {
    PauseMenu& m = g.pause;
    g.shown.stale = 1;  // a new mode starts from a blank screen
    // Without a mode switch from the platform only the flag changes, and that counts as success.
    if (g.platform.set_mode == nullptr) {
        m.fullscreen = full ? 1 : 0;
        return 0;
    }
    if (g.platform.set_mode(g.platform.ctx, full ? MODE_FULLSCREEN : MODE_WINDOWED) == 0) {
        m.fullscreen = full ? 1 : 0;
        return 0;
    }
    // The switch failed: back to the window. The flag must say window, or the next switch would
    // ask for the wrong mode.
    if (g.platform.set_mode(g.platform.ctx, MODE_WINDOWED) == 0) {
        m.fullscreen = 0;
        return 0;
    }
    show_box(g, "ERROR:\nUnable to set a 640x480 graphics mode");
    return -1;
}

int toggle_fullscreen(GameState& g) { return set_screen_mode(g, g.pause.fullscreen == 0 ? 1 : 0); }

namespace {

void perform(GameState& g, int action) {
    PauseMenu& m = g.pause;
    switch (action) {
        case ACT_CONTINUE: m.paused = 0; break;
        case ACT_OPTIONS: m.pause_page = PAGE_OPTIONS; break;
        case ACT_MENU: m.pause_page = PAGE_MENU; break;
        case ACT_QUIT: m.pause_page = PAGE_QUIT; break;
        case ACT_FULLSCREEN:
            // A negative result means that not even the window could be set.
            if (toggle_fullscreen(g) < 0) g.end_status = 1;
            break;
        case ACT_OPTIONS_BACK:
        case ACT_MENU_BACK:
        case ACT_QUIT_BACK: m.pause_page = PAGE_MAIN; break;
        case ACT_GOTO_MENU:
            g.screen_state = SCREEN_TITLE;
            // Without this the next game would begin inside the pause menu.
            m.paused = 0;
            break;
        case ACT_QUIT_GAME: g.quit_flag = 1; break;
        default: break;
    }
}

}  // namespace

// pause_repeat counts ticks since the last accepted key and is shared by all three keys. An
// accepted key leaves it at 1 after the tick, so a held key acts again five ticks later, when it
// reads 5.
void pause_tick(GameState& g) {
    PauseMenu& m = g.pause;
    if (key_held(g, KEY_UP) && m.pause_repeat > 4) {
        m.pause_cursor--;
        m.pause_repeat = 0;
        sound_event(g, SOUND_MENU_MOVE);
    }
    if (key_held(g, KEY_DOWN) && m.pause_repeat > 4) {
        m.pause_cursor++;
        m.pause_repeat = 0;
        sound_event(g, SOUND_MENU_MOVE);
    }
    // Wraps at both ends: on the main page, down from 3 gives 4 and then 0, and up from 0 gives -1
    // and then 3. This must come before Enter uses the cursor as an index.
    if (m.pause_cursor > m.page_last_item[m.pause_page]) m.pause_cursor = 0;
    if (m.pause_cursor < 0) m.pause_cursor = m.page_last_item[m.pause_page];
    if (key_held(g, KEY_ENTER) && m.pause_repeat > 4) {
        m.pause_repeat = 0;
        sound_event(g, SOUND_MENU_CHOOSE);
        perform(g, m.item_action[m.pause_page][m.pause_cursor]);
        // The action may have switched pages, so the cursor returns to an item that exists on each
        // page.
        m.pause_cursor = 0;
    }
    if (m.pause_repeat < 1000000) m.pause_repeat++;  // held well short of overflow
}

void draw_pause_overlay(const GameState& g) {
    const PauseMenu& m = g.pause;
    BITMAP* b = g.back_buffer;
    // The buffer is not cleared, so whatever was drawn before stays visible around the panel.
    rectfill(b, 200, 200, 400, 300, makecol(128, 255, 167));
    for (int i = 0; i <= m.page_last_item[m.pause_page]; ++i) {
        // Background -1 makes Allegro draw the text transparently. The fourth item's frame spans
        // 270 to 290; a fifth would reach 310, past the panel's edge at 300.
        textout_ex(b, font, m.item_label[m.pause_page][i], 250, 220 + 20 * i, makecol(0, 167, 255), -1);
        if (i == m.pause_cursor) rect(b, 225, 210 + 20 * i, 375, 230 + 20 * i, makecol(96, 96, 96));
    }
}
