// SPDX-License-Identifier: MIT
#include "editor/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

FileFacts file_facts(const std::string& path) {
    FileFacts f;
    struct stat st;
    // Every failure of stat reads as nothing there: a missing name, a broken link, or a folder on
    // the way that may not be searched.
    if (stat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.folder = S_ISDIR(st.st_mode);
    f.plain = S_ISREG(st.st_mode);
    f.size = static_cast<long long>(st.st_size);
    f.modified = static_cast<long long>(st.st_mtime);
    f.permissions = static_cast<unsigned>(st.st_mode & 07777);
    return f;
}

bool entry_exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link to nothing counts here though file_facts() says it
    // does not exist.
    return lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // Inode numbers repeat from one file system to another, so the device must match as well.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool may_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

// 0222 is the write bit of owner, group and others: 0444 is read-only, 0644 is not, since 0200
// remains.
bool read_only(unsigned permissions) { return (permissions & 0222) == 0; }

std::string permissions_text(unsigned permissions) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "mode %04o", permissions);
    return octal;
}

unsigned new_file_permissions() {
    // The mask can only be read by setting another, so the second call puts the old one back. A
    // mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~static_cast<unsigned>(mask);
}

unsigned private_file_permissions() { return 0600; }

std::string real_path(const std::string& path) {
    // Given no buffer, realpath allocates one, which is freed here once copied.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    const std::string out = real;
    std::free(real);
    return out;
}

bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool make_new_folder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool remove_folder(const std::string& path) { return rmdir(path.c_str()) == 0; }

std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

// A backslash is an ordinary letter of a name on POSIX systems, so nothing is changed.
std::string path_from_player(const std::string& written) { return written; }

// errno holds the reason only until another call changes it, so ask straight after the failure.
std::string last_error() { return std::strerror(errno); }

namespace {

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of what it is given, so each turn goes on from the bytes
        // already taken.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool copy_file(const std::string& from, const std::string& to) {
    // Without O_NONBLOCK, opening a pipe that nobody writes to would hang here, before the check
    // below could refuse it.
    const int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // O_EXCL fails when anything has the name, so the unlink calls below only ever remove a file
    // made here.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file; a negative count is a failed read.
            ok = n == 0;
            break;
        }
        if (!write_all(out, std::string(buf, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    close(in);
    // The close stands first in the condition so that it also runs after a failed copy.
    if (close(out) != 0 || !ok) {
        unlink(to.c_str());
        return false;
    }
    return true;
}

int write_beside(const std::string& target, const std::string& text, unsigned permissions, bool flush,
                 std::string& written, std::string& why) {
    // mkstemp puts its own letters over the six X's, in this string. The same folder means the
    // same file system, which rename needs.
    written = target + ".XXXXXX";
    const int fd = mkstemp(&written[0]);
    if (fd < 0) {
        why = "cannot write beside " + target + ": " + std::strerror(errno);
        written.clear();
        return NOT_MADE;
    }
    // mkstemp makes the file for its owner only, so the wanted permissions are set here, before
    // the flush.
    const bool ok = write_all(fd, text) && fchmod(fd, static_cast<mode_t>(permissions)) == 0 && (!flush || fsync(fd) == 0);
    // Kept now because the close may change errno.
    const int write_errno = errno;
    const bool closed = close(fd) == 0;
    if (!closed || !ok) {
        // Some file systems report a failed write only at the close (a full quota over NFS).
        const int fault = ok ? errno : write_errno;
        unlink(written.c_str());
        why = "cannot write " + written + ": " + std::strerror(fault);
        written.clear();
        return NOT_WRITTEN;
    }
    return WRITTEN;
}

bool replace_with(const std::string& written, const std::string& target, std::string& why) {
    if (rename(written.c_str(), target.c_str()) == 0) return true;
    // The reason is put into words before unlink can change errno.
    why = "cannot replace " + target + ": " + std::strerror(errno);
    unlink(written.c_str());
    return false;
}
