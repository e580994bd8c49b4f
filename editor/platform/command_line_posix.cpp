// SPDX-License-Identifier: MIT
// The bytes as given: names on POSIX systems are bytes, and the editor keeps them so.
#include "editor/platform/command_line.h"

std::vector<std::string> program_arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }
