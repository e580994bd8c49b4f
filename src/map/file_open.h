// SPDX-License-Identifier: MIT
// Opening a file the game reads (a level): each system's side in file_open_posix.cpp and
// file_open_windows.cpp. Names are UTF-8 (the editor saves levels under any name).
#pragma once

#include <string>

// Opens `filename` to read its bytes as they are, without waiting on a FIFO or a device, and
// without handing the descriptor to a program the game starts. Returns the descriptor, or -1.
int open_for_reading(const char* filename);

// What is at a path, through links.
enum PathKind { PATH_NOTHING, PATH_FOLDER, PATH_PLAIN, PATH_OTHER };
PathKind path_kind(const char* filename);

// Writes `text` to the new file `filename` (nothing may be there); false, with nothing left and
// errno telling why, when it cannot.
bool write_new_file(const char* filename, const std::string& text);
// Removes a file written so (a copy that turned out unplayable).
bool remove_written_file(const char* filename);
