// SPDX-License-Identifier: MIT
#include "sound_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>

namespace {

// Turns WAV bytes into samples, and samples into figures that tests can compare. Bytes go through
// read_wav and then as_doubles, and the resulting vector feeds the loudness, peak-time and picture
// functions. Loudness, integrated loudness and peak time share one two-stage K-weighting filter,
// while picture works on the unweighted sound and likeness compares two of its results. A filter
// run keeps its state in local variables, so one call leaves nothing behind for the next.
const double pi = 3.14159265358979323846;

// The casts through unsigned char stop bytes of 0x80 and above from turning negative where char is
// signed. Bytes 0x22 0x56 give 0x5622, which is 22050. The caller must make sure that at + 1 is
// inside the string.
unsigned le16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16; }

struct Biquad {
    double b0, b1, b2, a1, a2;
    std::vector<double> run(const std::vector<double>& x) const {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            // There is no division by a0 here, so whoever fills in the coefficients must have
            // divided by it already.
            const double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The order matters: x2 and y2 take the old values before x1 and y1 are overwritten.
            x2 = x1, x1 = x[i], y2 = y1, y1 = v;
            y[i] = v;
        }
        return y;
    }
};

Biquad high_pass(double f0, double q, double rate) {
    // The tangent makes up for the frequency warping of the bilinear transform, so the corner
    // lands on f0. f0 has to stay below half the rate. The numerator 1, -2, 1 sums to zero, which
    // removes a constant offset.
    const double k = std::tan(pi * f0 / rate), a0 = 1 + k / q + k * k;
    return {1 / a0, -2 / a0, 1 / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// The two stages of the K-weighting (a shelf lifting the highs by 4 dB, a high-pass near
// 38 Hz), worked out for any sample rate.
std::vector<double> k_weighted(const std::vector<double>& x, double rate) {
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(pi * f0 / rate), vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / q + k * k;
    const Biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                       2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    return high_pass(38.13547087602444, 0.5003270373238773, rate).run(shelf.run(x));
}

// Transforms in place by radix-2 steps, so the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting up from the top bit: for n = 8, i =
    // 1, 2, 3 gives j = 4, 2, 6. The i < j test swaps each pair once; a second swap would undo the
    // first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w(std::cos(-2 * pi / len), std::sin(-2 * pi / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (size_t j = 0; j < len / 2; ++j, wk *= w) {
                // u and v are copies, taken before the two slots they come from are overwritten.
                const auto u = a[i + j], v = a[i + j + len / 2] * wk;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

}  // namespace

std::vector<std::string> described_sounds(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(WINGLESS_SOURCE_DIR) + "/data/" + folder))
        if (e.path().extension() == ".txt") names.push_back(e.path().stem().string());
    // Directory iteration has no fixed order; sorting makes the list the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string built_sound(const std::string& name, const std::string& folder) {
    return std::string(WINGLESS_BINARY_DIR) + "/" + folder + "/" + name + ".wav";
}

bool read_wav(const std::string& bytes, Wav& w) {
    // The size test comes first so that the reads at fixed offsets stay inside the string. The
    // length at offset 40 must match the bytes after the header exactly, so a file with a further
    // chunk is refused.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        bytes.compare(36, 4, "data") != 0 || le32(bytes, 40) != bytes.size() - 44)
        return false;
    w.channels = le16(bytes, 22);
    w.rate = le32(bytes, 24);
    w.bits = le16(bytes, 34);
    // The cast to int16_t restores the sign: 0xFFFF becomes -1. Samples are appended, so w should
    // arrive with none.
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) w.samples.push_back(static_cast<int16_t>(le16(bytes, at)));
    return true;
}

std::vector<double> as_doubles(const Wav& w) {
    std::vector<double> x;
    for (const int v : w.samples) x.push_back(v / 32768.0);
    return x;
}

std::vector<double> small_speaker(const std::vector<double>& x, double rate) {
    return high_pass(250, std::sqrt(0.5), rate).run(x);
}

double loudness(const std::vector<double>& x, double rate, double window) {
    const size_t n = static_cast<size_t>(std::lround(window * rate));
    std::vector<double> k = x;
    k.resize(std::max(x.size(), n), 0.0);  // a short sound is followed by silence
    k = k_weighted(k, rate);
    double sum = 0, best = 0;
    for (size_t i = 0; i < k.size(); ++i) {
        // A running sum over the last n squares: the newest is added, the one that fell out is
        // subtracted, and the sum counts once n samples are in. At 22050 Hz and 0.4 s, n is 8820
        // and the first full window ends at i = 8819.
        sum += k[i] * k[i];
        if (i >= n) sum -= k[i - n] * k[i - n];
        if (i + 1 >= n) best = std::max(best, sum);
    }
    // The floor of 1e-20 keeps the logarithm finite; pure silence gives -200.691.
    return -0.691 + 10 * std::log10(std::max(best / static_cast<double>(n), 1e-20));
}

double integrated_loudness(const std::vector<double>& x, double rate, int channels) {
    const std::vector<double> k = k_weighted(x, rate);
    const size_t n = static_cast<size_t>(std::lround(0.4 * rate)), hop = static_cast<size_t>(std::lround(0.1 * rate));
    std::vector<double> blocks;  // mean square of each block, all channels counted
    // Only whole blocks are measured. A sound shorter than 0.4 s leaves the list empty, gated_mean
    // then returns 0 and the result is -200.691.
    for (size_t at = 0; at + n <= k.size(); at += hop) {
        double sum = 0;
        for (size_t i = at; i < at + n; ++i) sum += k[i] * k[i];
        blocks.push_back(sum / static_cast<double>(n) * channels);
    }
    const auto lufs = [](double z) { return -0.691 + 10 * std::log10(std::max(z, 1e-20)); };
    const auto gated_mean = [&](double gate) {
        double sum = 0;
        size_t count = 0;
        for (const double z : blocks)
            if (lufs(z) > gate) sum += z, ++count;
        return count == 0 ? 0.0 : sum / static_cast<double>(count);
    };
    // Read from the inside out: the mean of the blocks above -70, less 10, becomes the gate for
    // the second mean.
    return lufs(gated_mean(lufs(gated_mean(-70)) - 10));
}

double time_near_peak(const std::vector<double>& x, double rate) {
    const std::vector<double> k = k_weighted(x, rate);
    const size_t win = static_cast<size_t>(std::lround(0.010 * rate));
    const size_t hop = static_cast<size_t>(std::lround(0.001 * rate));
    std::vector<double> env;
    for (size_t at = 0; at + win <= k.size(); at += hop) {
        double s = 0;
        for (size_t i = at; i < at + win; ++i) s += k[i] * k[i];
        env.push_back(s / static_cast<double>(win));
    }
    if (env.empty()) return 0;
    const double near = *std::max_element(env.begin(), env.end()) * std::pow(10.0, -0.4);  // 4 dB in power
    size_t run = 0, longest = 0;
    for (const double e : env) {
        run = e >= near ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // A run of r windows spans (r - 1) hops between the first and last window's start.
    return longest == 0 ? 0 : static_cast<double>(longest - 1) * static_cast<double>(hop) / rate;
}

Picture picture(const std::vector<double>& x) {
    const size_t n = 512, hop = 256, bands = 24;
    const double rate = 22050, lo = 100, hi = 10000;
    Picture p;
    for (size_t at = 0; at < x.size(); at += hop) {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < n; ++i) {
            const double v = at + i < x.size() ? x[at + i] : 0.0;
            a[i] = v * (0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / n));
        }
        fft(a);
        std::vector<double> power(bands, 0.0);
        // Bins are about 43.07 Hz apart, so bin 3 at 129.2 Hz is the first one used, and it falls
        // in band 1. The f >= hi test also keeps the index below 24.
        for (size_t bin = 1; bin < n / 2; ++bin) {
            const double f = static_cast<double>(bin) * rate / n;
            if (f < lo || f >= hi) continue;
            const size_t band = static_cast<size_t>(std::log(f / lo) / std::log(hi / lo) * bands);
            power[band] += std::norm(a[bin]);
        }
        for (const double pw : power) p.cells.push_back(std::sqrt(pw));
        ++p.frames;
    }
    return p;
}

double likeness(const Picture& a, const Picture& b) {
    const size_t n = std::max(a.cells.size(), b.cells.size());
    auto at = [](const Picture& p, size_t i) { return i < p.cells.size() ? p.cells[i] : 0.0; };
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += at(a, i), mb += at(b, i);
    ma /= static_cast<double>(n), mb /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double da = at(a, i) - ma, db = at(b, i) - mb;
        ab += da * db, aa += da * da, bb += db * db;
    }
    // Removing the means and dividing by the spreads makes overall level irrelevant: a sound and a
    // louder copy score 1. A picture without variation, or two empty ones, scores 0.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}
