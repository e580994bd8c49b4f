#include <gtest/gtest.h>

#include "support.h"

TEST(Placeholder, Builds) { SUCCEED(); }
