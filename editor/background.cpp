// SPDX-License-Identifier: MIT
#include "editor/background.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "headless/headless.h"
#include "headless/state_line.h"

namespace {

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// One line of text in a line-based answer: no line ends inside.
std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

bool running(const Background& b) { return b.pid > 0; }

void cancel_background(Background& b) {
    if (b.pid > 0) {
        kill(b.pid, SIGKILL);
        while (waitpid(b.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (b.fd >= 0) close(b.fd);
    b = Background{};
}

bool start_background(Background& b, const std::function<std::string()>& work) {
    cancel_background(b);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The child: only this thread exists here. It computes, answers and ends without running
        // the parent's exit handlers (the library's would close the parent's window).
        close(fds[0]);
        // An editor that is killed takes its searches with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        const std::string answer = work() + "end\n";
        write_all(fds[1], answer);
        _exit(0);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    b.pid = pid;
    b.fd = fds[0];
    b.output.clear();
    return true;
}

int poll_background(Background& b) {
    if (b.pid <= 0) return BG_IDLE;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(b.fd, buf, sizeof buf);
        if (n > 0) {
            b.output.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return BG_RUNNING;  // nothing more yet
        break;                         // the child closed its end
    }
    int status = 0;
    while (waitpid(b.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(b.fd);
    b.pid = -1;
    b.fd = -1;
    const bool whole = b.output.size() >= 4 && b.output.compare(b.output.size() - 4, 4, "end\n") == 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole) {
        b.output.resize(b.output.size() - 4);
        return BG_DONE;
    }
    return BG_FAILED;
}

std::string idle_answer(const std::vector<object>& list) {
    std::string out;
    if (list.empty()) return out;
    for (const Finding& f : check_idle(list)) out += "finding " + std::to_string(f.object) + " " + one_line(f.text) + "\n";
    return out;
}

bool read_idle_answer(const std::string& text, std::vector<Finding>& out) {
    out.clear();
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        Finding f;
        if (word != "finding" || !(in >> f.object)) return false;
        in.get();
        std::getline(in, f.text);
        out.push_back(f);
    }
    return true;
}

std::string route_answer(const std::vector<object>& list, const SearchLimits& limits) {
    const SearchResult r = find_route(list, limits);
    std::ostringstream out;
    out << "outcome " << r.outcome << " " << r.ticks << " " << r.states << " " << (r.shortest ? 1 : 0) << "\n";
    if (r.outcome == ROUTE_FOUND) {
        Script script;
        std::string error;
        if (!parse_script(r.script, script, error)) return out.str();
        const Trace t = trace_script(list, script);
        out << "start " << t.start_x << " " << t.start_y << " " << t.won_at << "\n";
        for (const TraceTick& tt : t.ticks) out << "tick " << tt.x << " " << tt.y << " " << tt.state << " " << tt.mark << "\n";
    }
    return out.str();
}

bool read_route_answer(const std::string& text, RouteAnswer& out) {
    out = RouteAnswer{};
    std::istringstream in(text);
    std::string word;
    int shortest = 0;
    if (!(in >> word) || word != "outcome" || !(in >> out.outcome >> out.ticks >> out.states >> shortest)) return false;
    out.shortest = shortest != 0;
    while (in >> word) {
        if (word == "start") {
            if (!(in >> out.trace.start_x >> out.trace.start_y >> out.trace.won_at)) return false;
        } else if (word == "tick") {
            TraceTick tt;
            if (!(in >> tt.x >> tt.y >> tt.state >> tt.mark)) return false;
            out.trace.ticks.push_back(tt);
        } else {
            return false;
        }
    }
    return true;
}
