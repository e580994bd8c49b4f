// SPDX-License-Identifier: MIT
// A sound device that keeps time as real hardware does, preloaded into the game for the sound
// bench and the sound window tests. The library's ALSA PCM still goes to the device its
// configuration names (a file in the tests), which takes everything at once; this layer makes it
// play at its rate from a buffer of the size the library asked for: a write finds room only as
// the frames before it have played, the poll reports room only for a whole period, and the
// device runs dry (an underrun) when the frames run out.
//
// WINGLESS_PACED_PERIOD and WINGLESS_PACED_PERIODS, when set, replace the period size and count
// the library asks for (to compare other buffers in the same run).
//
// WINGLESS_PACED_LEVEL, when set, is how far from silence a frame must be to count as signal
// (64 by default): over the tune's peak, only an effect counts.
//
// WINGLESS_PACED_LOG names a file that gets one line per write:
//   w T FRAMES LEAVES SIGNAL QUEUED
// T: when the write was made (CLOCK_MONOTONIC, ns); LEAVES: when its first frame leaves the
// device (ns); SIGNAL: the first frame of the write that is not silence, or -1; QUEUED: frames
// still waiting to play before it. And one line per underrun:  u T  (when the device ran dry).
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

// ALSA's values, from its headers (not needed to build this).
const int state_prepared = 2, state_running = 3;
const int format_s16_le = 2, format_u16_le = 4;
int signal_level = 64;  // further than this from silence is signal (WINGLESS_PACED_LEVEL)

using Frames = unsigned long;

void* alsa() {
    static void* lib = dlopen("libasound.so.2", RTLD_NOW);
    return lib;
}

template <typename F>
F real(const char* name) {
    return alsa() == nullptr ? nullptr : reinterpret_cast<F>(dlsym(alsa(), name));
}

struct Device {
    void* pcm = nullptr;  // the PCM whose hardware parameters were set (the one played on)
    unsigned rate = 44100;
    Frames buffer = 0, period = 0;
    unsigned channels = 2;
    int format = format_u16_le;
    bool running = false;
    long long start_ns = 0;  // when frame 0 of the stream left the device (as if without pauses)
    long long written = 0;   // frames written since the stream (re)started
    FILE* log = nullptr;
};

Device dev;

long long now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Frames written and not yet played; notes an underrun when none are left.
long long queued(long long now) {
    if (!dev.running) return 0;
    const long long played = (now - dev.start_ns) * dev.rate / 1000000000LL;
    const long long left = dev.written - played;
    if (left > 0) return left;
    dev.running = false;
    if (dev.log != nullptr) {
        fprintf(dev.log, "u %lld\n", dev.start_ns + dev.written * 1000000000LL / dev.rate);
        fflush(dev.log);
    }
    return 0;
}

// The first frame of the buffer that is not silence, or -1.
long first_signal(const void* data, Frames frames) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const int mid = dev.format == format_u16_le ? 32768 : 0;
    if (dev.format != format_u16_le && dev.format != format_s16_le) return -1;
    for (Frames f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < dev.channels; ++c) {
            const unsigned char* p = bytes + (f * dev.channels + c) * 2;
            int v = p[0] | p[1] << 8;
            if (dev.format == format_s16_le && v >= 32768) v -= 65536;
            if (abs(v - mid) > signal_level) return static_cast<long>(f);
        }
    }
    return -1;
}

}  // namespace

extern "C" {

int snd_pcm_hw_params(void* pcm, void* params) {
    static auto next = real<int (*)(void*, void*)>("snd_pcm_hw_params");
    if (next == nullptr) return -ENOSYS;
    const int r = next(pcm, params);
    if (r < 0) return r;
    int dir = 0;
    real<int (*)(const void*, unsigned*, int*)>("snd_pcm_hw_params_get_rate")(params, &dev.rate, &dir);
    real<int (*)(const void*, Frames*)>("snd_pcm_hw_params_get_buffer_size")(params, &dev.buffer);
    real<int (*)(const void*, Frames*, int*)>("snd_pcm_hw_params_get_period_size")(params, &dev.period, &dir);
    real<int (*)(const void*, unsigned*)>("snd_pcm_hw_params_get_channels")(params, &dev.channels);
    real<int (*)(const void*, int*)>("snd_pcm_hw_params_get_format")(params, &dev.format);
    dev.pcm = pcm;
    dev.running = false;
    dev.written = 0;
    const char* level = getenv("WINGLESS_PACED_LEVEL");
    if (level != nullptr && atoi(level) > 0) signal_level = atoi(level);
    const char* path = getenv("WINGLESS_PACED_LOG");
    if (path != nullptr && dev.log == nullptr) dev.log = fopen(path, "w");
    if (dev.log != nullptr) {
        fprintf(dev.log, "# rate %u buffer %lu period %lu channels %u\n", dev.rate, dev.buffer, dev.period, dev.channels);
        fflush(dev.log);
    }
    return r;
}

int snd_pcm_hw_params_set_period_size_near(void* pcm, void* params, Frames* value, int* dir) {
    static auto next = real<int (*)(void*, void*, Frames*, int*)>("snd_pcm_hw_params_set_period_size_near");
    if (next == nullptr) return -ENOSYS;
    const char* forced = getenv("WINGLESS_PACED_PERIOD");
    if (forced != nullptr && atol(forced) > 0) *value = static_cast<Frames>(atol(forced));
    return next(pcm, params, value, dir);
}

int snd_pcm_hw_params_set_periods_near(void* pcm, void* params, unsigned* value, int* dir) {
    static auto next = real<int (*)(void*, void*, unsigned*, int*)>("snd_pcm_hw_params_set_periods_near");
    if (next == nullptr) return -ENOSYS;
    const char* forced = getenv("WINGLESS_PACED_PERIODS");
    if (forced != nullptr && atoi(forced) > 0) *value = static_cast<unsigned>(atoi(forced));
    return next(pcm, params, value, dir);
}

long snd_pcm_writei(void* pcm, const void* data, Frames size) {
    static auto next = real<long (*)(void*, const void*, Frames)>("snd_pcm_writei");
    if (next == nullptr) return -ENOSYS;
    if (pcm != dev.pcm || dev.buffer == 0) return next(pcm, data, size);
    const long long now = now_ns();
    const long long before = queued(now);
    const long long room = static_cast<long long>(dev.buffer) - before;
    if (room <= 0) return -EAGAIN;
    const Frames take = size < static_cast<Frames>(room) ? size : static_cast<Frames>(room);
    const long r = next(pcm, data, take);
    if (r <= 0) return r;
    if (!dev.running) {
        dev.running = true;
        dev.written = 0;
        dev.start_ns = now;
    }
    const long long leaves = dev.start_ns + dev.written * 1000000000LL / dev.rate;
    dev.written += r;
    if (dev.log != nullptr) {
        fprintf(dev.log, "w %lld %ld %lld %ld %lld\n", now, r, leaves, first_signal(data, static_cast<Frames>(r)), before);
        fflush(dev.log);
    }
    return r;
}

// Room for a whole period, as a real device's poll reports it.
int snd_pcm_poll_descriptors_revents(void* pcm, struct pollfd* fds, unsigned nfds, unsigned short* revents) {
    static auto next = real<int (*)(void*, struct pollfd*, unsigned, unsigned short*)>("snd_pcm_poll_descriptors_revents");
    if (pcm != dev.pcm || dev.buffer == 0) return next == nullptr ? -ENOSYS : next(pcm, fds, nfds, revents);
    const long long room = static_cast<long long>(dev.buffer) - queued(now_ns());
    *revents = room >= static_cast<long long>(dev.period) ? POLLOUT : 0;
    return 0;
}

int snd_pcm_state(void* pcm) {
    static auto next = real<int (*)(void*)>("snd_pcm_state");
    if (pcm != dev.pcm || dev.buffer == 0) return next == nullptr ? -ENOSYS : next(pcm);
    return queued(now_ns()) > 0 ? state_running : state_prepared;
}

long snd_pcm_avail_update(void* pcm) {
    static auto next = real<long (*)(void*)>("snd_pcm_avail_update");
    if (pcm != dev.pcm || dev.buffer == 0) return next == nullptr ? -ENOSYS : next(pcm);
    return static_cast<long>(dev.buffer) - static_cast<long>(queued(now_ns()));
}

long snd_pcm_avail(void* pcm) { return snd_pcm_avail_update(pcm); }

int snd_pcm_delay(void* pcm, long* delay) {
    static auto next = real<int (*)(void*, long*)>("snd_pcm_delay");
    if (pcm != dev.pcm || dev.buffer == 0) return next == nullptr ? -ENOSYS : next(pcm, delay);
    *delay = static_cast<long>(queued(now_ns()));
    return 0;
}

int snd_pcm_close(void* pcm) {
    static auto next = real<int (*)(void*)>("snd_pcm_close");
    if (pcm == dev.pcm) {
        dev.pcm = nullptr;
        dev.buffer = 0;
    }
    return next == nullptr ? -ENOSYS : next(pcm);
}

}  // extern "C"
