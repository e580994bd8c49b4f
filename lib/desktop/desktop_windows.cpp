// SPDX-License-Identifier: MIT
// Windows: Ctrl+C, Ctrl+Break and the console closing come to a handler of the console's
// events; the end of the session (log off, shut down) to the game's window. Either asks the
// frame loop to end through its normal clean-up, as a signal does on Linux. The message box is
// the system's.
#include "desktop/desktop.h"

#include <allegro.h>
#include <winalleg.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "main/wide_text.h"

namespace {

DWORD main_thread = 0;

// The game's own message box, found among the main thread's windows: the system's boxes are
// of the dialog class.
BOOL CALLBACK close_box(HWND window, LPARAM) {
    char name[16];
    if (GetClassNameA(window, name, sizeof name) > 0 && std::string(name) == "#32770")
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void close_message_box() {
    // The library's headers leave the callback's type unprototyped.
    if (main_thread != 0)
        EnumThreadWindows(main_thread, reinterpret_cast<WNDENUMPROC>(reinterpret_cast<void*>(close_box)), 0);
}

BOOL WINAPI on_console_event(DWORD event) {
    record_stop(event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM);
    close_message_box();
    // Handled: the program ends itself. (When the console closes, Windows ends the program as
    // soon as this returns; the programs here are built without a console of their own.)
    return TRUE;
}

// The library's window thread: Windows ending the session is the player's leaving.
int on_window_message(HWND, UINT message, WPARAM wparam, LPARAM, int*) {
    if (message == WM_ENDSESSION && wparam != 0) {
        record_stop(SIGTERM);
        close_message_box();
    }
    return 1;  // the library goes on with the message as ever (0 would end it here)
}

}  // namespace

// No signal handler of the library's to race with on Windows: nothing to hold back.
void hold_stop_signals() {}

void install_stop_signals() {
    main_thread = GetCurrentThreadId();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    win_set_msg_pre_proc(on_window_message);
}

void message_box(const char* text) {
    if (stop_signal() != 0) return;
    // Titled like the game's window, and modal to it.
    HWND window = win_get_window();
    wchar_t title[128] = L"";
    if (window != nullptr) GetWindowTextW(window, title, 128);
    MessageBoxW(window, wide_text(text).c_str(), title, MB_OK | MB_SETFOREGROUND);
}

// No display server to lose on Windows: the window goes only with the program.
void end_when_display_lost(const char*) {}

void report_failure(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    MessageBoxW(nullptr, wide_text(text).c_str(), L"Wingless", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
