// SPDX-License-Identifier: MIT
#include <dlfcn.h>

#include "main/sound_device.h"

namespace {

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// The ALSA library prints its complaints (no card, no configuration) straight to the terminal
// while the library's driver probes it. Its error handler is process-wide, so it is set here on
// the same shared library the driver loads later. Without ALSA there is nothing to quieten.
void quiet_sound_device() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(quiet_alsa);
    // Kept loaded for the whole run: the handler must outlive every call into ALSA.
}
