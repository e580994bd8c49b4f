// SPDX-License-Identifier: MIT
#include "content/sounds.h"

#include <allegro.h>

#include "content/content_check.h"

const char* const sound_names[SOUND_COUNT] = {
    "jump",      "wall_jump", "cling",     "land",      "step",        "key",  "door",
    "sign_open", "sign_close", "death",    "game_over", "win",         "menu_open",
    "menu_move", "menu_choose", "play",    "help",
};

const char* const music_names[MUSIC_COUNT] = {"title", "early", "late"};

namespace {

// Loads an archive the checks accept and takes every sample named in `names` from it.
int load_samples(DATAFILE*& archive, SAMPLE** samples, const char* const* names, int count, const char* filename) {
    if (check_archive_file(filename) != CHECK_OK) return 0;
    archive = load_datafile(filename);
    if (archive == nullptr) return 0;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const DATAFILE* d = find_datafile_object(archive, names[i]);
        if (d == nullptr || d->type != DAT_SAMPLE) continue;
        samples[i] = static_cast<SAMPLE*>(d->dat);
        ++found;
    }
    return found;
}

}  // namespace

int load_sound_set(SoundSet& s, const char* filename) {
    release_sound_set(s);
    return load_samples(s.archive, s.samples, sound_names, SOUND_COUNT, filename);
}

void release_sound_set(SoundSet& s) {
    if (s.archive != nullptr) unload_datafile(s.archive);
    s = SoundSet{};
}

int load_music_set(MusicSet& m, const char* filename) {
    release_music_set(m);
    return load_samples(m.archive, m.tunes, music_names, MUSIC_COUNT, filename);
}

void release_music_set(MusicSet& m) {
    if (m.archive != nullptr) unload_datafile(m.archive);
    m = MusicSet{};
}
