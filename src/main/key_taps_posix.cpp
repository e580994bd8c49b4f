// SPDX-License-Identifier: MIT
#include "main/key_taps.h"

// X11's events reach the library's key state one by one, as they come: a key is read as it is.
bool keyboard_drops_taps() { return false; }
