// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>

#include "map/file_open.h"

int open_for_reading(const char* filename) { return open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

PathKind path_kind(const char* filename) {
    struct stat st;
    if (stat(filename, &st) != 0) return PATH_NOTHING;
    return S_ISDIR(st.st_mode) ? PATH_FOLDER : S_ISREG(st.st_mode) ? PATH_PLAIN : PATH_OTHER;
}
