// SPDX-License-Identifier: MIT
// Wingless sound generator.
//
// Reads one short text description per sound (data/sound/*.txt: a waveform with its pitch
// glide, or a row of notes, an envelope, noise, a filter and a peak volume) and writes each as
// a 16-bit mono 22050 Hz WAV file named after its description. Same descriptions, same bytes:
// the noise is a fixed-seed generator and nothing depends on the clock.
//
//   wingless-soundgen OUT_DIR DESCRIPTION.txt...
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int rate = 22050;
const double pi = 3.14159265358979323846;
// No sound may be louder than this share of full scale: several of them mixed at once must
// never clip, and none may startle.
const double max_volume = 0.35;
const double max_seconds = 16.0;

std::string source;  // the description being read, for messages

// A broken description stops the build with one line naming the file and what is wrong.
[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "soundgen: %s: %s\n", source.c_str(), msg.c_str());
    std::exit(1);
}

enum Wave { SQUARE, TRIANGLE, SINE, SAW, NOISE };

struct Note {
    double freq;  // 0: a rest
    int steps;
};

struct Sound {
    Wave wave = SQUARE;
    double duty = 0.5;
    double pitch_from = 440, pitch_to = 440;
    double length = 0.1;
    double attack = 0.005, release = 0.03, decay = 0;  // seconds; decay 0 keeps the level
    double volume = 0.25;
    double noise = 0;
    double lowpass = 0;  // Hz, 0 = none
    double vibrato_depth = 0, vibrato_rate = 0;  // semitones, Hz
    double step = 0;     // seconds per note step: a jingle when notes are given
    std::vector<Note> notes;
};

double number(const std::string& key, const std::string& text, double lo, double hi) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= lo && v <= hi))
        fail(key + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
             text + "'");
    return v;
}

// Note names as C4, F#5, Bb3; A4 is 440 Hz.
double note_freq(const std::string& name) {
    static const std::map<char, int> base = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                             {'G', -2}, {'A', 0},  {'B', 2}};
    auto it = name.empty() ? base.end() : base.find(name[0]);
    if (it == base.end()) fail("unknown note '" + name + "'");
    int semis = it->second;
    size_t i = 1;
    if (i < name.size() && name[i] == '#') ++semis, ++i;
    else if (i < name.size() && name[i] == 'b') --semis, ++i;
    if (i + 1 != name.size() || name[i] < '1' || name[i] > '7') fail("unknown note '" + name + "'");
    semis += (name[i] - '4') * 12;
    return 440.0 * std::pow(2.0, semis / 12.0);
}

// "C5 E5 G5:2 -": a note or a rest (-), optionally held for :N steps.
std::vector<Note> parse_notes(const std::string& text) {
    std::vector<Note> notes;
    std::istringstream ss(text);
    std::string word;
    while (ss >> word) {
        Note n{0, 1};
        const size_t colon = word.find(':');
        if (colon != std::string::npos) {
            n.steps = static_cast<int>(number("a note's steps", word.substr(colon + 1), 1, 64));
            word.erase(colon);
        }
        if (word != "-") n.freq = note_freq(word);
        notes.push_back(n);
    }
    if (notes.empty()) fail("notes lists no note");
    return notes;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

Sound read_description(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot be read");
    Sound s;
    std::map<std::string, bool> seen;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) fail("line " + std::to_string(n) + ": expected 'name = value'");
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (seen[key]) fail(key + " is given twice");
        seen[key] = true;
        if (key == "wave") {
            static const std::map<std::string, Wave> waves = {
                {"square", SQUARE}, {"triangle", TRIANGLE}, {"sine", SINE}, {"saw", SAW}, {"noise", NOISE}};
            auto it = waves.find(value);
            if (it == waves.end()) fail("wave must be square, triangle, sine, saw or noise");
            s.wave = it->second;
        } else if (key == "pitch") {
            // "440" or "300 -> 600": a glide over the whole sound (or each note, by ratio).
            const size_t arrow = value.find("->");
            s.pitch_from = number(key, trim(value.substr(0, arrow)), 20, 10000);
            s.pitch_to = arrow == std::string::npos ? s.pitch_from
                                                    : number(key, trim(value.substr(arrow + 2)), 20, 10000);
        } else if (key == "duty") {
            s.duty = number(key, value, 0.05, 0.95);
        } else if (key == "length") {
            s.length = number(key, value, 0.01, max_seconds);
        } else if (key == "attack") {
            s.attack = number(key, value, 0.001, 2);
        } else if (key == "release") {
            s.release = number(key, value, 0.005, 4);
        } else if (key == "decay") {
            s.decay = number(key, value, 0, 10);
        } else if (key == "volume") {
            s.volume = number(key, value, 0.01, max_volume);
        } else if (key == "noise") {
            s.noise = number(key, value, 0, 1);
        } else if (key == "lowpass") {
            s.lowpass = number(key, value, 100, 10000);
        } else if (key == "vibrato") {
            std::istringstream vs(value);
            std::string depth, speed;
            vs >> depth >> speed;
            s.vibrato_depth = number("vibrato depth", depth, 0, 2);
            s.vibrato_rate = number("vibrato rate", speed, 0, 20);
        } else if (key == "step") {
            s.step = number(key, value, 0.02, 2);
        } else if (key == "notes") {
            s.notes = parse_notes(value);
        } else {
            fail("unknown setting '" + key + "'");
        }
    }
    if (s.notes.empty() != (s.step == 0)) fail("a jingle needs both notes and step");
    const double body = s.notes.empty() ? s.length : s.step;
    if (s.attack + s.release > body) fail("attack and release are longer than the sound (or a note step)");
    return s;
}

// Fixed-seed noise in -1..1.
struct Noise {
    uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// The correction that takes the corner off a jump in a wave (t: phase 0..1, dt: phase step).
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// One tone with its envelope, from sample `from` on, added into out.
void render_tone(const Sound& s, double f0, double f1, long from, long count, Noise& noise,
                 std::vector<double>& out) {
    double phase = 0, held = 0;
    const double seconds = static_cast<double>(count) / rate;
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double u = seconds > 0 ? t / seconds : 0;
        double f = f0 * std::pow(f1 / f0, u);  // a glide even in pitch, start to end
        if (s.vibrato_depth > 0) f *= std::pow(2.0, s.vibrato_depth / 12.0 * std::sin(2 * pi * s.vibrato_rate * t));
        const double dt = f / rate;
        double v = 0;
        switch (s.wave) {
            case SQUARE: {
                v = phase < s.duty ? 1.0 : -1.0;
                v += poly_blep(phase, dt);
                double down = phase - s.duty;
                if (down < 0) down += 1.0;
                v -= poly_blep(down, dt);
                v -= 2.0 * s.duty - 1.0;  // centred: a narrow pulse would otherwise thump as it starts
                break;
            }
            case TRIANGLE: v = 4.0 * std::fabs(phase - 0.5) - 1.0; break;  // its overtones fade fast
            case SINE: v = std::sin(2 * pi * phase); break;
            case SAW: v = 2.0 * phase - 1.0 - poly_blep(phase, dt); break;
            case NOISE:
                // Noise held for half a cycle: its pitch is heard as a colour.
                if (phase + dt >= 1.0 || (phase < 0.5 && phase + dt >= 0.5) || i == 0) held = noise.next();
                v = held;
                break;
        }
        if (s.noise > 0) v = v * (1 - s.noise) + noise.next() * s.noise;
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;

        // A raised-cosine attack and release: no corner at either end, so no click.
        double env = 1.0;
        if (t < s.attack) env = 0.5 - 0.5 * std::cos(pi * t / s.attack);
        const double left = seconds - t;
        if (left < s.release) env *= 0.5 - 0.5 * std::cos(pi * std::max(0.0, left) / s.release);
        if (s.decay > 0) env *= std::exp(-t / s.decay);
        out[static_cast<size_t>(from + i)] += v * env;
    }
}

std::vector<double> render(const Sound& s) {
    Noise noise;
    std::vector<double> out;
    if (s.notes.empty()) {
        const long count = std::lround(s.length * rate);
        out.assign(static_cast<size_t>(count), 0.0);
        render_tone(s, s.pitch_from, s.pitch_to, 0, count, noise, out);
    } else {
        long steps = 0;
        for (const Note& n : s.notes) steps += n.steps;
        const long per_step = std::lround(s.step * rate);
        out.assign(static_cast<size_t>(steps * per_step), 0.0);
        if (static_cast<double>(out.size()) / rate > max_seconds) fail("the jingle is too long");
        long at = 0;
        const double glide = s.pitch_to / s.pitch_from;  // each note glides by the same ratio
        for (const Note& n : s.notes) {
            const long count = n.steps * per_step;
            if (n.freq > 0) render_tone(s, n.freq, n.freq * glide, at, count, noise, out);
            at += count;
        }
    }
    if (s.lowpass > 0) {
        // Two one-pole passes: a gentle slope that softens the buzz of square and noise.
        const double a = 1.0 - std::exp(-2 * pi * s.lowpass / rate);
        for (int pass = 0; pass < 2; ++pass) {
            double y = 0;
            for (double& v : out) v = y += a * (v - y);
        }
    }
    return out;
}

void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Scales the sound so its peak is exactly its volume, as a 16-bit mono WAV file.
std::string wav_bytes(const std::vector<double>& samples, double volume) {
    double peak = 0;
    for (double v : samples) peak = std::max(peak, std::fabs(v));
    if (peak == 0) fail("the sound is silent");
    const double gain = volume * 32767.0 / peak;
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string b = "RIFF";
    put32(b, 36 + data);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);         // PCM
    put16(b, 1);         // mono
    put32(b, rate);
    put32(b, rate * 2);  // bytes a second
    put16(b, 2);         // bytes a frame
    put16(b, 16);        // bits
    b += "data";
    put32(b, data);
    for (double v : samples) put16(b, static_cast<unsigned>(static_cast<int16_t>(std::lround(v * gain))) & 0xFFFF);
    return b;
}

std::string stem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wingless-soundgen OUT_DIR DESCRIPTION.txt...\n");
        return 2;
    }
    const std::string out_dir = argv[1];
    for (int a = 2; a < argc; ++a) {
        source = argv[a];
        const Sound s = read_description(source);
        const std::string bytes = wav_bytes(render(s), s.volume);
        const std::string out = out_dir + "/" + stem(source) + ".wav";
        std::ofstream f(out, std::ios::binary);
        if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) fail("cannot write " + out);
    }
    return 0;
}
