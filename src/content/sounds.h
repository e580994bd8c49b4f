// SPDX-License-Identifier: MIT
// The game's sounds: what happens that is heard, the archive that holds them, and its loading.
// Sound is optional: without the archive, or with one the checks refuse, the game is silent and
// otherwise the same. The samples play from the archive's bytes as read, with no second copy.
#pragma once

#include <string>
#include <vector>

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

// A sound archive read and checked, and where each named sample's frames lie in it. Made
// without a library call, so on any thread; the samples are made from it by take_samples.
struct ArchiveSamples {
    std::string bytes;  // the whole file; the samples are played from these very bytes
    struct Found {
        size_t at = 0;  // where the frames start
        int bits = 0, stereo = 0, freq = 0;
        unsigned long frames = 0;  // 0: not found
    };
    std::vector<Found> found;  // one for each name asked for
};

// Reads the archive when the archive checks accept it and finds the first sample of each of
// the names (a sample stored packed, or in a packed archive, is not found). Returns how many
// were found.
int read_archive_samples(ArchiveSamples& a, const char* filename, const char* const* names, int count);

struct SoundSet {
    std::string bytes;                  // the archive the samples play from
    SAMPLE* samples[SOUND_COUNT] = {};  // null: that sound is not heard
};

// The same for music.dat: without it, or with one the checks refuse, there is no music.
struct MusicSet {
    std::string bytes;
    SAMPLE* tunes[MUSIC_COUNT] = {};  // null: that tune is not heard
};

// Makes the library's samples of what was found, playing from the archive's bytes (which
// move into `bytes`, no copy). `samples` has one slot per name read. Returns how many.
int take_samples(ArchiveSamples& a, std::string& bytes, SAMPLE** samples);

// Reads and takes in one go (on the thread that plays them). Never shows a message. Returns how
// many of the sounds were found (0: a silent game).
int load_sound_set(SoundSet& s, const char* filename);
int load_music_set(MusicSet& m, const char* filename);

// Stops every voice playing one of the samples and frees them.
void release_sound_set(SoundSet& s);
void release_music_set(MusicSet& m);
