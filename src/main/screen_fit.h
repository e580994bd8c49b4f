// SPDX-License-Identifier: MIT
// Where the 640x480 picture sits on a screen of another size: full screen on a display that
// cannot switch to 640x480 shows it at the largest whole scale that fits, centred on black.
#pragma once

struct BITMAP;

struct PictureFit {
    int scale = 1;
    int left = 0, top = 0;  // the picture's top-left corner on the screen
    int w = 0, h = 0;       // the picture's own size; 0: the screen is the picture (no mapping)
};

// The largest whole scale at which a w x h picture fits a screen_w x screen_h screen, at least 1
// (a smaller screen shows it unscaled, from its top-left corner), and the picture centred.
PictureFit fit_picture(int screen_w, int screen_h, int w, int h);

// A pointer position on the screen as a place in the picture, kept inside the picture.
int picture_x(const PictureFit& fit, int screen_x);
int picture_y(const PictureFit& fit, int screen_y);

// Copies a frame of the picture's size to the screen bitmap `to` as fit places it; each pixel
// becomes a scale x scale square (no smoothing).
void show_fitted(BITMAP* frame, BITMAP* to, const PictureFit& fit);
