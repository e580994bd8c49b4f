// SPDX-License-Identifier: MIT
// The editor's file system: what is at a path, folders made, files removed, and a file written so
// that a crash never leaves it half-written (written beside it, flushed, then put in its place).
// Paths are UTF-8, with '/' between folders.
#pragma once

#include <string>
#include <vector>

struct FileFacts {
    bool exists = false;  // followed through links
    bool folder = false;
    bool plain = false;   // a plain file (not a folder, a device or a pipe)
    long long size = 0;
    long long modified = 0;    // seconds since 1970
    unsigned permissions = 0;  // the system's own bits, kept when the file is written again
};

// What is at the path, through links; exists is false when nothing is.
FileFacts file_facts(const std::string& path);
// Anything is at the path, a broken link too.
bool entry_exists(const std::string& path);
// The two paths name the same file (through links and other names); false when either is missing.
bool same_file(const std::string& a, const std::string& b);
// This user may write the file or the folder.
bool may_write(const std::string& path);
// Whether the permissions let nobody write (a file made read-only on purpose), and the
// permissions as the system shows them to the user.
bool read_only(unsigned permissions);
std::string permissions_text(unsigned permissions);
// The permissions of a new file as any program makes one, and of one only its owner reads.
unsigned new_file_permissions();
unsigned private_file_permissions();
// The path with every link and "." and ".." resolved, or "" when it cannot be.
std::string real_path(const std::string& path);
// Makes one folder; true when it is made or was there.
bool make_folder(const std::string& path);
// Makes one folder that was not there; false when anything was.
bool make_new_folder(const std::string& path);
bool remove_file(const std::string& path);
// Removes an empty folder.
bool remove_folder(const std::string& path);
// The names in a folder, "." and ".." left out; none when it cannot be read.
std::vector<std::string> folder_names(const std::string& path);
// Copies a file's bytes to a new file where nothing was; false, with nothing left, when it cannot.
bool copy_file(const std::string& from, const std::string& to);
// A path as the player wrote it (on the command line, in Save As) in the form these calls take:
// on Windows a '\' between folders becomes a '/'.
std::string path_from_player(const std::string& written);
// The system's words for why the last of these calls failed.
std::string last_error();

enum {
    WRITTEN = 0,
    NOT_MADE = 1,    // no new file could be made in the target's folder
    NOT_WRITTEN = 2  // it was made, but not all of the text could be written
};
// Writes text to a new file beside `target` (same folder) with these permissions, flushed to
// the disk when `flush` is set; `written` names it. Anything but WRITTEN leaves nothing behind,
// with the reason in `why`.
int write_beside(const std::string& target, const std::string& text, unsigned permissions, bool flush,
                 std::string& written, std::string& why);
// Puts the written file in the target's place in one step: a reader sees the old file or the
// new one, never a part. False, the written file removed and the reason in `why`, when it cannot.
bool replace_with(const std::string& written, const std::string& target, std::string& why);
