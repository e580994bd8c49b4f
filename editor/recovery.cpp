// SPDX-License-Identifier: MIT
#include "editor/recovery.h"

#include <allegro.h>

#include <algorithm>

#include "editor/platform/clock.h"
#include "editor/session_parts.h"

namespace editor_ui {

namespace {

const int keep_every = 90;  // ticks between two keepings of the unsaved changes (3 s)

}  // namespace

// The question about the changes kept from an earlier run: R restores them, D throws them away.
void offer_input(EditSession& ui, int k) {
    if (k == KEY_R) {
        ui.recovery.offering = false;
        replace_level(ui.ed, ui.recovery.level);
        adopt_kept(ui.ed, ui.recovery.file);  // the recovery file holds this state
        after_edit(ui, true, "restored the unsaved changes kept at " + local_time_text(ui.recovery.when) + " (Ctrl+Z: the file's level)");
    } else if (k == KEY_D) {
        ui.recovery.offering = false;
        drop_kept_file(ui.recovery.file);
        ui.message = "the kept changes were thrown away";
    }
}

void keep_in_time(EditSession& s) {
    if (!s.play.active && s.ticks - s.recovery.kept_tick >= keep_every) {
        s.recovery.kept_tick = s.ticks;
        keep_session(s);
    }
}

void draw_offer(EditSession& ui, BITMAP* f) {
    draw_prompt(f, "Unsaved changes were kept",
                {short_name(ui.ed.path) + " was left with unsaved changes at " + local_time_text(ui.recovery.when) + ".",
                 "", "R    restore them (Ctrl+Z goes back to the file)", "D    throw them away"});
}

// PgUp and PgDn: the folder's level before or after this one; unsaved changes are kept and
// offered back when this level is opened again.
void step_level(EditSession& ui, int step) {
    const int n = set_number(ui.ed.path);
    if (n == 0) {
        ui.message = "PgUp and PgDn move between the levels Level1.kmp to Level8.kmp of a folder";
        return;
    }
    const int to = std::clamp(n + step, 1, 8);
    if (to == n) {
        ui.message = to == 1 ? "this is the folder's first level" : "this is the folder's last level";
        return;
    }
    const bool had_changes = unsaved(ui.ed);
    if (!keep_session(ui)) {
        ui.message += ", so " + short_name(ui.ed.path) + " stays open: Ctrl+S saves them";
        return;
    }
    // What stays kept of this level, only in its recovery file: leaving asks about it.
    KeptLevel kept{ui.ed.path, ui.recovery.offering ? ui.recovery.file : ui.ed.kept_file, ""};
    ui.recovery.elsewhere.erase(std::remove_if(ui.recovery.elsewhere.begin(), ui.recovery.elsewhere.end(),
                                           [&](const KeptLevel& k) { return k.level == kept.level; }),
                            ui.recovery.elsewhere.end());
    // Kept, unless the level was left empty: that is nothing to keep (keep_unsaved).
    const bool kept_changes = had_changes && kept_now(ui.ed);
    if (ui.recovery.offering ? !kept.file.empty() : kept_changes) {
        kept.text = ui.recovery.offering ? text_of(kept.file) : ui.ed.kept_text;
        ui.recovery.elsewhere.push_back(kept);
    }
    const std::string left = short_name(ui.ed.path);
    open_file(ui, folder_name(ui.ed.path) + "/Level" + std::to_string(to) + ".kmp");
    if (had_changes)
        ui.message += " (the unsaved changes to " + left +
                      (kept_changes ? " are kept for its next opening)" : " are not kept: the level is empty)");
}

}  // namespace editor_ui

using namespace editor_ui;

std::vector<KeptLevel> kept_for_later(const EditSession& s) {
    std::vector<KeptLevel> out;
    for (const KeptLevel& k : s.recovery.elsewhere)
        if (k.level != s.ed.path && file_holds(k.file, k.text)) out.push_back(k);
    return out;
}

bool keep_session(EditSession& s) {
    // While the kept changes are offered, the file holds them, not the level shown.
    if (s.recovery.offering || keep_unsaved(s.ed)) return true;
    s.message = "the unsaved changes could not be kept in " + kept_file_name(s.ed);
    return false;
}

std::string keep_at_exit(EditSession& s) {
    if (s.recovery.offering || !unsaved(s.ed)) return "";
    const std::string what = "the unsaved changes to " + s.ed.path;
    if (keep_session(s) && kept_now(s.ed)) return what + " are kept in " + kept_file_name(s.ed);
    if (current(s.ed).objects.empty()) return what + " are not kept: the level is empty";
    return what + " could not be kept in " + kept_file_name(s.ed);
}
