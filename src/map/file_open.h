// SPDX-License-Identifier: MIT
// Opening a file the game reads (a level): each system's side in file_open_posix.cpp and
// file_open_windows.cpp.
#pragma once

// Opens `filename` to read its bytes as they are, without waiting on a FIFO or a device, and
// without handing the descriptor to a program the game starts. Returns the descriptor, or -1.
int open_for_reading(const char* filename);
