// SPDX-License-Identifier: MIT
// Windows' own text is UTF-16; ours is UTF-8. Used by the Windows side of each platform concern.
#pragma once

#include <string>

// The UTF-16 of UTF-8 text: empty when the text is empty or not UTF-8 (no name is then opened).
std::wstring wide_text(const std::string& text);
// The UTF-8 of UTF-16 text (an unpaired half becomes U+FFFD).
std::string utf8_text(const std::wstring& text);
