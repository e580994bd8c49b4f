// SPDX-License-Identifier: MIT
// The library's digital sound: what the game wires to the platform's play_sound at start-up.
#pragma once

#include "content/sounds.h"

struct LibrarySound {
    SoundSet set;
    // One voice per sound, made on its first play: a sound made again restarts its own voice
    // instead of piling up copies, and never takes another sound's voice.
    int voice[SOUND_COUNT] = {};  // the voice number + 1; 0: none yet
};

// Starts the library's digital sound without MIDI and loads the sound archive. Returns whether
// anything can be heard: without a working driver or an archive the checks accept, the game
// stays silent. Nothing is printed either way.
bool start_library_sound(LibrarySound& s, const char* archive);

// Plays one of the sounds from its start.
void play_library_sound(LibrarySound& s, int sound);
