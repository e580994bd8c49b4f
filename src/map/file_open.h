// SPDX-License-Identifier: MIT
// Opening a file the game reads (a level): each system's side in file_open_posix.cpp and
// file_open_windows.cpp. Names are UTF-8 (the editor saves levels under any name).
#pragma once

// Opens `filename` to read its bytes as they are, without waiting on a FIFO or a device, and
// without handing the descriptor to a program the game starts. Returns the descriptor, or -1.
int open_for_reading(const char* filename);

// What is at a path, through links.
enum PathKind { PATH_NOTHING, PATH_FOLDER, PATH_PLAIN, PATH_OTHER };
PathKind path_kind(const char* filename);
