// SPDX-License-Identifier: MIT
// The library's keyboard, mouse and pad behind the platform's input tests: the game and the
// editor wire their windows with it. Through the platform's tick hooks the pad is read once a
// tick and pointer taps between two ticks are held for the next (the frame loop runs them).
#pragma once

#include "main/platform.h"

struct PictureFit;

// Points p's input tests at the library's live key, mouse and pad state, and sets its tick hooks.
// A key or the pointer moving wakes a resting frame loop (rest.h).
void wire_library_input(Platform& p);
// Where the picture is shown on the screen now (screen_fit.h): the pointer is mapped back into it.
// Until set, the pointer is reported as the library gives it.
void set_pointer_fit(const PictureFit& fit);
