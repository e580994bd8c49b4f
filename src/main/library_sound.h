// SPDX-License-Identifier: MIT
// The library's digital sound: what the game wires to the platform's play_sound, cut_sound and
// music at start-up.
#pragma once

#include "content/sounds.h"

struct LibrarySound {
    SoundSet set;
    MusicSet music;
    // Two voices per sound, made on its first play and used in turn: a sound made again starts
    // afresh on one while the other fades out (no click), and never takes another sound's voice.
    int voice[SOUND_COUNT][2] = {};  // the voice number + 1; 0: none yet
    int latest[SOUND_COUNT] = {};    // which of the two was started last
    // One looping voice per tune.
    int tune_voice[MUSIC_COUNT] = {};  // the voice number + 1; 0: none
    int tune = MUSIC_NONE;             // the tune the screen asked for last
    int playing = 0;                   // whether it was asked to play
    bool held[MUSIC_COUNT] = {};       // faded out to hold its place: stopped once silent
};

// The library's sound buffer: fragments of this many frames at 44.1 kHz, this many of them.
// Small enough that a sound is heard soon after its tick (the library's default is five of 1024
// frames, about a tenth of a second), large enough that its mixing thread, which wakes about
// every 10 ms and sends one fragment each time, keeps the device fed.
const int sound_fragment_frames = 512;
const int sound_fragments = 3;

// Starts the library's digital sound without MIDI, with the buffer above, and loads the sound
// archive and the music archive. Returns whether any effect can be heard: without a working
// driver or an archive the checks accept, the game stays silent; without the music archive it
// has no music. Nothing is printed either way.
bool start_library_sound(LibrarySound& s, const char* archive, const char* music_archive);

// Plays one of the sounds from its start.
void play_library_sound(LibrarySound& s, int sound);

// Fades a sound out within a few milliseconds (SOUND_ALL: every sound; the music is left alone).
void cut_library_sound(LibrarySound& s, int sound);

// Follows the tune the screen asks for: a new tune starts from its beginning (the old one fades
// out); `playing` 0 fades the tune out and holds its place until it plays again.
void follow_library_music(LibrarySound& s, int tune, int playing);
