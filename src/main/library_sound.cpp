// SPDX-License-Identifier: MIT
#include "main/library_sound.h"

#include <allegro.h>

#include <cstdio>

#include "main/sound_device.h"

namespace {

// Fades short enough to be heard as "at once", long enough not to click.
const int cut_ms = 6;
const int tune_fade_ms = 15;
// A ramp up starts from a little above silence: the library leaves a silent voice's volume alone
// (and at its lower mixing quality, volumes under 16 are silent).
const int fade_in_floor = 16;

// The voice number of a slot (voice + 1), made for `sample` when there is none yet; -1: none free.
int voice_of(int& slot, const SAMPLE* sample) {
    if (slot == 0) slot = allocate_voice(sample) + 1;  // stays 0 when none is free
    return slot - 1;
}

void fade_out(int slot, int ms) {
    if (slot != 0) voice_ramp_volume(slot - 1, ms, 0);
}

// The library's buffer for the ALSA driver, given in memory so that no settings file is read
// for it (and one that has other values does not change it).
void set_sound_buffer() {
    char text[96];
    const int length = std::snprintf(text, sizeof text, "[sound]\nalsa_fragsize = %d\nalsa_numfrags = %d\n",
                                     sound_fragment_frames, sound_fragments);
    override_config_data(text, length);
}

}  // namespace

void play_library_sound(LibrarySound& s, int sound) {
    take_library_sound(s);
    if (sound < 0 || sound >= SOUND_COUNT || s.set.samples[sound] == nullptr) return;
    const int old = s.latest[sound];
    const int fresh = 1 - old;
    const int v = voice_of(s.voice[sound][fresh], s.set.samples[sound]);
    if (v < 0) return;
    fade_out(s.voice[sound][old], cut_ms);
    s.latest[sound] = fresh;
    voice_stop(v);  // silent by now: it faded out when the other took over
    voice_set_position(v, 0);
    voice_set_volume(v, 255);
    voice_start(v);
}

void cut_library_sound(LibrarySound& s, int sound) {
    for (int k = 0; k < SOUND_COUNT; ++k) {
        if (sound != SOUND_ALL && k != sound) continue;
        fade_out(s.voice[k][0], cut_ms);
        fade_out(s.voice[k][1], cut_ms);
    }
}

void follow_library_music(LibrarySound& s, int tune, int playing) {
    if (!take_library_sound(s)) {
        // Nothing to play yet: the tune asked for is started once the music is in.
        s.tune = tune;
        s.playing = playing;
        return;
    }
    // Tunes faded out to hold their place stop once silent (a silent voice still moves on).
    for (int k = 0; k < MUSIC_COUNT; ++k) {
        const int v = s.tune_voice[k] - 1;
        if (s.held[k] && v >= 0 && voice_get_volume(v) == 0) {
            voice_stop(v);
            s.held[k] = false;
        }
    }
    if (tune == s.tune && playing == s.playing) return;
    const bool known = tune >= 0 && tune < MUSIC_COUNT;
    if (tune != s.tune && s.tune >= 0 && s.tune < MUSIC_COUNT && s.tune_voice[s.tune] != 0) {
        fade_out(s.tune_voice[s.tune], tune_fade_ms);
        s.held[s.tune] = true;
    }
    const bool fresh = tune != s.tune;
    s.tune = tune;
    s.playing = playing;
    if (!known || s.tune_voice[tune] == 0) return;
    const int v = s.tune_voice[tune] - 1;
    if (playing == 0) {
        fade_out(s.tune_voice[tune], tune_fade_ms);
        s.held[tune] = true;
        return;
    }
    s.held[tune] = false;
    if (fresh) {
        voice_stop(v);
        voice_set_position(v, 0);
    }
    voice_set_volume(v, fade_in_floor);
    voice_start(v);
    voice_ramp_volume(v, tune_fade_ms, 255);
}

LibrarySound::~LibrarySound() {
    if (loader != nullptr) join_thread(loader);
    // The library's mixer runs on its own thread until its exit handler, after the program's
    // static objects are gone: no voice may still play from the bytes freed with this one.
    release_sound_set(set);
    release_music_set(music);
}

namespace {

// The loader's work: only files read, no library call. The effects first: they are few and small,
// the tunes many times their size.
void read_archives(void* p) {
    LibrarySound& s = *static_cast<LibrarySound*>(p);
    read_archive_samples(s.sounds_read, s.sounds_file.c_str(), sound_names, SOUND_COUNT);
    read_archive_samples(s.music_read, s.music_file.c_str(), music_names, MUSIC_COUNT);
    s.read.store(1);
}

}  // namespace

bool take_library_sound(LibrarySound& s) {
    if (s.taken) return true;
    if (s.read.load() == 0) return false;
    if (s.loader != nullptr) join_thread(s.loader);
    s.loader = nullptr;
    s.taken = true;
    take_samples(s.sounds_read, s.set.bytes, s.set.samples);
    take_samples(s.music_read, s.music.bytes, s.music.tunes);
    for (int k = 0; k < MUSIC_COUNT; ++k) {
        const SAMPLE* tune = s.music.tunes[k];
        if (tune == nullptr) continue;
        const int v = voice_of(s.tune_voice[k], tune);
        if (v >= 0) voice_set_playmode(v, PLAYMODE_LOOP);
    }
    // The tune the screen asks for now starts from its beginning at the next call.
    const int tune = s.tune, playing = s.playing;
    s.tune = MUSIC_NONE;
    s.playing = 0;
    follow_library_music(s, tune, playing);
    return true;
}

bool start_library_sound(LibrarySound& s, const char* archive, const char* music_archive) {
    quiet_sound_device();
    set_sound_buffer();
    reserve_voices(SOUND_COUNT * 2 + MUSIC_COUNT, 0);
    // Every voice at the level its file holds (the library otherwise halves each voice's level
    // each time the count of voices doubles): the files are made at the loudness they are heard
    // at, with room for the tune and an effect together.
    set_volume_per_voice(0);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) return false;
    s.sounds_file = archive;
    s.music_file = music_archive;
    s.taken = false;
    if (!start_thread(s.loader, read_archives, &s).empty()) read_archives(&s);
    return true;
}
