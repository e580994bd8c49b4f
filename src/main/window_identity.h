// SPDX-License-Identifier: MIT
// The window as the desktop sees it: its class (which the desktop entry names) and its icon.
#pragma once

// Before the library starts: it reads both when it opens the window. `name` and `group` are the
// two parts of WM_CLASS; the desktop entry's StartupWMClass names the group.
void name_the_window(const char* name, const char* group);
