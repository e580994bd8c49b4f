// SPDX-License-Identifier: MIT
// What the system's sound layer needs before the library's sound driver starts: each system's
// side in sound_device_posix.cpp (ALSA) and sound_device_windows.cpp (DirectSound).
#pragma once

// Keeps the sound layer from writing its complaints (no card, no settings) to the terminal.
void quiet_sound_device();
