// SPDX-License-Identifier: MIT
#include <fcntl.h>

#include "map/file_open.h"

// Binary: the C library would otherwise turn CR LF into LF and stop at a Ctrl+Z, and the
// reader's byte counts would not be the file's. Windows opens no FIFO without waiting anyway.
int open_for_reading(const char* filename) { return open(filename, O_RDONLY | O_BINARY | O_NOINHERIT); }
