// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>

#include "play/play.h"

namespace {

// Checks box_check against a table of box pairs with the expected side and depth. One test
// compares the answers directly, twice per pair; the other moves the first box out by the reported
// depth and expects the two to be just touching. A new row in the table is therefore picked up by
// both tests.
object box(int x, int y, int w, int h) {
    object o;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    return o;
}

struct BoxCase {
    const char* name;
    object a, b;
    int side;
    int depth;  // -7 (the caller's value) when nothing is written
};

// In the first row a's bottom edge is 50 + 30 = 80 and b's top is 75, giving depth 5.
const BoxCase box_cases[] = {
    {"deep from above", box(100, 50, 20, 30), box(110, 75, 100, 20), HIT_TOP, 5},
    {"resting on top", box(0, 0, 10, 10), box(0, 10, 10, 10), HIT_TOP, 0},
    {"one-pixel gap to the right counts", box(0, 0, 10, 10), box(11, 0, 10, 10), HIT_LEFT, 0},
    {"one-pixel gap to the left does not", box(11, 0, 10, 10), box(0, 0, 10, 10), HIT_NONE, -7},
    {"top and left tie: top wins", box(0, 0, 10, 10), box(6, 5, 10, 10), HIT_TOP, 5},
    {"one-pixel gap below never counts", box(0, 0, 10, 10), box(0, 11, 10, 10), HIT_NONE, -7},
    {"left part inside", box(30, 0, 10, 40), box(0, 0, 35, 100), HIT_RIGHT, 5},
    {"corner touch, top and left both 0", box(0, 0, 10, 10), box(11, 10, 10, 10), HIT_TOP, 0},
    {"head under a ceiling", box(0, 18, 10, 10), box(0, 0, 10, 20), HIT_BOTTOM, 2},
    {"zero-size box on an edge", box(5, 10, 0, 0), box(0, 10, 10, 10), HIT_TOP, 0},
    {"far apart", box(0, 0, 10, 10), box(300, 300, 10, 10), HIT_NONE, -7},
    {"extreme coordinates stay defined", box(INT_MAX, INT_MAX, INT_MAX, INT_MAX),
     box(INT_MIN, INT_MIN, INT_MAX, INT_MAX), HIT_NONE, -7},
    {"huge overlap saturates the depth", box(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
     box(INT_MIN, INT_MIN, INT_MAX, INT_MAX), HIT_TOP, INT_MAX},
};

TEST(BoxCheck, SideAndDepthForEachCase) {
    for (const BoxCase& c : box_cases) {
        // No expected hit has a negative depth, so -7 surviving the call shows that nothing was
        // written.
        int depth = -7;
        EXPECT_EQ(box_check(c.a, c.b, depth), c.side) << c.name;
        EXPECT_EQ(depth, c.depth) << c.name;
        // Same boxes, same answer.
        int again = -7;
        EXPECT_EQ(box_check(c.a, c.b, again), c.side) << c.name;
        EXPECT_EQ(again, c.depth) << c.name;
    }
}

TEST(BoxCheck, MovingByTheDepthLeavesTheBoxesTouching) {
    for (const BoxCase& c : box_cases) {
        // A miss has no depth to move by, and subtracting INT_MAX from a coordinate of INT_MIN
        // would overflow.
        if (c.side == HIT_NONE || c.depth == INT_MAX) continue;
        object a = c.a;
        int depth = 0;
        const int side = box_check(a, c.b, depth);
        // The side names b's face, so a hit on the top moves a up, towards smaller y.
        if (side == HIT_TOP) a.y -= depth;
        if (side == HIT_BOTTOM) a.y += depth;
        if (side == HIT_LEFT) a.x -= depth;
        if (side == HIT_RIGHT) a.x += depth;
        int after = -7;
        // Touching still counts as a hit: the box under the ceiling moves from y 18 to 20, exactly
        // the ceiling's lower edge, and must report depth 0.
        EXPECT_NE(box_check(a, c.b, after), HIT_NONE) << c.name;
        EXPECT_EQ(after, 0) << c.name;
    }
}

}  // namespace
