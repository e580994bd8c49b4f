// SPDX-License-Identifier: MIT
#include "editor/folder_play.h"

#include "editor/platform/game_start.h"
#include "editor/session_parts.h"

namespace editor_ui {

// The number of a level of a folder's set (Level1.kmp to Level8.kmp), or 0.
int set_number(const std::string& path) {
    const std::string name = short_name(path);
    return name.size() == 10 && name.compare(0, 5, "Level") == 0 && name.compare(6, 4, ".kmp") == 0 &&
                   name[5] >= '1' && name[5] <= '8'
               ? name[5] - '0'
               : 0;
}

std::string folder_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// P: the folder's levels in the game, from the first; this level is saved first.
void play_folder(EditSession& ui) {
    // One game at a time: it is heard ending by its id.
    if (ui.folder_play.pid > 0) {
        ui.message = "the game is still running: close it, then P plays the folder again";
        return;
    }
    if (unsaved(ui.ed) || !ui.ed.file_exists) {
        std::string msg;
        if (!save_level(ui.ed, msg)) {
            ui.message = "P plays the saved levels: " + msg;
            return;
        }
    }
    const std::string folder = folder_name(ui.ed.path);
    std::string words;
    const long long game = start_game_on(folder, words);
    if (game == 0) {
        ui.message = words;
        return;
    }
    ui.folder_play.pid = game;
    ui.message = "the game plays " + folder + " from Level1.kmp (shipped levels fill the numbers missing)";
    if (set_number(ui.ed.path) == 0) ui.message += "; this level is not one of them: name it Level1.kmp to Level8.kmp";
    if (!words.empty()) ui.message += "; " + words;
}

void hear_game_end(EditSession& s) {
    if (s.folder_play.pid > 0 && game_ended(s.folder_play.pid)) {
        s.folder_play.pid = 0;
        s.message = "the game ended";
    }
}

}  // namespace editor_ui
