// SPDX-License-Identifier: MIT
#include <sys/mman.h>

#include <cstdint>

#include "levelkit/huge_pages.h"

// Asks the kernel for huge pages on just the 2 MB-aligned stretches lying wholly inside the block.
void huge_pages(const void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = 2u << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    // A block within one stretch rounds to from above to, and the unsigned length would wrap.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
