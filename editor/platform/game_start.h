// SPDX-License-Identifier: MIT
// The game started on a folder of levels, beside the editor, and heard when it ends.
#pragma once

#include <string>

// Starts the game on the levels of `folder` (its Level1.kmp to Level8.kmp, the shipped ones
// where it has none or one the game cannot read); returns the game's id (above 0), with what the
// player should know in `words` (each level replaced, named), or 0 with the reason there. When
// there is something to know, `first` (if given) is called with it before the game starts.
long long start_game_on(const std::string& folder, std::string& words, void (*first)(const std::string&) = nullptr);
// Without waiting: whether the game of this id has ended (then the id is no longer the game's).
bool game_ended(long long id);
// Waits for the game of this id to end; its exit status (128 + a signal's number after one).
int wait_for_game(long long id);
