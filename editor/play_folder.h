// SPDX-License-Identifier: MIT
// A folder made for one play of the game on a player's levels, where links cannot be made (on
// Windows): the game reads its files from the folder it runs in and takes no argument, so it runs
// in a folder of copies. Each of the player's levels is read once with the game's own reader;
// the copy of what was read is checked, and is what the game reads. A level the game cannot read
// is named and the shipped one played in its place (the game would stop at it, naming nothing).
#pragma once

#include <string>
#include <vector>

struct PlayFolder {
    std::string path;                // the folder made, "" when none
    std::vector<std::string> files;  // the names written in it
    int own_levels = 0;              // the player's levels in it
};

enum {
    PLAY_READY = 0,      // made: the game can start in it
    PLAY_NONE_READ = 1,  // none of the folder's levels can be played
    PLAY_REFUSED = 2     // no such folder, no levels in it, or nothing could be written
};

// Makes the folder for the levels of `levels` (its Level1.kmp to Level8.kmp) in `parent`, with
// copies of the game's files from `shipped` (.dat and .bmp files, and the levels it lacks).
// `words` tells the player what is so: each level replaced, and why nothing is played. Anything
// but PLAY_READY leaves nothing behind.
int make_play_folder(const std::string& levels, const std::string& shipped, const std::string& parent, PlayFolder& out,
                     std::string& words);
// Removes what make_play_folder wrote, and the folder.
void remove_play_folder(PlayFolder& folder);
