// SPDX-License-Identifier: MIT
// Wingless sound generator.
//
// Reads one short text description per sound (data/sound/*.txt: a waveform with its pitch
// glide, or a row of notes, an envelope, noise, filters and a peak volume) or per tune
// (data/music/*.txt: a tempo and [voices], each such a sound with its row of notes, played
// together as one seamless loop) and writes each as a 16-bit mono 22050 Hz WAV file named
// after its description. Same descriptions, same bytes: the noise is a fixed-seed generator
// and nothing depends on the clock.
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
// No sound may be louder than this share of full scale: the game plays each at its own level,
// and two effects over the loudest moment of a tune must stay under full scale.
const double max_volume = 0.4;
const double max_seconds = 16.0;
const double max_tune_seconds = 120.0;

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
    double band_from = 0, band_to = 0, band_q = 1.5;  // a band-pass whose centre moves, Hz; 0 = none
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
        if (word == "|") continue;  // a bar line, for the reader
        if (word[0] == 'x') {       // x3: the line so far, three times
            const int times = static_cast<int>(number("a repeat", word.substr(1), 1, 64));
            const std::vector<Note> once = notes;
            for (int k = 1; k < times; ++k) notes.insert(notes.end(), once.begin(), once.end());
            continue;
        }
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

// "440" or "300 -> 600", each from lo to 10 kHz.
void glide(const std::string& key, const std::string& value, double lo, double& from, double& to) {
    const size_t arrow = value.find("->");
    from = number(key, trim(value.substr(0, arrow)), lo, 10000);
    to = arrow == std::string::npos ? from : number(key, trim(value.substr(arrow + 2)), lo, 10000);
}

// One setting of a sound or of a tune's voice; false when the name is not one.
bool sound_setting(Sound& s, const std::string& key, const std::string& value) {
    if (key == "wave") {
        static const std::map<std::string, Wave> waves = {
            {"square", SQUARE}, {"triangle", TRIANGLE}, {"sine", SINE}, {"saw", SAW}, {"noise", NOISE}};
        auto it = waves.find(value);
        if (it == waves.end()) fail("wave must be square, triangle, sine, saw or noise");
        s.wave = it->second;
    } else if (key == "pitch") {
        // A glide over the whole sound (or each note, by ratio).
        glide(key, value, 20, s.pitch_from, s.pitch_to);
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
    } else if (key == "bandpass") {
        glide(key, value, 50, s.band_from, s.band_to);
    } else if (key == "q") {
        s.band_q = number(key, value, 0.5, 20);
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
        return false;
    }
    return true;
}

// The lines of a description without comments, blank lines or surrounding space, each with
// its line number.
std::vector<std::pair<int, std::string>> description_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot be read");
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // A comment starts with '#' at the start or after a space: F#5 is a note.
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.erase(hash);
                break;
            }
        line = trim(line);
        if (!line.empty()) lines.emplace_back(n, line);
    }
    return lines;
}

// "name = value", split; a line without '=' stops the build.
void split_setting(int n, const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) fail("line " + std::to_string(n) + ": expected 'name = value'");
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
}

// A sound's length or a note's step must hold its attack and release.
void check_envelope(const Sound& s, double body) {
    if (s.attack + s.release > body) fail("attack and release are longer than the sound (or a note step)");
}

Sound read_description(const std::vector<std::pair<int, std::string>>& lines) {
    Sound s;
    std::map<std::string, bool> seen;
    for (const auto& [n, line] : lines) {
        std::string key, value;
        split_setting(n, line, key, value);
        if (seen[key]) fail(key + " is given twice");
        seen[key] = true;
        if (!sound_setting(s, key, value)) fail("unknown setting '" + key + "'");
    }
    if (s.notes.empty() != (s.step == 0)) fail("a jingle needs both notes and step");
    check_envelope(s, s.notes.empty() ? s.length : s.step);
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
        out[static_cast<size_t>(from + i) % out.size()] += v * env;  // a tune's last notes ring on at its start
    }
}

long steps_of(const std::vector<Note>& notes) {
    long steps = 0;
    for (const Note& n : notes) steps += n.steps;
    return steps;
}

// Two one-pole passes: a gentle slope that softens the buzz of square and noise. Looped, each
// pass starts as it ends.
void low_pass(std::vector<double>& out, double hz, bool loop) {
    const double a = 1.0 - std::exp(-2 * pi * hz / rate);
    for (int pass = 0; pass < 2; ++pass) {
        double y = 0;
        if (loop)
            for (const double v : out) y += a * (v - y);
        for (double& v : out) v = y += a * (v - y);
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
        const long steps = steps_of(s.notes);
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
    if (s.band_from > 0) {
        // A state-variable band-pass whose centre glides evenly in pitch over the whole sound:
        // on noise, a swish.
        double ic1 = 0, ic2 = 0;
        const double k = 1.0 / s.band_q, n = static_cast<double>(out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const double fc = s.band_from * std::pow(s.band_to / s.band_from, static_cast<double>(i) / n);
            const double g = std::tan(pi * fc / rate);
            const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1;
            const double v1 = a1 * ic1 + a2 * (out[i] - ic2);
            const double v2 = ic2 + g * v1;
            ic1 = 2 * v1 - ic1;
            ic2 = 2 * v2 - ic2;
            out[i] = k * v1;
        }
    }
    if (s.lowpass > 0) low_pass(out, s.lowpass, false);
    return out;
}

// A tune: voices, each a sound with its row of notes, played together in one loop.
struct Voice {
    std::string name;
    Sound sound;
    double level = 1;  // its share in the mix
    double ring = 0;   // seconds each note sounds on after its steps, fading
};

struct Tune {
    double tempo = 120;  // beats a minute
    int steps = 2;       // steps a beat
    double volume = 0.25;
    double echo_delay = 0, echo_feedback = 0;  // seconds; share of each repeat
    std::vector<Voice> voices;
};

Tune read_tune(const std::vector<std::pair<int, std::string>>& lines) {
    Tune t;
    std::map<std::string, bool> seen;
    for (const auto& [n, line] : lines) {
        if (line[0] == '[') {
            if (line.back() != ']') fail("line " + std::to_string(n) + ": expected '[voice name]'");
            Voice v;
            v.name = trim(line.substr(1, line.size() - 2));
            if (v.name.empty()) fail("line " + std::to_string(n) + ": a voice needs a name");
            for (const Voice& other : t.voices)
                if (other.name == v.name) fail("the voice '" + v.name + "' is given twice");
            t.voices.push_back(v);
            seen.clear();
            continue;
        }
        std::string key, value;
        split_setting(n, line, key, value);
        if (key != "notes" && seen[key]) fail(key + " is given twice");
        seen[key] = true;
        if (t.voices.empty()) {
            if (key == "tempo") {
                t.tempo = number(key, value, 30, 300);
            } else if (key == "steps") {
                t.steps = static_cast<int>(number(key, value, 1, 16));
                if (t.steps != number(key, value, 1, 16)) fail("steps must be a whole number");
            } else if (key == "volume") {
                t.volume = number(key, value, 0.01, max_volume);
            } else if (key == "echo") {
                std::istringstream es(value);
                std::string delay, feedback;
                es >> delay >> feedback;
                t.echo_delay = number("echo delay", delay, 0.01, 2);
                t.echo_feedback = number("echo feedback", feedback, 0, 0.7);
            } else {
                fail("unknown tune setting '" + key + "' (a voice's settings follow its [name])");
            }
            continue;
        }
        Voice& v = t.voices.back();
        if (key == "notes") {
            const std::vector<Note> more = parse_notes(value);  // each notes line adds to the row
            v.sound.notes.insert(v.sound.notes.end(), more.begin(), more.end());
        } else if (key == "level") {
            v.level = number(key, value, 0, 1);
        } else if (key == "ring") {
            v.ring = number(key, value, 0, 4);
        } else if (key == "length" || key == "step" || key == "volume" || key == "bandpass" || key == "q") {
            fail("'" + key + "' is not a setting of a voice (the tune's tempo and volume hold for all)");
        } else if (!sound_setting(v.sound, key, value)) {
            fail("unknown setting '" + key + "' in the voice '" + v.name + "'");
        }
    }
    if (t.voices.empty()) fail("a tune needs at least one [voice]");
    for (const Voice& v : t.voices) {
        if (v.sound.notes.empty()) fail("the voice '" + v.name + "' has no notes");
        check_envelope(v.sound, 60.0 / (t.tempo * t.steps) + v.ring);
    }
    return t;
}

// The whole loop, exactly: notes that ring past its end sound on at its start, and the filters
// and the echo run on as if the loop had already played, so its end meets its start.
std::vector<double> render_tune(const Tune& t) {
    const long steps = steps_of(t.voices[0].sound.notes);
    for (const Voice& v : t.voices)
        if (steps_of(v.sound.notes) != steps)
            fail("the voice '" + v.name + "' lasts " + std::to_string(steps_of(v.sound.notes)) + " steps, '" +
                 t.voices[0].name + "' " + std::to_string(steps) + ": every voice fills the same loop");
    const double per_step = rate * 60.0 / (t.tempo * t.steps);
    const long length = std::lround(static_cast<double>(steps) * per_step);
    if (length > max_tune_seconds * rate) fail("the tune is longer than " + std::to_string(max_tune_seconds) + " s");
    Noise noise;
    std::vector<double> mix(static_cast<size_t>(length), 0.0);
    for (const Voice& v : t.voices) {
        std::vector<double> out(mix.size(), 0.0);
        const double glide = v.sound.pitch_to / v.sound.pitch_from;
        long at = 0;
        for (const Note& n : v.sound.notes) {
            const long from = std::lround(static_cast<double>(at) * per_step);
            const long until = std::lround(static_cast<double>(at + n.steps) * per_step);
            const long count = until - from + std::lround(v.ring * rate);
            if (n.freq > 0) render_tone(v.sound, n.freq, n.freq * glide, from, count, noise, out);
            at += n.steps;
        }
        if (v.sound.lowpass > 0) low_pass(out, v.sound.lowpass, true);
        for (size_t i = 0; i < mix.size(); ++i) mix[i] += v.level * out[i];
    }
    if (t.echo_feedback > 0) {
        // Each pass takes the repeats that come round from the loop's end; three settle them.
        const std::vector<double> dry = mix;
        const size_t delay = static_cast<size_t>(std::lround(t.echo_delay * rate)) % mix.size();
        for (int pass = 0; pass < 3; ++pass)
            for (size_t i = 0; i < mix.size(); ++i)
                mix[i] = dry[i] + t.echo_feedback * mix[(i + mix.size() - delay) % mix.size()];
    }
    return mix;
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
        const auto lines = description_lines(source);
        const bool tune = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.second[0] == '['; });
        std::string bytes;
        if (tune) {
            const Tune t = read_tune(lines);
            bytes = wav_bytes(render_tune(t), t.volume);
        } else {
            const Sound s = read_description(lines);
            bytes = wav_bytes(render(s), s.volume);
        }
        const std::string out = out_dir + "/" + stem(source) + ".wav";
        std::ofstream f(out, std::ios::binary);
        if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) fail("cannot write " + out);
    }
    return 0;
}
