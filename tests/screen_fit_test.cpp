// SPDX-License-Identifier: MIT
// The picture on a full screen that has no 640x480 mode: the largest whole scale that fits,
// centred, each pixel a square of that size, and the pointer mapped back into the picture.
#include <allegro.h>
#include <gtest/gtest.h>

#include "main/screen_fit.h"
#include "support.h"

TEST(ScreenFit, TheLargestWholeScaleThatFitsCentred) {
    const struct {
        int sw, sh, scale, left, top;
    } cases[] = {
        {640, 480, 1, 0, 0},      {1024, 768, 1, 192, 144}, {1280, 960, 2, 0, 0},   {1920, 1080, 2, 320, 60},
        {1920, 1200, 2, 320, 120}, {2560, 1440, 3, 320, 0}, {3840, 2160, 4, 640, 120}, {800, 600, 1, 80, 60},
        {320, 200, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const PictureFit f = fit_picture(c.sw, c.sh, 640, 480);
        EXPECT_EQ(f.scale, c.scale) << c.sw << "x" << c.sh;
        EXPECT_EQ(f.left, c.left) << c.sw << "x" << c.sh;
        EXPECT_EQ(f.top, c.top) << c.sw << "x" << c.sh;
    }
}

TEST(ScreenFit, ThePointerIsMappedBackIntoThePictureAndKeptInside) {
    const PictureFit f = fit_picture(1920, 1080, 640, 480);  // scale 2 at (320, 60)
    const struct {
        int sx, sy, px, py;
    } cases[] = {
        {320, 60, 0, 0},   {321, 61, 0, 0},     {322, 62, 1, 1},     {1599, 1019, 639, 479}, {0, 0, 0, 0},
        {319, 59, 0, 0},   {1919, 1079, 639, 479}, {520, 460, 100, 200}, {760, 540, 220, 240},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_x(f, c.sx), c.px) << c.sx;
        EXPECT_EQ(picture_y(f, c.sy), c.py) << c.sy;
    }
    // Until a mode is set the pointer is the library's own.
    const PictureFit none;
    EXPECT_EQ(picture_x(none, 700), 700);
    EXPECT_EQ(picture_y(none, -3), -3);
}

TEST(ScreenFit, EachPixelBecomesASquareOnBlack) {
    headless_library();
    BITMAP* frame = create_bitmap(640, 480);
    BITMAP* screen_like = create_bitmap(1920, 1080);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(screen_like, nullptr);
    clear_to_color(screen_like, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) putpixel(frame, x, y, makecol(x % 256, y % 256, (x * 7 + y * 3) % 256));
    const PictureFit f = fit_picture(1920, 1080, 640, 480);
    show_fitted(frame, screen_like, f);
    int wrong = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const bool inside = x >= 320 && x < 1600 && y >= 60 && y < 1020;
            const int want = inside ? getpixel(frame, (x - 320) / 2, (y - 60) / 2) : 0;
            if (getpixel(screen_like, x, y) != want) wrong++;
        }
    EXPECT_EQ(wrong, 0);
    destroy_bitmap(screen_like);
    destroy_bitmap(frame);
}
