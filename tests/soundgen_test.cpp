// SPDX-License-Identifier: MIT
// The sound generator: every description in data/sound and data/music makes the same bytes as
// recorded in tests/sound/checksums.txt, run after run, and every effect is one the mixer can
// take: mono, 16-bit, 22050 Hz, a low peak, silent at both ends, short unless it is a jingle.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "support.h"

namespace {

uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// name -> checksum, as "name crc32" lines.
std::map<std::string, std::string> golden() {
    std::map<std::string, std::string> table;
    std::istringstream in(read_text(std::string(WINGLESS_SOURCE_DIR) + "/tests/sound/checksums.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string name, sum;
        ss >> name >> sum;
        table[name] = sum;
    }
    return table;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// The sounds that are tunes rather than effects, and the spin that lasts as long as the fall.
bool may_be_long(const std::string& name) { return name == "death" || name == "game_over" || name == "win"; }

// Every description the generator reads: the effects, then the tunes.
struct Made {
    std::string folder, name;
};
std::vector<Made> everything_made() {
    std::vector<Made> all;
    for (const std::string folder : {"sound", "music"})
        for (const std::string& name : described_sounds(folder)) all.push_back({folder, name});
    return all;
}

TEST(SoundGenerator, EveryDescriptionMakesTheRecordedBytes) {
    const auto table = golden();
    const auto made = everything_made();
    ASSERT_GE(made.size(), 18u);
    std::string fresh;  // the table as it would be today, to copy when a sound is changed on purpose
    for (const Made& m : made) fresh += m.name + " " + hex(crc32(read_text(built_sound(m.name, m.folder)))) + "\n";
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(table.count(m.name)) << "no checksum recorded; today's table:\n" << fresh;
        EXPECT_EQ(hex(crc32(read_text(built_sound(m.name, m.folder)))), table.at(m.name))
            << "today's table:\n" << fresh;
    }
    EXPECT_EQ(table.size(), made.size()) << "a checksum without a description; today's table:\n" << fresh;
}

TEST(SoundGenerator, TwoRunsWriteTheSameBytes) {
    const std::string dir = scratch_dir("soundgen");
    std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + WINGLESS_BINARY_DIR + "/wingless-soundgen " + dir;
    for (const Made& m : everything_made())
        command += " " + std::string(WINGLESS_SOURCE_DIR) + "/data/" + m.folder + "/" + m.name + ".txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const Made& m : everything_made()) {
        SCOPED_TRACE(m.name);
        const std::string again = read_text(dir + "/" + m.name + ".wav");
        ASSERT_FALSE(again.empty());
        EXPECT_TRUE(again == read_text(built_sound(m.name, m.folder)));
    }
}

// The generator run on one description written to a fresh scratch folder, which also holds
// what it made.
struct Generated {
    int status;
    std::string said, dir;
};
Generated generate(const std::string& name, const std::string& text) {
    Generated r;
    r.dir = scratch_dir("soundgen-one");
    write_file(r.dir + "/" + name + ".txt", text);
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + WINGLESS_BINARY_DIR +
                                "/wingless-soundgen " + r.dir + " " + r.dir + "/" + name + ".txt 2>" + r.dir + "/said";
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.said = read_text(r.dir + "/said");
    return r;
}

TEST(SoundGenerator, ABrokenTuneStopsTheBuildSayingWhatIsWrong) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"[lead]\nnotes = C4 D4\n[bass]\nnotes = C3\n", "the voice 'bass' lasts 1 steps, 'lead' 2"},
        {"[lead]\nlength = 1\nnotes = C4\n", "'length' is not a setting of a voice"},
        {"[lead]\nbandpass = 500 -> 900\nnotes = C4\n", "'bandpass' is not a setting of a voice"},
        {"[lead]\nnotes = C4\n[lead]\nnotes = C4\n", "the voice 'lead' is given twice"},
        {"[lead]\n", "the voice 'lead' has no notes"},
        {"[lead\nnotes = C4\n", "line 1: expected '[voice name]'"},
        {"[ ]\nnotes = C4\n", "a voice needs a name"},
        {"steps = 2.5\n[lead]\nnotes = C4\n", "steps must be a whole number"},
        {"tempo = 100\ntempo = 90\n[lead]\nnotes = C4\n", "tempo is given twice"},
        {"swing = 1\n[lead]\nnotes = C4\n", "unknown tune setting 'swing'"},
        {"[lead]\nnotes = C4 x0\n", "a repeat must be a number"},
        {"[lead]\nattack = 0.2\nrelease = 0.2\nnotes = C4\n", "attack and release are longer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Generated r = generate("tune", c.text);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.said.find(c.said), std::string::npos) << r.said;
        EXPECT_NE(r.said.find("tune.txt"), std::string::npos) << r.said;
    }
}

// A note that rings on past the loop's end is heard at its start, as the loop comes round.
TEST(SoundGenerator, ANoteRingingPastATunesEndSoundsAtItsStart) {
    const Generated r =
        generate("ring", "tempo = 120\nsteps = 1\n[bell]\nwave = sine\nring = 0.4\nrelease = 0.4\nnotes = - - - A4\n");
    ASSERT_EQ(r.status, 0) << r.said;
    Wav w;
    ASSERT_TRUE(read_wav(read_text(r.dir + "/ring.wav"), w));
    ASSERT_EQ(w.samples.size(), 4u * 11025u);  // four half-second steps, exactly
    int start = 0, silent = 0;
    for (size_t i = 0; i < 2205; ++i) start = std::max(start, std::abs(w.samples[i]));
    for (size_t i = 11025; i < 3 * 11025; ++i) silent = std::max(silent, std::abs(w.samples[i]));
    EXPECT_GT(start, 1000);
    EXPECT_EQ(silent, 0);
}

TEST(SoundGenerator, EverySoundIsQuietShortAndFadesAtBothEnds) {
    for (const std::string& name : described_sounds()) {
        SCOPED_TRACE(name);
        Wav w;
        ASSERT_TRUE(read_wav(read_text(built_sound(name)), w));
        EXPECT_EQ(w.channels, 1u);
        EXPECT_EQ(w.bits, 16u);
        EXPECT_EQ(w.rate, 22050u);
        ASSERT_FALSE(w.samples.empty());
        const double seconds = static_cast<double>(w.samples.size()) / w.rate;
        EXPECT_LE(seconds, may_be_long(name) ? 1.0 : 0.3);
        int peak = 0, step = 0;
        for (size_t i = 0; i < w.samples.size(); ++i) {
            peak = std::max(peak, std::abs(w.samples[i]));
            if (i > 0) step = std::max(step, std::abs(w.samples[i] - w.samples[i - 1]));
        }
        // Under full scale with room for the tune and another effect beside it (the loudness
        // test checks the sum).
        EXPECT_LE(peak, 32767 * 40 / 100);
        EXPECT_GT(peak, 32767 * 3 / 100);  // and still heard
        // It starts and ends at silence and never jumps by much from one sample to the next:
        // no click at either end or inside.
        EXPECT_LE(std::abs(w.samples.front()), 64);
        EXPECT_LE(std::abs(w.samples.back()), 64);
        EXPECT_LE(step, 32767 * 40 / 100 * 4 / 7);  // four sevenths of the largest peak allowed
    }
}

}  // namespace
