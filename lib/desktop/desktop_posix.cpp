// SPDX-License-Identifier: MIT
#include "desktop/desktop.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

extern "C" void on_stop_signal(int sig) { record_stop(sig); }

char display_lost_line[160];

extern "C" int on_display_lost(Display*) {
    // Nothing more can be drawn or cleaned up through the display, and the exit handlers would
    // wait on the library's input thread: one line, then out.
    const ssize_t written = write(STDERR_FILENO, display_lost_line, std::strlen(display_lost_line));
    (void)written;
    _exit(display_lost_status);
}

}  // namespace

namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

}  // namespace

void hold_stop_signals() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void install_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // the program's reads and the library's calls go on undisturbed
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    // One that came while they were held is taken now. The library's threads started meanwhile
    // keep them held, so they come to this thread or to one started later.
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void message_box(const char* text) {
    if (stop_signal() != 0) return;
    // xmessage would take a text starting with '-' for an option; a line end avoids that.
    std::string shown = text;
    if (shown.empty() || shown.back() != '\n') shown += '\n';
    const pid_t box = fork();
    if (box == 0) {
        execlp("xmessage", "xmessage", "-buttons", "OK:101", "-default", "OK", "-center", shown.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (box < 0) {
        std::fputs(shown.c_str(), stdout);
        return;
    }
    // The signal may come to any of the program's threads, so the wait looks at it every few
    // milliseconds rather than counting on an interrupted wait.
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(box, &status, WNOHANG);
        if (done == box) break;
        if (done < 0 && errno != EINTR) return;
        if (stop_signal() != 0) {
            kill(box, SIGTERM);
            while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        poll(nullptr, 0, 10);
    }
    // Closed some other way than with OK (or never shown): the text goes to standard output, unless
    // the box went with a signal to the whole process group (Ctrl+C in a terminal).
    if (stop_signal() == 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 101)) std::fputs(shown.c_str(), stdout);
}

void end_when_display_lost(const char* program) {
    std::snprintf(display_lost_line, sizeof display_lost_line, "%s: the display has gone away; ending\n", program);
    XSetIOErrorHandler(on_display_lost);
}

void report_failure(const char* text) { std::fputs(text, stderr); }
