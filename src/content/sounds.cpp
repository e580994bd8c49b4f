// SPDX-License-Identifier: MIT
#include "content/sounds.h"

#include <allegro.h>

#include "content/content_check.h"

const char* const sound_names[SOUND_COUNT] = {
    "jump",      "wall_jump", "cling",     "land",      "step",        "key",  "door",
    "sign_open", "sign_close", "death",    "game_over", "win",         "menu_open",
    "menu_move", "menu_choose", "play",    "help",
};

int load_sound_set(SoundSet& s, const char* filename) {
    release_sound_set(s);
    if (check_archive_file(filename) != CHECK_OK) return 0;
    s.archive = load_datafile(filename);
    if (s.archive == nullptr) return 0;
    int found = 0;
    for (int i = 0; i < SOUND_COUNT; ++i) {
        const DATAFILE* d = find_datafile_object(s.archive, sound_names[i]);
        if (d == nullptr || d->type != DAT_SAMPLE) continue;
        s.samples[i] = static_cast<SAMPLE*>(d->dat);
        ++found;
    }
    return found;
}

void release_sound_set(SoundSet& s) {
    if (s.archive != nullptr) unload_datafile(s.archive);
    s = SoundSet{};
}
