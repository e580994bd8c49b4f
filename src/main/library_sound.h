// The library's digital sound behind the platform's play_sound: the game wires it at start-up.
#pragma once

#include "content/sounds.h"
#include "main/platform.h"

struct LibrarySound {
    SoundSet set;
    // One voice per sound, made on its first play: a sound made again restarts its own voice
    // instead of piling up copies, and never takes another sound's voice.
    int voice[SOUND_COUNT] = {};  // the voice number + 1; 0: none yet
};

// Starts the library's digital sound without MIDI and loads the sound archive from the working
// directory; on success points p.play_sound (and p.ctx) at s. Without a sound device, a working
// driver or a sound archive the checks accept, the game stays silent and nothing is printed.
void start_library_sound(Platform& p, LibrarySound& s, const char* archive);
