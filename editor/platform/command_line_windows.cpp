// SPDX-License-Identifier: MIT
// Windows hands main() its arguments in the system's code page, which has no room for most
// names: they are read again from the wide command line.
#include <windows.h>

#include <shellapi.h>

#include "editor/platform/command_line.h"
#include "main/wide_text.h"

std::vector<std::string> program_arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i) out.push_back(utf8_text(wide[i]));
    LocalFree(wide);
    return out;
}
