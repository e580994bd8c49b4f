// SPDX-License-Identifier: MIT
#include "main/key_taps.h"

// The library reads DirectInput's buffer of key events in one go, so a press and its release
// that wait in it together reach the key state in the same instant: no tick ever sees the key.
bool keyboard_drops_taps() { return true; }
