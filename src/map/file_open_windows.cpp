// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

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

bool write_new_file(const char* filename, const std::string& text) {
    const std::wstring name = wide_text(filename);
    if (name.empty()) {
        errno = EINVAL;
        return false;
    }
    const int fd = _wopen(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const unsigned part = static_cast<unsigned>(std::min<size_t>(text.size() - done, 1u << 20));
        const int n = _write(fd, text.data() + done, part);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const int write_errno = done == text.size() ? 0 : (errno != 0 ? errno : EIO);
    if (_close(fd) != 0 || write_errno != 0) {
        const int why = write_errno != 0 ? write_errno : errno;
        _wremove(name.c_str());
        errno = why;
        return false;
    }
    return true;
}

bool remove_written_file(const char* filename) {
    const std::wstring name = wide_text(filename);
    return !name.empty() && _wremove(name.c_str()) == 0;
}
