// SPDX-License-Identifier: MIT
#include "editor/background.h"

#include <utility>

// Runs one piece of work at a time on a separate thread and hands its answer to the editor through
// a shared Job. Starting anew or cancelling moves the old run to `ending`, where it waits to be
// joined without holding up the window. Regular polling joins finished runs and delivers the
// current answer once. The destructor cancels and joins what is left, so no run's thread outlives
// its Background.
Background::~Background() { end_background(*this); }

bool running(const Background& b) { return b.current.job != nullptr; }

void cancel_background(Background& b) {
    if (!running(b)) return;
    b.current.job->cancel.store(true);
    b.ending.push_back(std::move(b.current));
    // Moving a Run empties its shared_ptr but only copies the raw thread pointer; the reset leaves
    // the thread in `ending` alone, to be joined once.
    b.current = Run{};
}

namespace {

void join(Run& r) {
    if (r.thread != nullptr) join_thread(r.thread);
    r.thread = nullptr;
}

// What a thread is handed: it owns this and frees it.
struct Task {
    std::shared_ptr<Job> job;
    Work work;
};

void run_task(void* arg) {
    Task* t = static_cast<Task*>(arg);
    t->work(t->job->answer, t->job->cancel);
    t->job->finished.store(true);
    delete t;
}

}  // namespace

void end_background(Background& b) {
    cancel_background(b);
    for (Run& r : b.ending) join(r);
    b.ending.clear();
}

void start_background(Background& b, Work work) {
    cancel_background(b);
    auto job = std::make_shared<Job>();
    b.current.job = job;
    Task* task = new Task{job, std::move(work)};
    const std::string error = b.start_thread(b.current.thread, run_task, task);
    if (error.empty()) return;
    b.current.thread = nullptr;
    // The thread never took the task over, so it is freed here. Raising `finished` lets the next
    // poll deliver `unstarted` as an ordinary BG_DONE.
    delete task;
    job->answer.unstarted = "no thread to run it on (" + error + ")";
    job->finished.store(true);
}

int poll_background(Background& b) {
    for (size_t k = 0; k < b.ending.size();)
        if (b.ending[k].job->finished.load()) {
            join(b.ending[k]);
            b.ending.erase(b.ending.begin() + static_cast<long>(k));
        } else {
            ++k;
        }
    if (!running(b)) return BG_IDLE;
    if (!b.current.job->finished.load()) return BG_RUNNING;
    join(b.current);
    b.answer = std::move(b.current.job->answer);
    b.current = Run{};
    return BG_DONE;
}

void idle_work(const std::vector<object>& list, Answer& out) {
    if (!list.empty()) out.findings = check_idle(list);
}

void route_work(const std::vector<object>& list, SearchLimits limits, Answer& out, const std::atomic<bool>& cancel) {
    limits.cancel = &cancel;
    const SearchResult r = find_route(list, limits);
    RouteAnswer& a = out.route;
    a.outcome = r.outcome;
    a.ticks = r.ticks;
    a.states = r.states;
    a.shortest = r.shortest;
    a.key_unreached = r.key_unreached;
    if (r.outcome != ROUTE_FOUND) return;
    Script script;
    std::string error;
    if (!parse_script(r.script, script, error)) return;
    a.script = r.script;
    a.trace = trace_script(list, script);
}
