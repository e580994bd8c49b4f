// SPDX-License-Identifier: MIT
// The time of day as the player reads it.
#pragma once

#include <string>

// A time (seconds since 1970) in the player's time zone, as "2026-12-18 10:19:58"; "?" when
// it cannot be told.
std::string local_time_text(long long when);
