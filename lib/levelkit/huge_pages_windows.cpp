// SPDX-License-Identifier: MIT
// Windows gives large pages only to programs granted the right to lock memory: none here.
#include "levelkit/huge_pages.h"

void huge_pages(const void*, size_t) {}
