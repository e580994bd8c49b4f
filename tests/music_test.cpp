// SPDX-License-Identifier: MIT
// The music: three tunes of our own (the title's, the early levels', the late levels'), each a
// loop of 30 to 60 s whose end runs into its start without a click; the tunes of play sit well
// under the effects on good speakers and on a small one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "support.h"

namespace {

const double rate = 22050;

Wav tune(const std::string& name) {
    Wav w;
    EXPECT_TRUE(read_wav(read_text(built_sound(name, "music")), w)) << name;
    return w;
}

TEST(Music, TheTitleTheEarlyAndTheLateTunesAreMade) {
    EXPECT_EQ(described_sounds("music"), (std::vector<std::string>{"early", "late", "title"}));
}

TEST(Music, EachTuneIsALoopOfThirtyToSixtySeconds) {
    for (const std::string& name : described_sounds("music")) {
        SCOPED_TRACE(name);
        const Wav w = tune(name);
        EXPECT_EQ(w.channels, 1u);
        EXPECT_EQ(w.bits, 16u);
        EXPECT_EQ(w.rate, 22050u);
        const double seconds = static_cast<double>(w.samples.size()) / rate;
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 60.0);
    }
}

// Played round and round, the step from the last sample to the first is one like those
// around it: no click where the loop starts again.
TEST(Music, TheLoopRunsOnWithoutAClick) {
    for (const std::string& name : described_sounds("music")) {
        SCOPED_TRACE(name);
        const std::vector<int> s = tune(name).samples;
        ASSERT_GT(s.size(), 1000u);
        const size_t n = s.size(), near = 220;  // 10 ms each side
        int around = 0;
        for (size_t k = 1; k < near; ++k) {
            around = std::max(around, std::abs(s[k] - s[k - 1]));
            around = std::max(around, std::abs(s[n - k] - s[n - k - 1]));
        }
        const int wrap = std::abs(s.front() - s.back());
        std::printf("%s: step at the loop point %d, largest within 10 ms of it %d\n", name.c_str(), wrap, around);
        EXPECT_LE(wrap, around);
    }
}

// Measured over the loudest 3 s of each tune, K-weighted like the effects. The balance binds
// the tunes of play, heard under the fly's sounds; the title's tune, with no jump over it, is set
// to the title's own loudness (tests/loudness_test.cpp) and only shown here.
TEST(Music, EachPlayTuneSitsEightToTwelveDecibelsUnderTheJump) {
    Wav j;
    ASSERT_TRUE(read_wav(read_text(built_sound("jump")), j));
    const std::vector<double> jump = as_doubles(j);
    const double plain0 = loudness(jump, rate), small0 = loudness(small_speaker(jump, rate), rate);
    for (const std::string& name : described_sounds("music")) {
        SCOPED_TRACE(name);
        const std::vector<double> x = as_doubles(tune(name));
        const double plain = loudness(x, rate, 3.0) - plain0;
        const double small = loudness(small_speaker(x, rate), rate, 3.0) - small0;
        const double whole = loudness(x, rate, static_cast<double>(x.size()) / rate) - plain0;
        std::printf("| %s | %+.1f | %+.1f | %+.1f |\n", name.c_str(), plain, small, whole);
        if (name == "title") continue;
        EXPECT_GE(plain, -12.0);
        EXPECT_LE(plain, -8.0);
        EXPECT_GE(small, -12.0);
        EXPECT_LE(small, -8.0);
    }
}

}  // namespace
