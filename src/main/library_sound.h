// SPDX-License-Identifier: MIT
// The library's digital sound: what the game wires to the platform's play_sound, cut_sound and
// music at start-up.
#pragma once

#include <atomic>
#include <string>

#include "content/sounds.h"
#include "main/threads.h"

struct LibrarySound {
    SoundSet set;
    MusicSet music;
    // The archives are read and checked on a thread of their own (no library call there), so
    // the frames keep coming meanwhile; the samples are made on the game's thread once it is
    // done, and the tune asked for starts then. Without a thread they are read at once.
    SystemThread* loader = nullptr;
    std::string sounds_file, music_file;
    std::atomic<int> read{0};  // set by the loader when both archives are read
    bool taken = true;         // the loader's work has been taken (or there was none)
    ArchiveSamples sounds_read, music_read;
    // Two voices per sound, made on its first play and used in turn: a sound made again starts
    // afresh on one while the other fades out (no click), and never takes another sound's voice.
    int voice[SOUND_COUNT][2] = {};  // the voice number + 1; 0: none yet
    int latest[SOUND_COUNT] = {};    // which of the two was started last
    // One looping voice per tune.
    int tune_voice[MUSIC_COUNT] = {};  // the voice number + 1; 0: none
    int tune = MUSIC_NONE;             // the tune the screen asked for last
    int playing = 0;                   // whether it was asked to play
    bool held[MUSIC_COUNT] = {};       // faded out to hold its place: stopped once silent

    LibrarySound() = default;
    LibrarySound(const LibrarySound&) = delete;
    LibrarySound& operator=(const LibrarySound&) = delete;
    // Waits for the loader, which only reads files (at most two archives of bounded size), and
    // stops every voice playing one of the samples before their bytes go.
    ~LibrarySound();
};

// The library's sound buffer: fragments of this many frames at 44.1 kHz, this many of them.
// Small enough that a sound is heard soon after its tick (the library's default is five of 1024
// frames, about a tenth of a second), large enough that its mixing thread, which wakes about
// every 10 ms and sends one fragment each time, keeps the device fed.
const int sound_fragment_frames = 512;
const int sound_fragments = 3;

// Starts the library's digital sound without MIDI, with the buffer above, and starts reading
// the sound archive and the music archive on the loader thread. Returns whether a driver was
// installed: without one, or without an archive the checks accept, the game stays silent;
// without the music archive it has no music. Nothing is printed either way.
bool start_library_sound(LibrarySound& s, const char* archive, const char* music_archive);

// Once the loader is done: makes the samples and the tunes' voices (on the game's thread).
// Returns whether the sounds are in place (also when there were none to read).
bool take_library_sound(LibrarySound& s);

// Plays one of the sounds from its start.
void play_library_sound(LibrarySound& s, int sound);

// Fades a sound out within a few milliseconds (SOUND_ALL: every sound; the music is left alone).
void cut_library_sound(LibrarySound& s, int sound);

// Follows the tune the screen asks for: a new tune starts from its beginning (the old one fades
// out); `playing` 0 fades the tune out and holds its place until it plays again.
void follow_library_music(LibrarySound& s, int tune, int playing);
