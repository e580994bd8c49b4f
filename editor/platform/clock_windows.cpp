// SPDX-License-Identifier: MIT
#include <ctime>

#include "editor/platform/clock.h"

std::string local_time_text(long long when) {
    const __time64_t t = static_cast<__time64_t>(when);
    struct tm local;
    char text[32] = "?";
    // The result comes first here, the reverse of localtime_r's order, and zero is the success
    // value.
    if (_localtime64_s(&local, &t) == 0) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
