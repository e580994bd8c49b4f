// SPDX-License-Identifier: MIT
// Where a frame loop with nothing to draw waits: until something may change its picture (a tick
// owed, the pointer moved, the window to draw again). The library's timer and input threads wake
// it; their callbacks take no context, so there is one for the process. Standard C++ threads
// only, so that every platform builds it as it is.
#pragma once

// Any thread, the library's callbacks included: short, and never waits for the frame loop.
void wake_frame_loop();
// The main thread: returns once woken since it last returned (at once when that happened meanwhile).
void wait_for_wake();
