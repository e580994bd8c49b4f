// SPDX-License-Identifier: MIT
// What a listener hears of a generated sound, in figures: its loudness (K-weighted, as
// loudness meters weigh it, plain and through a small speaker), how long it stays near its
// peak, and how alike two sounds' pictures in time and pitch are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Wav {
    unsigned channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int> samples;
};

// The effects described in data/sound (or the tunes in data/music), by name, sorted.
std::vector<std::string> described_sounds(const std::string& folder = "sound");
// The file the build made of one.
std::string built_sound(const std::string& name, const std::string& folder = "sound");

// Reads the plain 44-byte-header WAV file the generator writes; false for anything else.
bool read_wav(const std::string& bytes, Wav& w);

// Samples as -1..1.
std::vector<double> as_doubles(const Wav& w);

// The same sound through a small speaker: a second-order high-pass at 250 Hz.
std::vector<double> small_speaker(const std::vector<double>& x, double rate);

// Loudness in dB (LUFS-like): K-weighted mean square over the loudest window of `window`
// seconds (the sound is followed by silence, so a short sound counts its whole length).
double loudness(const std::vector<double>& x, double rate, double window = 0.4);

// Integrated loudness in LUFS as ITU-R BS.1770 defines it (K-weighted blocks of 400 ms every
// 100 ms, gated at -70 LUFS and then 10 LU under the mean of the blocks left): the sound as sent
// to `channels` identical channels, each channel's power counted.
double integrated_loudness(const std::vector<double>& x, double rate, int channels = 2);

// The longest time in seconds the 10 ms RMS envelope (K-weighted, hop 1 ms) stays within
// 4 dB of its own peak.
double time_near_peak(const std::vector<double>& x, double rate);

// The time-frequency picture: magnitude in 24 bands spaced evenly in pitch from 100 Hz to
// 10 kHz, frames of 512 samples (Hann) every 256; frames x bands, row by row.
struct Picture {
    size_t frames = 0;
    std::vector<double> cells;
};
Picture picture(const std::vector<double>& x);

// Pearson correlation of two pictures, the shorter padded with silence.
double likeness(const Picture& a, const Picture& b);
