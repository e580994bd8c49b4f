// SPDX-License-Identifier: MIT
// P: the game started on the level's folder, one at a time, and heard when it ends.
#pragma once

#include <string>

struct EditSession;

struct FolderPlay {
    long long pid = 0;  // the game started with P (its id from the platform), until it ends
};

namespace editor_ui {

void play_folder(EditSession& ui);
// Notes the game's end, once.
void hear_game_end(EditSession& ui);
// The number of a level of a folder's set (Level1.kmp to Level8.kmp), or 0.
int set_number(const std::string& path);
std::string folder_name(const std::string& path);

}  // namespace editor_ui
