// SPDX-License-Identifier: MIT
// How loud the game is as the sound device gets it: the library plays every voice at its file's
// level on both channels (set_volume_per_voice(0), volume 255), so the files are measured as
// they are, each on two channels. Play and the title each sit at -24 LUFS integrated, +-2 (the
// level PC and console games keep), and the peaks stay under -1 dBFS whatever comes together.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// The sounds each tick reports, in order, from a state line's "sounds" (or "cut") array.
std::vector<std::string> names_in(const std::map<std::string, std::string>& f, const char* field) {
    std::vector<std::string> names;
    const auto it = f.find(field);
    if (it == f.end()) return names;
    const std::string& list = it->second;
    for (size_t at = list.find('"'); at != std::string::npos; at = list.find('"', list.find('"', at + 1) + 1))
        names.push_back(list.substr(at + 1, list.find('"', at + 1) - at - 1));
    return names;
}

// Level 1 played by its shipped solution, as the device gets it: the early levels' tune from
// the first tick, and each sound the game reports from its tick on (a sound cut stops there).
// Its integrated loudness is the game's loudness in play.
TEST(Loudness, Level1PlayedByItsSolutionIsAtMinus24LufsWithinTwo) {
    const std::string dir = scratch_dir("loudness");
    const std::string command = "cd '" + content_dir() + "' && '" + WINGLESS_BINARY_DIR + "/wingless-replay' '" +
                                WINGLESS_SOURCE_DIR + "/data/levels/solutions/Level1.script' > '" + dir + "/out.jsonl'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    const size_t per_tick = static_cast<size_t>(rate / 30);
    std::vector<std::map<std::string, std::string>> ticks;
    for (const std::string& line : lines_of(read_text(dir + "/out.jsonl"))) {
        const auto f = json_fields(line);
        if (f.count("screen")) ticks.push_back(f);
    }
    ASSERT_GT(ticks.size(), 300u);
    const std::vector<double> tune = played("early", "music");
    std::vector<double> mix((ticks.size() + 30) * per_tick);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = tune[i % tune.size()];
    std::map<std::string, std::vector<double>> effects;
    std::map<std::string, size_t> started;  // where each sound last started, in the mix
    std::map<std::string, int> made;
    for (size_t t = 0; t < ticks.size(); ++t) {
        for (const std::string& name : names_in(ticks[t], "cut")) {
            const size_t from = started.count(name) ? started[name] : mix.size();
            const std::vector<double>& e = effects[name];
            for (size_t k = t * per_tick; k < mix.size() && k >= from && k - from < e.size(); ++k) mix[k] -= e[k - from];
        }
        for (const std::string& name : names_in(ticks[t], "sounds")) {
            if (!effects.count(name)) effects[name] = played(name, "sound");
            const std::vector<double>& e = effects[name];
            started[name] = t * per_tick;
            ++made[name];
            for (size_t k = 0; k < e.size() && t * per_tick + k < mix.size(); ++k) mix[t * per_tick + k] += e[k];
        }
    }
    ASSERT_GE(made["jump"], 1);
    ASSERT_GE(made["door"], 1);
    const double lufs = integrated_loudness(mix, rate);
    std::printf("level 1 played: %.1f LUFS integrated, peak %.1f dBFS, over %.1f s\n", lufs, dbfs(peak_of(mix)),
                static_cast<double>(mix.size()) / rate);
    for (const std::string name : {"early", "late"})
        std::printf("%s alone: %.1f LUFS integrated\n", name.c_str(), integrated_loudness(played(name, "music"), rate));
    EXPECT_GE(lufs, -26.0);
    EXPECT_LE(lufs, -22.0);
}

// The title and help screens have no jump to sit under: their tune alone is what is heard
// there, so it is set to the same loudness as play (the whole loop, round and round).
TEST(Loudness, TheTitleTuneIsAtMinus24LufsWithinTwo) {
    const double lufs = integrated_loudness(played("title", "music"), rate);
    std::printf("title tune: %.1f LUFS integrated\n", lufs);
    EXPECT_GE(lufs, -26.0);
    EXPECT_LE(lufs, -22.0);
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

// The highest peak of one of these sounds alone (together = 1) or of two of them starting at
// once, sample by sample (together = 2), and which.
double loudest_start(const std::vector<std::string>& names, int together, std::string& which) {
    std::vector<std::vector<double>> effects;
    for (const std::string& name : names) effects.push_back(played(name, "sound"));
    double loudest = 0;
    for (size_t a = 0; a < effects.size(); ++a) {
        if (together == 1 && peak_of(effects[a]) > loudest) loudest = peak_of(effects[a]), which = names[a];
        for (size_t b = a + 1; together == 2 && b < effects.size(); ++b) {
            const size_t n = std::max(effects[a].size(), effects[b].size());
            for (size_t i = 0; i < n; ++i) {
                const double va = i < effects[a].size() ? effects[a][i] : 0.0;
                const double vb = i < effects[b].size() ? effects[b][i] : 0.0;
                if (std::fabs(va + vb) > loudest) loudest = std::fabs(va + vb), which = names[a] + " and " + names[b];
            }
        }
    }
    return loudest;
}

// On each screen, the loudest moment of its loudest tune with the effects that can start
// together there, all adding up in the mix: still at most -1 dBFS, so nothing ever clips. The
// title and help screens sound one click at a time: Play, Help, or the pause menu's choice that
// brings the title back (M's sign has no sound). In play, two effects may start together.
TEST(Loudness, EachScreensLoudestTuneWithItsEffectsStartingTogetherStaysUnderMinusOneDbfs) {
    struct Screen {
        const char* name;
        std::vector<std::string> tunes;
        std::vector<std::string> effects;
        int together;
    };
    const Screen screens[] = {
        {"title", {"title"}, {"play", "help", "menu_choose"}, 1},
        {"play", {"early", "late"}, described_sounds(), 2},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.effects.empty());
        double tune = 0;
        for (const std::string& name : s.tunes) tune = std::max(tune, peak_of(played(name, "music")));
        std::string which;
        const double effects = loudest_start(s.effects, s.together, which);
        std::printf("%s: tune peak %.1f dBFS; with %s starting together %.1f dBFS\n", s.name, dbfs(tune),
                    which.c_str(), dbfs(tune + effects));
        EXPECT_LE(dbfs(tune + effects), -1.0);
    }
}

}  // namespace
