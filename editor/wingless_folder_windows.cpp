// SPDX-License-Identifier: MIT
// Plays a folder of levels made by someone (Level1.kmp to Level8.kmp) without the editor:
//   wingless-folder FOLDER
// or a folder dropped on wingless-folder.exe. The game takes no argument and reads its levels
// from the folder it runs in, so it runs in a folder made for this play (copies of the game's
// files and of each level it can read; a level it cannot read is named, and the shipped one is
// played in its place), removed when the game ends. On Linux the game's launcher does this.
#include <windows.h>

#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "editor/platform/command_line.h"
#include "editor/platform/files.h"
#include "editor/platform/folders.h"
#include "editor/platform/game_start.h"
#include "main/wide_text.h"

namespace {

const char* const usage_text =
    "usage: wingless-folder FOLDER\n"
    "Plays the levels in FOLDER (Level1.kmp to Level8.kmp) in Wingless; the shipped levels fill the "
    "rest. A folder dropped on wingless-folder.exe is played the same way.\n";

// Said before the game starts: the player reads which levels are replaced, then plays.
void tell(const std::string& words) {
    const std::string text = "wingless-folder: " + words;
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
    MessageBoxW(nullptr, wide_text(text).c_str(), L"Wingless", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = program_arguments(argc, argv);
    if (args.size() != 1 || args[0].empty()) {
        report_failure(usage_text);
        return 2;
    }
    std::string folder = path_from_player(args[0]);
    while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] != ':') folder.pop_back();
    std::string words;
    const long long game = start_game_on(folder, words, tell);
    if (game == 0) {
        report_failure(("wingless-folder: " + words + "\n").c_str());
        return 1;
    }
    return wait_for_game(game);
}
