// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>

#include "main/wide_text.h"
#include "map/file_open.h"

// Binary: the C library would otherwise turn CR LF into LF and stop at a Ctrl+Z, and the
// reader's byte counts would not be the file's. Windows opens no FIFO without waiting anyway.
// The wide call: the narrow one reads names in the system's code page, not UTF-8.
int open_for_reading(const char* filename) {
    const std::wstring name = wide_text(filename);
    if (name.empty()) return -1;
    return _wopen(name.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
}

PathKind path_kind(const char* filename) {
    const std::wstring name = wide_text(filename);
    struct _stat64 st;
    if (name.empty() || _wstat64(name.c_str(), &st) != 0) return PATH_NOTHING;
    return (st.st_mode & _S_IFMT) == _S_IFDIR ? PATH_FOLDER : (st.st_mode & _S_IFMT) == _S_IFREG ? PATH_PLAIN : PATH_OTHER;
}
