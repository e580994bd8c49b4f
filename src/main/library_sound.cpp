// SPDX-License-Identifier: MIT
#include "main/library_sound.h"

#include <allegro.h>
#include <dlfcn.h>

namespace {

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library prints its complaints (no card, no configuration) straight to the terminal
// while the library's driver probes it. Its error handler is process-wide, so it is set here on
// the same shared library the driver loads later. Without ALSA there is nothing to quieten.
void silence_alsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(quiet_alsa);
    // Kept loaded for the whole run: the handler must outlive every call into ALSA.
}

}  // namespace

void play_library_sound(LibrarySound& s, int sound) {
    if (sound < 0 || sound >= SOUND_COUNT || s.set.samples[sound] == nullptr) return;
    int& slot = s.voice[sound];
    if (slot == 0) slot = allocate_voice(s.set.samples[sound]) + 1;  // stays 0 when none is free
    if (slot == 0) return;
    const int v = slot - 1;
    voice_stop(v);
    voice_set_position(v, 0);
    voice_start(v);
}

bool start_library_sound(LibrarySound& s, const char* archive) {
    silence_alsa();
    reserve_voices(SOUND_COUNT, 0);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) return false;
    return load_sound_set(s.set, archive) > 0;
}
