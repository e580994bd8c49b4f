// SPDX-License-Identifier: MIT
// On Windows the game (wingless.exe beside the editor) runs in a folder of copies made for the
// play under %LOCALAPPDATA%\Wingless\play: a plain user cannot make links there. The folder is
// removed when the editor hears the game end, or by the next play when the editor could not.
#include <windows.h>

#include <ctime>
#include <map>

#include "editor/platform/files.h"
#include "editor/platform/folders.h"
#include "editor/platform/game_start.h"
#include "editor/play_folder.h"
#include "main/wide_text.h"

namespace {

struct Running {
    HANDLE process = nullptr;
    PlayFolder folder;
};
std::map<long long, Running> games;

// A play whose editor was stopped while its game ran leaves its folder behind. A folder that a
// game still runs in cannot be renamed (Windows holds a program's current folder), so one that
// can, untouched for a minute (not one being filled for a game about to start), is forsaken.
void remove_forsaken_folders(const std::string& parent) {
    const long long now = static_cast<long long>(std::time(nullptr));
    for (const std::string& name : folder_names(parent)) {
        const bool left = name.compare(0, 5, "play-") == 0, aside = name.compare(0, 5, "gone-") == 0;
        const FileFacts facts = file_facts(parent + "/" + name);
        if ((!left && !aside) || !facts.folder || now - facts.modified < 60) continue;
        const std::string gone = aside ? parent + "/" + name : parent + "/gone-" + name;
        if (left && !MoveFileW(wide_text(parent + "/" + name).c_str(), wide_text(gone).c_str())) continue;
        for (const std::string& file : folder_names(gone)) remove_file(gone + "/" + file);
        remove_folder(gone);
    }
}

void end_of(long long id) {
    Running& r = games[id];
    CloseHandle(r.process);
    remove_play_folder(r.folder);
    games.erase(id);
}

}  // namespace

long long start_game_on(const std::string& folder, std::string& words, void (*first)(const std::string&)) {
    const std::string game = program_folder() + "/wingless.exe";
    if (!file_facts(game).plain) {
        words = "the game is not beside the editor: " + game;
        return 0;
    }
    remove_forsaken_folders(play_folders());
    PlayFolder made;
    if (make_play_folder(folder, program_folder(), play_folders(), made, words) != PLAY_READY) return 0;
    if (first != nullptr && !words.empty()) first(words);
    std::wstring command = L"\"" + wide_text(game) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(wide_text(game).c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        wide_text(made.path).c_str(), &start, &info)) {
        words = "the game could not be started: " + game;
        remove_play_folder(made);
        return 0;
    }
    CloseHandle(info.hThread);
    const long long id = static_cast<long long>(info.dwProcessId);
    games[id] = Running{info.hProcess, made};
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
