// SPDX-License-Identifier: MIT
// Play: the collision test, the fly, keys, doors, signs, death and the robots.
#pragma once

#include <string>
#include <vector>

#include "map/map.h"

struct BITMAP;
struct GameState;

enum {
    HIT_NONE = -1,
    HIT_TOP = 0,
    HIT_BOTTOM = 1,
    HIT_LEFT = 2,
    HIT_RIGHT = 3
};

// Which side of b the box a has met, and how deep; depth is written only on a hit.
int box_check(const object& a, const object& b, int& depth);

enum {
    PLAYER_NORMAL = 0,
    PLAYER_WALLGRAB = 2,
    PLAYER_DYING = 3
};

const int fall_speed_limit = -18;
const int wall_jump_speed = 10;
const int grab_frame = 32;
// A landing is heard after a fall of more ticks than this: not off a step, nor a small hop.
const int land_fall_ticks = 6;

struct PlayerState {
    object player;
    int velocity = 0;
    int gravity = 1;
    int jump_speed = 8;
    int walk_speed = 3;
    int facing = 1;
    int facing_offset = 0;
    int frame = 0;
    int walk_counter = 0;
    int draw_offset = 1;
    int can_move_left = 1;
    int can_move_right = 1;
    int airborne = 1;
    int head_free = 1;
    int player_state = PLAYER_NORMAL;
    unsigned char can_grab = 1;
    int spin_angle = 0;
    int fall_ticks = 0;  // ticks falling since the fly last stood or clung
};

struct LevelProgress {
    int current_level = 0;
    int key_taken[10] = {};
    int key_index[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

extern const char* const sign_texts[sign_text_count];

struct SignState {
    std::string sign_text;
    unsigned char sign_open = 0;
    unsigned char sign_latch = 0;
};

const int robot_frame_slots = 60;
const int robot_table_min = 91;

struct RobotEntry {
    int direction = 1;
    int speed = 3;
    int fall_speed = 0;
    int airborne = 1;
    int anim_counter = 0;
    int frame = 1;
    BITMAP* frames[robot_frame_slots] = {};
};

// One entry per list position, as many as the longest level holds (at least 91).
struct RobotTable {
    std::vector<RobotEntry> entry;
};

// Sizes the robot table for the loaded levels and gives every entry its frames.
void init_robot_table(GameState& g);

// One play tick: the pause menu or the play update, then the fall-and-death step.
void play_tick(GameState& g);
// The same tick with the robots left where they are: the robots' moves do not depend on the fly,
// so the route search moves them once a tick for all the flies it tries.
void fly_tick(GameState& g);

// The parts of the play update, in the order play_tick runs them.
void player_vertical_motion(GameState& g);
void object_pass(GameState& g);
void interact(GameState& g, int i);
void release_sign_latch(GameState& g);
// Reports a landing after a fall (and counts the ticks of a fall).
void landing(GameState& g);
void update_robots(GameState& g);
void player_keys(GameState& g);
void fall_and_death(GameState& g);
// Puts the level's last taken key back in its place and clears its taken flag: a death does it
// for the level played, a new game for every level.
void give_key_back(GameState& g, int level);

// Saturating 32-bit arithmetic for positions: whatever a level holds, nothing overflows.
int sat_add(int a, long long b);
