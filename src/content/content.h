// SPDX-License-Identifier: MIT
// Content: every picture of the game, and the eight levels with their sprites.
#pragma once

#include "map/map.h"

struct BITMAP;
struct DATAFILE;
struct GameState;

// Every loaded picture. The archive owns the bitmaps found in it; the four bitmap files and
// the taken-key marker belong to the set.
struct SpriteSet {
    DATAFILE* sprite_archive = nullptr;

    BITMAP* fly_stand = nullptr;
    BITMAP* wood_crate = nullptr;
    BITMAP* dirt_ground = nullptr;
    BITMAP* gold_key = nullptr;
    BITMAP* grass_platform = nullptr;
    BITMAP* btn_play1 = nullptr;
    BITMAP* btn_play2 = nullptr;
    BITMAP* menu_title = nullptr;
    BITMAP* btn_help1 = nullptr;
    BITMAP* btn_help2 = nullptr;
    BITMAP* bac_bluesky = nullptr;
    BITMAP* fly_walkr[6] = {};
    BITMAP* fly_walkl[6] = {};
    BITMAP* fly_die = nullptr;
    BITMAP* fly_jumpr = nullptr;
    BITMAP* fly_jumpl = nullptr;
    BITMAP* fly_grabr = nullptr;
    BITMAP* fly_grabl = nullptr;
    BITMAP* robot_standl = nullptr;
    BITMAP* robot_standr = nullptr;
    BITMAP* robot_walkl[4] = {};
    BITMAP* robot_walkr[4] = {};
    BITMAP* mouse_cursor = nullptr;

    BITMAP* goal_image = nullptr;
    BITMAP* textbox_image = nullptr;
    BITMAP* sign_image = nullptr;
    BITMAP* instructions_image = nullptr;
    BITMAP* taken_marker = nullptr;

    // The loaded pictures without a see-through pixel (found by note_opaque_pictures): a plain
    // copy draws the same pixels several times faster than a masked draw. The sky, which covers
    // the screen, and the ground and crates, most of a level, are such pictures.
    std::vector<const BITMAP*> opaque;
};

// The 39 archive names in loading order; the first eleven are checked with a message of their own.
extern const char* const archive_names[39];
const int checked_archive_names = 11;

// The archive name of a loaded picture, or the file name for the four bitmap files; null if none.
const char* sprite_name(const SpriteSet& s, const BITMAP* bmp);

const int level_slots = 10;
const int level_files = 8;

struct LevelSet {
    MAP levels[level_slots];
    int object_count[level_slots] = {};
    int last_level = 7;
};

// Loads every picture, in the catalogue's order, with its checks and messages.
// Returns 0, or -1 after the message when a picture is missing (the game then ends with 1).
int load_sprite_set(GameState& g);

// The picture an object of this type is drawn with (its kind's), or null.
BITMAP* kind_sprite(const SpriteSet& s, int type);

// Gives every object of a level slot the sprite of its type.
void bind_level_sprites(GameState& g, int slot);

// The one way levels are put into play. With levels loaded into slots 0 to levels - 1: their
// object counts and sprites, the last level (its door wins), the robot and fly-frame tables play
// reads, the pause menu's tables and the fly's box. Play then begins with start_game, as the
// title's Play button does.
void ready_levels(GameState& g, int levels);

// One level played alone (a test play, the level kit's simulations): it is copied into slot 0,
// which then counts as the last level, the play state starts afresh, and it is put into play as
// above. Needs no pictures (headless), but draws when the sprites are loaded.
void stage_level(GameState& g, const std::vector<object>& list);

// Sets the initial state, loads and binds the eight levels and builds the tables and the back buffer.
// Returns 0, or the exit status the game must end with after its message (1).
int load_level_set(GameState& g);

// Releases the level slots (last to first) and the sign text.
void release_levels(GameState& g);

// Whether a picture has no pixel of the mask colour.
bool fully_opaque(BITMAP* bmp);

// Fills s.opaque from the pictures' pixels: every loaded picture (archive and files) that is
// fully opaque. Run at loading, once the pictures are in place.
void note_opaque_pictures(SpriteSet& s);

// Releases the pictures (not needed by the game, which leaves them to the end of the process).
void release_sprite_set(SpriteSet& s);
