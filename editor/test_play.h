// SPDX-License-Identifier: MIT
// T: the level played in the editor's view with the game's own tick, until ESC, the door or the
// game's end; the deaths are counted instead of stopping on a message box.
#pragma once

#include <string>

struct EditSession;

struct TestPlay {
    bool active = false;
    int deaths = 0;
    long ticks = 0;
    bool won = false;
    int (*game_key_held)(void*, int) = nullptr;  // the keyboard the game reads, outside a test play
    long ended = -1000;                          // the session's ticks when the last one ended
};

namespace editor_ui {

// While the editor shows the level, the game's messages go to the terminal.
void print_message(void*, const char* text);
void enter_play(EditSession& ui);
void leave_play(EditSession& ui, const std::string& why);
void play_ticks(EditSession& ui, int owed);
// An ESC pressed in the frame ends the play; the keys after it are left for the editor.
bool esc_ends_play(EditSession& s);

}  // namespace editor_ui
