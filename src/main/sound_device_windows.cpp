// SPDX-License-Identifier: MIT
#include "main/sound_device.h"

// The library's DirectSound driver says nothing when there is no device: the game is silent.
void quiet_sound_device() {}
