// SPDX-License-Identifier: MIT
// Starting the library's joystick support, and starting it again so that a pad plugged in later
// is found and one pulled out is gone (the library finds pads only when its support starts):
// each system's side in pad_look_posix.cpp and pad_look_windows.cpp.
#pragma once

// At start-up, once the library runs.
void begin_pad_look();
// Once a tick: polls the pad and calls `read` while the library's joystick state may be read.
// False, without calling `read`, when the support is not running.
bool with_pad(void (*read)());
