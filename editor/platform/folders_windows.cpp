// SPDX-License-Identifier: MIT
// Windows' own folders for a user's files: the levels are documents that roam with the user
// (%APPDATA%\Wingless\levels); the recovery files and the folders of a play stay on this machine
// (%LOCALAPPDATA%\Wingless).
#include <shlobj.h>
#include <windows.h>

#include "editor/platform/files.h"
#include "editor/platform/folders.h"
#include "main/wide_text.h"

namespace {

std::string known_folder(int which) {
    wchar_t path[MAX_PATH];
    if (SHGetFolderPathW(nullptr, which | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return ".";
    return path_from_player(utf8_text(path));
}

}  // namespace

std::string user_level_folder() { return known_folder(CSIDL_APPDATA) + "/Wingless/levels"; }

std::string recovery_folder() { return known_folder(CSIDL_LOCAL_APPDATA) + "/Wingless/recovery"; }

std::string play_folders() { return known_folder(CSIDL_LOCAL_APPDATA) + "/Wingless/play"; }

std::string program_folder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return ".";
    const std::string self = path_from_player(utf8_text(path.substr(0, n)));
    return self.substr(0, self.rfind('/'));
}

// Windows keeps no handle to a folder to come back to: its full name is held instead.
struct HeldFolder {
    std::wstring path;
};

HeldFolder* hold_current_folder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), &path[0]);
    if (n == 0 || n >= path.size()) return nullptr;
    return new HeldFolder{path.substr(0, n)};
}

bool enter_folder(const std::string& path) {
    const std::wstring name = wide_text(path);
    return !name.empty() && SetCurrentDirectoryW(name.c_str());
}

bool return_to_folder(HeldFolder* folder) {
    const bool back = SetCurrentDirectoryW(folder->path.c_str()) != 0;
    delete folder;
    return back;
}
