// SPDX-License-Identifier: MIT
#include "main/wide_text.h"

#include <windows.h>

// Converts between UTF-8 and UTF-16 with two calls each way: the first measures, the second fills
// a string of that size.
std::wstring wide_text(const std::string& text) {
    // The system takes the length as an int, so longer text is refused before the cast could cut
    // it.
    if (text.empty() || text.size() > 0x7fffffff) return L"";
    // With an explicit length no terminator is counted, so n is exactly the string's size.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return L"";
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string utf8_text(const std::wstring& text) {
    if (text.empty() || text.size() > 0x7fffffff) return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}
