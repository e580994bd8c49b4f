// SPDX-License-Identifier: MIT
// The play screen.
#pragma once

struct BITMAP;
struct GameState;
struct SpriteSet;

const int player_frame_slots = 43;

struct PlayerFrames {
    BITMAP* slot[player_frame_slots] = {};
};

// Fills the fly's frame table from the loaded sprites.
void fill_player_frames(GameState& g);

// Draws a picture with its corner at (x, y): copied when it has no see-through pixel (s.opaque),
// else masked. Nothing for no picture (objects of unknown types) or one wholly off the buffer.
void draw_picture(const SpriteSet& s, BITMAP* dst, BITMAP* sprite, int x, int y);

// Builds one play frame in the back buffer. Only reads the state.
void draw_play_frame(const GameState& g);

// The speaker sign in the top right corner for a second after M (crossed out while muted);
// draws nothing otherwise. Only reads the state.
void draw_sound_sign(const GameState& g);
