// SPDX-License-Identifier: MIT
// The game's sounds: what happens that is heard, the archive that holds them, and its loading.
// Sound is optional: without the archive, or with one the checks refuse, the game is silent and
// otherwise the same.
#pragma once

struct DATAFILE;
struct SAMPLE;

// What the play tick and the screens report; the platform decides what is heard.
enum {
    SOUND_JUMP = 0,
    SOUND_WALL_JUMP,
    SOUND_CLING,
    SOUND_LAND,
    SOUND_STEP,
    SOUND_KEY,
    SOUND_DOOR,
    SOUND_SIGN_OPEN,
    SOUND_SIGN_CLOSE,
    SOUND_DEATH,
    SOUND_GAME_OVER,
    SOUND_WIN,
    SOUND_MENU_OPEN,
    SOUND_MENU_MOVE,
    SOUND_MENU_CHOOSE,
    SOUND_PLAY,
    SOUND_HELP,
    SOUND_COUNT
};

// The archive's object name of each sound (also its name in the headless state lines).
extern const char* const sound_names[SOUND_COUNT];

// Every effect at once (what M cuts).
const int SOUND_ALL = -1;

// The tunes of music.dat, each one loop long: the title's (title and help screens), the early
// levels' and the late levels'.
enum { MUSIC_NONE = -1, MUSIC_TITLE = 0, MUSIC_EARLY, MUSIC_LATE, MUSIC_COUNT };

// The archive's object name of each tune (also its name in the headless state lines).
extern const char* const music_names[MUSIC_COUNT];

struct SoundSet {
    DATAFILE* archive = nullptr;
    SAMPLE* samples[SOUND_COUNT] = {};  // null: that sound is not heard
};

// Loads the sound archive when the archive checks accept it and takes every sample found in it.
// Never shows a message. Returns how many of the sounds were found (0: a silent game).
int load_sound_set(SoundSet& s, const char* filename);

void release_sound_set(SoundSet& s);

// The same for music.dat: without it, or with one the checks refuse, there is no music.
struct MusicSet {
    DATAFILE* archive = nullptr;
    SAMPLE* tunes[MUSIC_COUNT] = {};  // null: that tune is not heard
};

int load_music_set(MusicSet& m, const char* filename);

void release_music_set(MusicSet& m);
