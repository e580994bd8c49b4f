// SPDX-License-Identifier: MIT
#include "editor/platform/clock.h"

#include <ctime>

std::string local_time_text(long long when) {
    const time_t t = static_cast<time_t>(when);
    struct tm local;
    // The "?" is what comes back when localtime_r fails, as for a year too large to hold.
    char text[32] = "?";
    if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
