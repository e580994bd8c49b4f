// SPDX-License-Identifier: MIT
// What every program that opens a window does the same way on the desktop: signals that end it
// cleanly, a message box that a signal can end, and a prompt end when the display goes away.
#pragma once

// Holds SIGTERM, SIGINT and SIGHUP back until install_stop_signals: call first thing. The
// library's start installs handlers of its own that end the program from inside the handler,
// which aborted or crashed when a signal came in the middle of it.
void hold_stop_signals();

// Replaces the library's own handlers of SIGTERM, SIGINT and SIGHUP (call after allegro_init,
// which installs them): a signal only records itself, and the program's frame loop ends the run
// through its normal clean-up.
void install_stop_signals();

// The first of those signals received, or 0.
int stop_signal();

// Records a request to stop, as a signal of that number (each system's side calls it; safe in
// a signal handler). Only the first is kept.
void record_stop(int sig);

// The exit status of a run that has ended with `status`: 128 + the signal's number when a
// signal ended it.
int exit_status_after(int status);

// A modal message box (xmessage, as the library shows one; the text on standard output when it
// cannot be shown). Returns when it is closed, or at once, closing it, when a signal has come.
void message_box(const char* text);

// Tells why a program could not start or go on (text in UTF-8, one line end at most): on its
// standard error, and on Windows, where a program started from a window has none, in a box too.
void report_failure(const char* text);

// When the X server goes away, ends the program at once with one line on stderr, naming
// `program`, and exit status display_lost_status: the library's own way out waits for ever on a
// lock of its input thread. Call after allegro_init.
const int display_lost_status = 1;
void end_when_display_lost(const char* program);
