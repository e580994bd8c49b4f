// SPDX-License-Identifier: MIT
// The window as the desktop sees it: its class (which the desktop entry names) and its icon.
#pragma once

// Before the library starts: it reads both when it opens the window.
void name_the_window();
