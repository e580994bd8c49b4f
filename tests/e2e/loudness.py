# SPDX-License-Identifier: MIT
"""Integrated loudness (ITU-R BS.1770) and sample peak of what the game sent to the sound device:
the file ALSA's file device writes (unsigned 16-bit stereo at 44.1 kHz). The K-weighting is
worked out for the rate as tests/sound_measure.cpp does it; blocks of 400 ms every 100 ms, gated
at -70 LUFS and 10 LU under the mean of the blocks left."""

import array
import math

RATE = 44100


def _biquad(x, b0, b1, b2, a1, a2):
    y = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x):
        o = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, o
        y[i] = o
    return y


def k_weighted(x, rate=RATE):
    f0, gain, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (gain / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    y = _biquad(x, (vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    return _biquad(y, 1 / a0, -2 / a0, 1 / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)


def channels(path, start, stop):
    """The two channels of [start, stop) bytes of the device's file, as -1..1."""
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read(stop - start)
    s = array.array("H", data[:len(data) // 4 * 4])
    return [(v - 32768) / 32768 for v in s[0::2]], [(v - 32768) / 32768 for v in s[1::2]]


def integrated(chans, rate=RATE):
    """LUFS, or None when no block is over the absolute gate."""
    ks = [k_weighted(c, rate) for c in chans]
    n, hop = int(0.4 * rate), int(0.1 * rate)
    # Running sums of squares, so each block costs nothing more.
    cum = [0.0]
    for i in range(len(ks[0])):
        cum.append(cum[-1] + sum(k[i] * k[i] for k in ks))
    blocks = [(cum[s + n] - cum[s]) / n for s in range(0, len(ks[0]) - n + 1, hop)]

    def lufs(z):
        return -0.691 + 10 * math.log10(max(z, 1e-20))

    above = [z for z in blocks if lufs(z) > -70]
    if not above:
        return None
    gate = lufs(sum(above) / len(above)) - 10
    kept = [z for z in above if lufs(z) > gate]
    return lufs(sum(kept) / len(kept))


def peak_dbfs(chans):
    p = max(max(abs(v) for v in c) for c in chans)
    return 20 * math.log10(p) if p > 0 else float("-inf")
