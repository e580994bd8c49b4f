// SPDX-License-Identifier: MIT
#include "main/screen_fit.h"

#include <allegro.h>

#include <algorithm>

PictureFit fit_picture(int screen_w, int screen_h, int w, int h) {
    PictureFit fit;
    fit.w = w;
    fit.h = h;
    if (w <= 0 || h <= 0) return fit;
    fit.scale = std::max(1, std::min(screen_w / w, screen_h / h));
    fit.left = std::max(0, (screen_w - w * fit.scale) / 2);
    fit.top = std::max(0, (screen_h - h * fit.scale) / 2);
    return fit;
}

namespace {

int to_picture(int at, int offset, int scale, int size) {
    if (size <= 0) return at;
    // Floor division: a point left of the picture is outside it, never on its first column.
    const long long d = static_cast<long long>(at) - offset;
    const long long p = d >= 0 ? d / scale : -((-d + scale - 1) / scale);
    return static_cast<int>(std::clamp<long long>(p, 0, size - 1));
}

}  // namespace

int picture_x(const PictureFit& fit, int screen_x) { return to_picture(screen_x, fit.left, fit.scale, fit.w); }
int picture_y(const PictureFit& fit, int screen_y) { return to_picture(screen_y, fit.top, fit.scale, fit.h); }

void show_fitted(BITMAP* frame, BITMAP* to, const PictureFit& fit) {
    if (fit.scale <= 1) {
        blit(frame, to, 0, 0, fit.left, fit.top, frame->w, frame->h);
        return;
    }
    // At a whole factor the library's stretch repeats each pixel exactly (nearest neighbour).
    stretch_blit(frame, to, 0, 0, frame->w, frame->h, fit.left, fit.top, frame->w * fit.scale, frame->h * fit.scale);
}
