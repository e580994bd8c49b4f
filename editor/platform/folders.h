// SPDX-License-Identifier: MIT
// The editor's folders: the player's own levels, the unsaved changes kept for recovery, and the
// folder the program was started in, left to read the pictures and come back to.
#pragma once

#include <string>

// The player's own level folder (made on the first save).
std::string user_level_folder();
// Where the unsaved changes are kept.
std::string recovery_folder();
// Where folders made for a play of the game are made (each removed when the game ends).
std::string play_folders();
// The folder that holds the running program (and, beside it in a Windows install, the game's).
std::string program_folder();

// The current folder, held so that the program can come back to it (even when its name
// changes meanwhile). Null when it cannot be held.
struct HeldFolder;
HeldFolder* hold_current_folder();
bool enter_folder(const std::string& path);
// Makes the held folder the current one again, and lets it go.
bool return_to_folder(HeldFolder* folder);
