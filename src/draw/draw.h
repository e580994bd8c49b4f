// SPDX-License-Identifier: MIT
// The play screen.
#pragma once

struct BITMAP;
struct GameState;

const int player_frame_slots = 43;

struct PlayerFrames {
    BITMAP* slot[player_frame_slots] = {};
};

// Fills the fly's frame table from the loaded sprites.
void fill_player_frames(GameState& g);

// Builds one play frame in the back buffer. Only reads the state.
void draw_play_frame(const GameState& g);

// The speaker sign in the top right corner for a second after M (crossed out while muted);
// draws nothing otherwise. Only reads the state.
void draw_sound_sign(const GameState& g);
