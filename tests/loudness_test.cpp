// SPDX-License-Identifier: MIT
// How loud the game is as the sound device gets it: the library plays every voice at its file's
// level on both channels (set_volume_per_voice(0), volume 255), so the files are measured as
// they are, each on two channels. A game sits at -24 LUFS integrated, +-2 (the level PC and
// console games keep), and its peaks stay under -1 dBFS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "support.h"

namespace {

const double rate = 22050;
// The gain from a file's samples to each channel of the device, as the game plays them.
const double played_gain = 1.0;

std::vector<double> played(const std::string& name, const std::string& folder) {
    Wav w;
    EXPECT_TRUE(read_wav(read_text(built_sound(name, folder)), w)) << name;
    std::vector<double> x = as_doubles(w);
    for (double& v : x) v *= played_gain;
    return x;
}

double peak_of(const std::vector<double>& x) {
    double p = 0;
    for (const double v : x) p = std::max(p, std::fabs(v));
    return p;
}

double dbfs(double share) { return 20 * std::log10(share); }

// A whole loop of each tune, round and round: its integrated loudness on two channels.
TEST(Loudness, EachTuneIsPlayedAtMinus24LufsWithinTwo) {
    for (const std::string& name : described_sounds("music")) {
        SCOPED_TRACE(name);
        const std::vector<double> x = played(name, "music");
        const double lufs = integrated_loudness(x, rate);
        std::printf("%s: %.1f LUFS integrated, peak %.1f dBFS\n", name.c_str(), lufs, dbfs(peak_of(x)));
        EXPECT_GE(lufs, -26.0);
        EXPECT_LE(lufs, -22.0);
    }
}

// The formula itself: a 1 kHz sine at full scale on one channel reads -3.0 LUFS (the figure
// BS.1770 gives for its K-weighting at 1 kHz, +0.7 dB, less the 0.691 offset), and on two
// channels 3 dB more; silence is not counted at all.
TEST(Loudness, TheFormulaReadsASineAsTheStandardDoes) {
    std::vector<double> sine(static_cast<size_t>(rate * 5));
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(2 * 3.14159265358979323846 * 1000 * static_cast<double>(i) / rate);
    EXPECT_NEAR(integrated_loudness(sine, rate, 1), -3.0, 0.2);
    EXPECT_NEAR(integrated_loudness(sine, rate, 2), 0.0, 0.2);
    std::vector<double> with_silence = sine;
    with_silence.resize(sine.size() * 3, 0.0);
    EXPECT_NEAR(integrated_loudness(with_silence, rate, 2), 0.0, 0.2);
}

// The loudest moment of the loudest tune with the loudest effect at its peak, the two adding up
// in the mix: still at most -1 dBFS, so nothing clips. Two effects starting together on top of
// the tune are printed too.
TEST(Loudness, TheLoudestTuneWithTheLoudestEffectStaysUnderMinusOneDbfs) {
    double tune = 0;
    for (const std::string& name : described_sounds("music")) tune = std::max(tune, peak_of(played(name, "music")));
    std::vector<std::vector<double>> effects;
    double effect = 0;
    std::string loudest;
    for (const std::string& name : described_sounds()) {
        effects.push_back(played(name, "sound"));
        if (peak_of(effects.back()) > effect) effect = peak_of(effects.back()), loudest = name;
    }
    double pair = 0;
    for (size_t a = 0; a < effects.size(); ++a)
        for (size_t b = a + 1; b < effects.size(); ++b) {
            const size_t n = std::max(effects[a].size(), effects[b].size());
            for (size_t i = 0; i < n; ++i) {
                const double va = i < effects[a].size() ? effects[a][i] : 0.0;
                const double vb = i < effects[b].size() ? effects[b][i] : 0.0;
                pair = std::max(pair, std::fabs(va + vb));
            }
        }
    std::printf("tune peak %.1f dBFS; with %s at its peak %.1f dBFS; with the two effects whose sum peaks "
                "highest, starting together, %.1f dBFS\n",
                dbfs(tune), loudest.c_str(), dbfs(tune + effect), dbfs(tune + pair));
    EXPECT_LE(dbfs(tune + effect), -1.0);
}

}  // namespace
