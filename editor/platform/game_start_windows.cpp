// SPDX-License-Identifier: MIT
// On Windows the game (wingless.exe beside the editor) runs in a folder of copies made for the
// play under %LOCALAPPDATA%\Wingless\play: a plain user cannot make links there. The folder is
// removed when the editor hears the game end; one left behind (the editor closed before its
// game) goes at a later play, once nothing uses it.
#include <windows.h>

#include <map>
#include <vector>

#include "editor/platform/files.h"
#include "editor/platform/folders.h"
#include "editor/platform/game_start.h"
#include "editor/play_folder.h"
#include "main/wide_text.h"

namespace {

// A file each play folder holds, open for as long as the program that made the folder runs, and
// the game too (it inherits the handle): Windows removes no file open without delete sharing, so
// a folder whose mark can be removed is no one's.
const char* const in_use = "in-use";

HANDLE mark_in_use(const std::string& folder) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(wide_text(folder + "/" + in_use).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The play folders no program uses any more. One without a mark is left: it may be one being made.
void remove_unused_play_folders(const std::string& parent) {
    for (const std::string& name : folder_names(parent)) {
        const std::string path = parent + "/" + name;
        if (name.compare(0, 5, "play-") != 0 || !entry_exists(path + "/" + in_use) || !remove_file(path + "/" + in_use))
            continue;
        for (const std::string& file : folder_names(path)) remove_file(path + "/" + file);
        remove_folder(path);
    }
}

struct Running {
    HANDLE process = nullptr;
    HANDLE mark = INVALID_HANDLE_VALUE;
    PlayFolder folder;
};
std::map<long long, Running> games;

void remove_made(Running& r) {
    if (r.mark != INVALID_HANDLE_VALUE) {
        CloseHandle(r.mark);
        remove_file(r.folder.path + "/" + in_use);
    }
    remove_play_folder(r.folder);
}

void end_of(long long id) {
    Running& r = games[id];
    CloseHandle(r.process);
    remove_made(r);
    games.erase(id);
}

}  // namespace

long long start_game_on(const std::string& folder, std::string& words, void (*first)(const std::string&)) {
    const std::string game = program_folder() + "/wingless.exe";
    if (!file_facts(game).plain) {
        words = "the game is not beside the editor: " + game;
        return 0;
    }
    remove_unused_play_folders(play_folders());
    Running made;
    if (make_play_folder(folder, program_folder(), play_folders(), made.folder, words) != PLAY_READY) return 0;
    made.mark = mark_in_use(made.folder.path);
    if (first != nullptr && !words.empty()) first(words);
    std::wstring command = L"\"" + wide_text(game) + L"\"";
    // The game inherits the mark, and no other handle of the editor's (a file it has open).
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    STARTUPINFOEXW start{};
    start.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    const bool listed =
        made.mark != INVALID_HANDLE_VALUE && InitializeProcThreadAttributeList(start.lpAttributeList, 1, 0, &size) &&
        UpdateProcThreadAttribute(start.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &made.mark,
                                  sizeof made.mark, nullptr, nullptr);
    start.StartupInfo.cb = listed ? sizeof start : sizeof start.StartupInfo;
    PROCESS_INFORMATION info{};
    const bool started = CreateProcessW(wide_text(game).c_str(), &command[0], nullptr, nullptr, listed,
                                        listed ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                                        wide_text(made.folder.path).c_str(), &start.StartupInfo, &info);
    if (listed) DeleteProcThreadAttributeList(start.lpAttributeList);
    if (!started) {
        words = "the game could not be started: " + game;
        remove_made(made);
        return 0;
    }
    CloseHandle(info.hThread);
    made.process = info.hProcess;
    const long long id = static_cast<long long>(info.dwProcessId);
    games[id] = made;
    return id;
}

bool game_ended(long long id) {
    const auto it = games.find(id);
    if (it == games.end() || WaitForSingleObject(it->second.process, 0) != WAIT_OBJECT_0) return false;
    end_of(id);
    return true;
}

int wait_for_game(long long id) {
    const auto it = games.find(id);
    if (it == games.end()) return 1;
    WaitForSingleObject(it->second.process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(it->second.process, &status);
    end_of(id);
    return static_cast<int>(status);
}
