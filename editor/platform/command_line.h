// SPDX-License-Identifier: MIT
// The program's arguments as UTF-8 text, whatever the system hands over.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::string> program_arguments(int argc, char** argv);
