// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "map/file_open.h"

// Opens, classifies, writes and removes files by path with the POSIX calls, leaving the reason for
// a failure in errno.
int open_for_reading(const char* filename) { return open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

PathKind path_kind(const char* filename) {
    struct stat st;
    // Every failure of stat counts as nothing there, one for lack of permission included.
    if (stat(filename, &st) != 0) return PATH_NOTHING;
    return S_ISDIR(st.st_mode) ? PATH_FOLDER : S_ISREG(st.st_mode) ? PATH_PLAIN : PATH_OTHER;
}

bool write_new_file(const char* filename, const std::string& text) {
    // O_EXCL fails on a name already in use, so the unlink below is not reached for an older file.
    const int fd = open(filename, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Kept now, because close and unlink may overwrite errno.
    const int write_errno = done == text.size() ? 0 : (errno != 0 ? errno : EIO);
    if (close(fd) != 0 || write_errno != 0) {
        const int why = write_errno != 0 ? write_errno : errno;
        unlink(filename);
        errno = why;
        return false;
    }
    return true;
}

bool remove_written_file(const char* filename) { return unlink(filename) == 0; }
