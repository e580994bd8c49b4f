// SPDX-License-Identifier: MIT
#include <fcntl.h>

#include "map/file_open.h"

int open_for_reading(const char* filename) { return open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
