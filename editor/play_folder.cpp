// SPDX-License-Identifier: MIT
#include "editor/play_folder.h"

#include <cctype>

#include "editor/editing.h"
#include "editor/platform/files.h"
#include "map/map.h"

namespace {

// Builds a folder of copies for one play, in an order that decides which file wins: the player's
// levels go in first, then the shipped files fill only the names still absent. Each copy that
// succeeds is recorded in the PlayFolder, and removal works from that list. What the player should
// know gathers in one string, its parts joined by "; ".
void add_words(std::string& words, const std::string& more) { words += (words.empty() ? "" : "; ") + more; }

// The tail must be in lower case, since only the name's characters are lowered: LEVEL1.KMP matches
// ".kmp".
bool ends_with_any_case(const std::string& name, const char* tail) {
    const std::string t = tail;
    if (name.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - t.size() + i])) != t[i]) return false;
    return true;
}

}  // namespace

int make_play_folder(const std::string& levels, const std::string& shipped, const std::string& parent, PlayFolder& out,
                     std::string& words) {
    out = PlayFolder{};
    const FileFacts there = file_facts(levels);
    if (!there.exists) {
        words = "there is no folder " + levels;
        return PLAY_REFUSED;
    }
    if (!there.folder) {
        words = levels + " is a file, not a folder: give the folder that holds the levels";
        return PLAY_REFUSED;
    }
    if (!make_dirs(parent)) {
        words = "cannot make the folder " + parent + ": " + last_error();
        return PLAY_REFUSED;
    }
    // Stops at the first number whose folder can be made; the path stays empty when all 999 fail.
    for (int n = 1; n <= 999 && out.path.empty(); ++n)
        if (make_new_folder(parent + "/play-" + std::to_string(n))) out.path = parent + "/play-" + std::to_string(n);
    if (out.path.empty()) {
        words = "cannot make a folder in " + parent + ": " + last_error();
        return PLAY_REFUSED;
    }

    // Tells a folder whose levels were all refused (PLAY_NONE_READ) from one that has none
    // (PLAY_REFUSED).
    int refused = 0;
    for (int k = 1; k <= 8; ++k) {
        const std::string name = "Level" + std::to_string(k) + ".kmp";
        if (!entry_exists(levels + "/" + name)) continue;
        std::string why;
        const int copied = copy_checked_level((levels + "/" + name).c_str(), (out.path + "/" + name).c_str(), why);
        if (copied == COPY_PLAYABLE) {
            out.files.push_back(name);
            ++out.own_levels;
        } else {
            ++refused;
            add_words(words, name + " cannot be played: " + why + "; the shipped " + name + " is played in its place");
        }
    }
    int status = PLAY_READY;
    if (out.own_levels == 0) {
        add_words(words, refused > 0 ? "none of the levels in " + levels + " can be played, so the game is not started"
                                     : "no levels in " + levels + " (they are named Level1.kmp to Level8.kmp)");
        status = refused > 0 ? PLAY_NONE_READ : PLAY_REFUSED;
    }
    // The game's own files, and the shipped levels where the player's are missing or refused.
    for (const std::string& name : folder_names(shipped)) {
        // Without a level of the player's the status is already set, so nothing shipped is copied
        // and the folder is removed below.
        if (status != PLAY_READY) break;
        const bool level = ends_with_any_case(name, ".kmp");
        if (!level && !ends_with_any_case(name, ".dat") && !ends_with_any_case(name, ".bmp")) continue;
        // Keeps the player's own copy: with their Level3.kmp in place, the shipped Level3.kmp is
        // skipped.
        if (entry_exists(out.path + "/" + name)) continue;
        if (!copy_file(shipped + "/" + name, out.path + "/" + name)) {
            add_words(words, "cannot copy " + shipped + "/" + name + " to " + out.path + ": " + last_error());
            status = PLAY_REFUSED;
            break;
        }
        out.files.push_back(name);
    }
    if (status != PLAY_READY) {
        remove_play_folder(out);
        return status;
    }
    return PLAY_READY;
}

void remove_play_folder(PlayFolder& folder) {
    if (folder.path.empty()) return;
    // Only recorded names are deleted; the Windows in-use mark is not among them, so remove_made
    // takes it out before calling this.
    for (const std::string& name : folder.files) remove_file(folder.path + "/" + name);
    remove_folder(folder.path);
    // Clearing the record makes a second call return at the empty path.
    folder = PlayFolder{};
}
