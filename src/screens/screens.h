// SPDX-License-Identifier: MIT
// The title and help screens, and the pause menu.
#pragma once

struct GameState;

struct TitleMenu {
    int play_x = 100;
    int play_y = 200;
    int help_x = 100;
    int help_y = 260;
    int play_hover = 0;  // one flag for both Play buttons
    int help_hover = 0;
};

enum {
    PAGE_MAIN = 0,
    PAGE_OPTIONS = 1,
    PAGE_MENU = 2,
    PAGE_QUIT = 3
};

enum {
    ACT_CONTINUE = 1,
    ACT_OPTIONS = 2,
    ACT_MENU = 3,
    ACT_QUIT = 4,
    ACT_FULLSCREEN = 5,
    ACT_OPTIONS_BACK = 6,
    ACT_GOTO_MENU = 7,
    ACT_MENU_BACK = 8,
    ACT_QUIT_GAME = 9,
    ACT_QUIT_BACK = 10
};

const int pause_pages = 20;
const int pause_items = 20;

struct PauseMenu {
    unsigned char paused = 0;
    int pause_page = PAGE_MAIN;
    int pause_cursor = 0;
    int pause_repeat = 0;
    unsigned char fullscreen = 0;
    int page_last_item[pause_pages] = {};
    const char* item_label[pause_pages][pause_items] = {};
    int item_action[pause_pages][pause_items] = {};
};

void title_tick(GameState& g);
void draw_title(const GameState& g);
void help_tick(GameState& g);
void draw_help(const GameState& g);

// Starts a game on the first level with every level's key in place. Does nothing when the first
// level holds no object.
void start_game(GameState& g);

// The pointer-over test of the menu buttons: both edges count.
bool pointer_over(int bx, int by, int w, int h, int px, int py);

void init_pause_tables(PauseMenu& m);
// The window lost the focus during play: the menu is open, and the tick does not run, so nothing
// moves until the player is back.
void pause_while_away(GameState& g);
void pause_tick(GameState& g);
void draw_pause_overlay(const GameState& g);
// Sets full screen (full non-zero) or the window; when full screen cannot be had, the window.
// `fullscreen` says which is shown. Returns 0, or -1 after a message when neither could be set
// (the game must end).
int set_screen_mode(GameState& g, int full);
// Full screen from the window, the window from full screen, as set_screen_mode does.
int toggle_fullscreen(GameState& g);
