// SPDX-License-Identifier: MIT
// What the editor knows of the level beyond its rules: the check of the level left alone, and the
// route search (F5), each run on a thread of its own and shown as its answer comes.
#pragma once

#include <string>
#include <vector>

#include "editor/background.h"

struct EditSession;

struct Checks {
    std::vector<Finding> layout;  // the rules', known at once
    std::vector<Finding> idle;    // the level left alone
    bool known = false;           // the level left alone has been checked
    Background job;
};

struct RouteView {
    bool wanted = false;    // F5 was pressed: every change searches again
    Background job;
    long started = 0;       // ticks when the search began
    bool shown = false;
    bool replayed = false;  // the route shown is the last one, still winning after a change
    RouteAnswer route;
    std::string line;
    std::vector<Finding> findings;  // what the last search proved of the level as it stands
};

namespace editor_ui {

// Checks the level as it now stands: the rules at once, the rest in the background.
void start_checks(EditSession& ui);
void start_route_search(EditSession& ui);
// Takes the background's answers, and says how long the search has run.
void poll_jobs(EditSession& ui);

}  // namespace editor_ui
