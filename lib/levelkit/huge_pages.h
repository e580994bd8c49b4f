// SPDX-License-Identifier: MIT
// The route search's big tables are touched all over: on huge pages they cost far fewer page
// faults and address-cache misses. Only a hint; where the system takes none, nothing changes.
#pragma once

#include <cstddef>

void huge_pages(const void* data, size_t bytes);
