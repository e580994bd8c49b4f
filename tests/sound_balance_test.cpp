// SPDX-License-Identifier: MIT
// The effects as a player hears them: each sits at its right loudness beside the jump, on good
// speakers and on a small one, none drones at its peak, and no two look alike in time and
// pitch. The figures printed here are the table in data/sound/README.md.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "support.h"

namespace {

const double rate = 22050;

// dB against the jump, lowest and highest, the same plain and through a small speaker.
struct Goal {
    double lo, hi;
};
const Goal beside_jump{-4, 4}, underfoot{-10, -6}, news{-4, 3};

const std::map<std::string, Goal> goals = {
    {"jump", beside_jump},        {"wall_jump", beside_jump},   {"cling", beside_jump},
    {"land", beside_jump},        {"key", beside_jump},         {"door", beside_jump},
    {"sign_open", beside_jump},   {"sign_close", beside_jump},  {"menu_open", beside_jump},
    {"menu_move", beside_jump},   {"menu_choose", beside_jump}, {"play", beside_jump},
    {"help", beside_jump},        {"step", underfoot},          {"death", news},
    {"game_over", news},          {"win", news},
};

std::vector<double> effect(const std::string& name) {
    Wav w;
    EXPECT_TRUE(read_wav(read_text(built_sound(name)), w)) << name;
    return as_doubles(w);
}

TEST(SoundBalance, EveryEffectSitsAtItsLoudnessBesideTheJumpAndNoneDrones) {
    const std::vector<double> jump = effect("jump");
    const double plain0 = loudness(jump, rate), small0 = loudness(small_speaker(jump, rate), rate);
    std::printf("| Sound | Plain, dB vs jump | Small speaker, dB vs jump | Near its peak, ms |\n|---|---|---|---|\n");
    for (const std::string& name : described_sounds()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(goals.count(name)) << "a new sound needs its loudness goal here";
        const std::vector<double> x = effect(name);
        const double plain = loudness(x, rate) - plain0, small = loudness(small_speaker(x, rate), rate) - small0;
        const double near = time_near_peak(x, rate);
        std::printf("| %s | %+.1f | %+.1f | %.0f |\n", name.c_str(), plain, small, near * 1000);
        const Goal g = goals.at(name);
        EXPECT_GE(plain, g.lo);
        EXPECT_LE(plain, g.hi);
        EXPECT_GE(small, g.lo);
        EXPECT_LE(small, g.hi);
        EXPECT_LE(near, 0.100);
    }
}

TEST(SoundBalance, NoTwoEffectsLookAlike) {
    const std::vector<std::string> names = described_sounds();
    std::vector<Picture> pictures;
    for (const std::string& name : names) pictures.push_back(picture(effect(name)));
    double most = 0;
    std::string pair;
    for (size_t a = 0; a < names.size(); ++a)
        for (size_t b = a + 1; b < names.size(); ++b) {
            const double r = likeness(pictures[a], pictures[b]);
            EXPECT_LE(r, 0.75) << names[a] << " and " << names[b];
            if (r > most) most = r, pair = names[a] + " and " + names[b];
        }
    std::printf("most alike: %s, %.2f\n", pair.c_str(), most);
}

// The sign's swish is noise, not a tone: its picture spreads over many bands at every moment.
TEST(SoundBalance, TheSignSoundsAreNoiseNotATone) {
    for (const std::string name : {"sign_open", "sign_close"}) {
        SCOPED_TRACE(name);
        const Picture p = picture(effect(name));
        const size_t bands = p.cells.size() / p.frames;
        size_t loudest_frame = 0;
        double loudest = 0;
        for (size_t f = 0; f < p.frames; ++f) {
            double sum = 0;
            for (size_t b = 0; b < bands; ++b) sum += p.cells[f * bands + b];
            if (sum > loudest) loudest = sum, loudest_frame = f;
        }
        // At its loudest moment no single band holds 30 % of it (a tone with a little noise,
        // as the sign's sound was, holds 40 % or more in its own band).
        for (size_t b = 0; b < bands; ++b) EXPECT_LT(p.cells[loudest_frame * bands + b], 0.3 * loudest);
    }
}

}  // namespace
