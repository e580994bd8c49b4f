// SPDX-License-Identifier: MIT
// Windows' own calls, by wide names: the narrow ones read names in the system's code page.
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>

#include "editor/platform/files.h"
#include "main/wide_text.h"

namespace {

// The reason of the last call here that failed, kept for last_error().
thread_local DWORD failure = 0;

// Call this right after the call that failed, before another one changes the system's error. It
// returns false so that it can end a condition, as in "|| failed()".
bool failed() {
    failure = GetLastError();
    return false;
}

// A handle that reads nothing: enough to learn which file a name is.
HANDLE open_to_look(const std::wstring& name) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and sharing everything
    // keeps this look from getting in the way of other programs.
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool write_all(HANDLE h, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // WriteFile counts in 32 bits, so the text goes in pieces of at most 1 MiB: 2.5 MiB takes
        // writes of 1, 1 and 0.5 when each is taken whole.
        const DWORD part = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        DWORD n = 0;
        // A write that takes nothing counts as a failure, or the loop would never end.
        if (!WriteFile(h, text.data() + done, part, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

std::string slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

FileFacts file_facts(const std::string& path) {
    FileFacts f;
    struct _stat64 st;
    const std::wstring name = wide_text(path);
    if (name.empty() || _wstat64(name.c_str(), &st) != 0) return f;
    f.exists = true;
    f.folder = (st.st_mode & _S_IFMT) == _S_IFDIR;
    f.plain = (st.st_mode & _S_IFMT) == _S_IFREG;
    f.size = static_cast<long long>(st.st_size);
    f.modified = static_cast<long long>(st.st_mtime);
    f.permissions = static_cast<unsigned>(st.st_mode & 0777);
    return f;
}

bool entry_exists(const std::string& path) {
    const std::wstring name = wide_text(path);
    // The attributes are those of the link itself, so a link to nothing counts as an entry.
    return !name.empty() && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Both names must open, so two missing files are never the same file.
        const HANDLE h = open_to_look(wide_text(*paths[i]));
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool got = GetFileInformationByHandle(h, &info[i]) != 0;
        CloseHandle(h);
        if (!got) return false;
    }
    // A file's index is unique only within its volume, and comes in two halves of 32 bits.
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The attributes do not show the user's rights, so after they are read the answer comes from
// trying: a file is opened for writing, and in a folder a new file is made.
bool may_write(const std::string& path) {
    const std::wstring name = wide_text(path);
    const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (attributes & FILE_ATTRIBUTE_READONLY) return false;
        // OPEN_EXISTING with nothing written leaves the file's contents as they were.
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return failed();
        CloseHandle(h);
        return true;
    }
    // A folder's read-only attribute means nothing to Windows: only making a file there tells
    // (Program Files is no place for levels, for example). The file goes when it is closed.
    wchar_t probe[64];
    // The thread's number keeps two probes made at the same time from wanting one name.
    std::swprintf(probe, 64, L"/.wingless-edit-%lu.probe", static_cast<unsigned long>(GetCurrentThreadId()));
    const HANDLE h = CreateFileW((name + probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    CloseHandle(h);
    return true;
}

// The C library makes these bits from the Read-only attribute: with it set there are no write
// bits, so 0444 is read-only and 0666 is not.
bool read_only(unsigned permissions) { return (permissions & 0222) == 0; }

std::string permissions_text(unsigned permissions) {
    return read_only(permissions) ? "its Read-only attribute is set" : "Windows does not let you change it";
}

unsigned new_file_permissions() { return 0666; }

// Windows keeps a user's own folders (AppData) from other users already.
unsigned private_file_permissions() { return 0666; }

std::string real_path(const std::string& path) {
    const HANDLE h = open_to_look(wide_text(path));
    if (h == INVALID_HANDLE_VALUE) return "";
    wchar_t buf[32768];
    // On success n leaves out the closing zero. When the buffer is too small n is the size needed,
    // so 32768 or more is a failure too.
    const DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= 32768) return "";
    // The share's form is tested first because it also begins with the shorter prefix:
    // "\\?\UNC\server\levels" becomes "\\server\levels", and "\\?\C:\levels" becomes "C:\levels".
    std::wstring full(buf, n);
    // "\\?\C:\..." is the long form; "\\?\UNC\server\..." a share.
    if (full.compare(0, 8, L"\\\\?\\UNC\\") == 0) full = L"\\\\" + full.substr(8);
    else if (full.compare(0, 4, L"\\\\?\\") == 0) full = full.substr(4);
    return slashed(utf8_text(full));
}

bool make_folder(const std::string& path) {
    const std::wstring name = wide_text(path);
    if (name.empty()) return false;
    if (CreateDirectoryW(name.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    // A drive ("C:") or a share's name is no folder to make, but one to go into.
    const DWORD attributes = GetFileAttributesW((name + L"/").c_str());
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) || failed();
}

bool make_new_folder(const std::string& path) {
    const std::wstring name = wide_text(path);
    return (!name.empty() && CreateDirectoryW(name.c_str(), nullptr)) || failed();
}

bool remove_file(const std::string& path) {
    const std::wstring name = wide_text(path);
    return (!name.empty() && DeleteFileW(name.c_str())) || failed();
}

bool remove_folder(const std::string& path) {
    const std::wstring name = wide_text(path);
    return (!name.empty() && RemoveDirectoryW(name.c_str())) || failed();
}

std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // The first entry comes with the handle itself, so the loop below uses it before asking for
    // the next.
    const HANDLE h = FindFirstFileW(wide_text(path + "/*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf8_text(name));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

bool copy_file(const std::string& from, const std::string& to) {
    const std::wstring source = wide_text(from), target = wide_text(to);
    // TRUE makes the copy fail when the target exists, so nothing is overwritten.
    return (!source.empty() && !target.empty() && CopyFileW(source.c_str(), target.c_str(), TRUE)) || failed();
}

std::string path_from_player(const std::string& written) { return slashed(written); }

std::string last_error() {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer; LocalFree
    // gives it back. Inserts are ignored because no arguments are passed for marks such as %1.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, failure, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A code the system has no words for is given by number, as "error 1234". The full stop and
    // line end that system messages carry are cut below, so the text can end a longer sentence.
    std::string out = n > 0 ? utf8_text(std::wstring(text, n)) : "error " + std::to_string(failure);
    if (text != nullptr) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) out.pop_back();
    return out;
}

int write_beside(const std::string& target, const std::string& text, unsigned permissions, bool flush,
                 std::string& written, std::string& why) {
    // A name no other writer picks: this process, and a count.
    static LONG count = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
        char tail[48];
        // For Level1.kmp, the first try in process 4120 is named Level1.kmp.4120-1 and the next
        // ends in -2. The count goes on from call to call.
        std::snprintf(tail, sizeof tail, ".%lu-%ld", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<long>(InterlockedIncrement(&count)));
        written = target + tail;
        h = CreateFileW(wide_text(written).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another try; a missing folder or a refused right
        // would fail the same way each time.
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        why = "cannot write beside " + target + ": " + last_error();
        written.clear();
        return NOT_MADE;
    }
    const bool ok = write_all(h, text) && (!flush || FlushFileBuffers(h));
    // The reason is noted before CloseHandle, which may replace it.
    if (!ok) failed();
    const bool closed = CloseHandle(h) != 0;
    if (!ok || !closed) {
        // When the writing went well, the close is what failed, and its reason is still the
        // latest.
        if (ok) failed();
        why = "cannot write " + written + ": " + last_error();
        DeleteFileW(wide_text(written).c_str());
        written.clear();
        return NOT_WRITTEN;
    }
    // The attribute comes last because Windows refuses to delete a read-only file, and the failure
    // path above must be able to remove this one. Other permission bits have no effect here.
    if (read_only(permissions)) SetFileAttributesW(wide_text(written).c_str(), FILE_ATTRIBUTE_READONLY);
    return WRITTEN;
}

bool replace_with(const std::string& written, const std::string& target, std::string& why) {
    const std::wstring from = wide_text(written), to = wide_text(target);
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of turning into
    // a copy. MOVEFILE_WRITE_THROUGH makes the call return only when the move has reached the
    // disk.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // Noted before DeleteFileW, which sets an error of its own when it fails.
    failed();
    why = "cannot replace " + target + ": " + last_error();
    DeleteFileW(from.c_str());
    return false;
}
