// SPDX-License-Identifier: MIT
#include "editor/search_view.h"

#include "editor/session_parts.h"
#include "levelkit/levelkit.h"

namespace editor_ui {

namespace {

std::string route_length(const RouteAnswer& a) { return "route: " + std::to_string(a.ticks) + " ticks"; }

void route_answered(EditSession& ui, const RouteAnswer& a) {
    const std::string states = std::to_string(a.states) + " states";
    const std::string gave_up = "gave up after " + states + " (the search's cap)";
    if (a.outcome == ROUTE_FOUND && !(ui.search.replayed && ui.search.route.ticks <= a.ticks)) {
        ui.search.route = a;
        ui.search.shown = true;
        ui.search.replayed = false;
        ui.search.line = route_length(a) + " (" + (a.shortest ? "the shortest" : "guided search, maybe not the shortest") +
                        "; " + states + " searched)";
    } else if (ui.search.replayed) {
        ui.search.line = route_length(ui.search.route) + " (last route; " +
                        (a.outcome == ROUTE_CAPPED ? "a shorter one: " + gave_up : "none shorter found") + ")";
    } else if (a.outcome == ROUTE_NONE) {
        ui.search.line = "route: none - every way was tried, the level cannot be won";
        // The search proves more than the rules can: which of the level's things no way reaches.
        // What an earlier search of this same level proved is proved again, not added twice.
        ui.search.findings.clear();
        const std::vector<object>& list = level(ui).objects;
        for (size_t i = 0; i < list.size() && a.key_unreached; ++i)
            if (list[i].type == OBJ_KEY)
                ui.search.findings.push_back(
                    Finding{static_cast<int>(i), describe(list[i], i) + ": out of reach, no way from the start takes it"});
    } else {
        ui.search.line = "route: " + gave_up + ", so nothing is proven";
    }
}

}  // namespace

// What is known at once: the rules' answer, or the last route if it still wins on the level as it
// now stands; then the search, for a route or a shorter one.
// The rules at once, what the level does when left alone in the background, and the route again
// if one was asked for.
void start_checks(EditSession& ui) {
    const EditLevel& l = level(ui);
    const std::vector<object> list = l.objects;
    ui.checks.layout = check_layout(list);
    const std::vector<Finding> overlaps = overlap_findings(l.objects);
    ui.checks.layout.insert(ui.checks.layout.end(), overlaps.begin(), overlaps.end());
    ui.checks.idle.clear();
    ui.search.findings.clear();
    ui.checks.known = false;
    start_background(ui.checks.job, [list](Answer& out, const std::atomic<bool>&) { idle_work(list, out); });
    cancel_background(ui.search.job);
    if (ui.search.wanted) start_route_search(ui);
    else ui.search.shown = false;
}

void start_route_search(EditSession& ui) {
    const std::vector<object> list = level(ui).objects;
    cancel_background(ui.search.job);
    bool proven = false;
    const std::string rule = route_by_rule(list, proven);
    if (!rule.empty()) {
        ui.search.shown = false;
        ui.search.line = proven ? "route: none - " + rule + ", so the level cannot be won"
                               : "route: not searched - " + rule + "; move it out first";
        return;
    }
    ui.search.replayed = false;
    if (ui.search.shown && !ui.search.route.script.empty()) {
        Script script;
        std::string error;
        Trace t;
        if (parse_script(ui.search.route.script, script, error)) t = trace_script(list, script);
        ui.search.replayed = t.won_at > 0;
        ui.search.route.trace = t;
        ui.search.route.ticks = t.won_at;
    }
    ui.search.shown = ui.search.replayed;
    start_background(ui.search.job, [list](Answer& out, const std::atomic<bool>& cancel) {
        route_work(list, SearchLimits{}, out, cancel);
    });
    ui.search.started = ui.ticks;
    ui.search.line = ui.search.replayed ? route_length(ui.search.route) + " (last route, still wins; seeking a shorter one...)"
                                      : "route: searching...";
}

void poll_jobs(EditSession& ui) {
    if (poll_background(ui.checks.job) == BG_DONE) {
        const std::string& unstarted = ui.checks.job.answer.unstarted;
        ui.checks.known = true;
        ui.checks.idle = ui.checks.job.answer.findings;
        if (!unstarted.empty()) ui.checks.idle = {Finding{-1, "the level left alone was not checked: " + unstarted}};
    }
    const int route = poll_background(ui.search.job);
    if (route == BG_DONE && !ui.search.job.answer.unstarted.empty()) {
        ui.search.line = "route: not searched - " + ui.search.job.answer.unstarted;
    } else if (route == BG_DONE) {
        route_answered(ui, ui.search.job.answer.route);
    } else if (route == BG_RUNNING) {
        const std::string seconds = std::to_string((ui.ticks - ui.search.started) / 30) + " s";
        ui.search.line = ui.search.replayed ? route_length(ui.search.route) + " (last route, still wins; seeking a shorter one... " + seconds + ")"
                                          : "route: searching... " + seconds;
    }
}

}  // namespace editor_ui
