/*
 * Forces view-pixel coordinates into the picture whose size ViewScale reports, either one value at
 * a time or as a whole box. Both entry points change the caller's value in place and treat x and y
 * independently.
 */
#include "vision/imaging/checkinrange.h"

#include "vision/imaging/viewscale.h"

#include <QRect>

#include <algorithm>

namespace {
int clampTo(int v, int size)
{
    // std::clamp needs its lower bound not above its upper one, so size 0, with an upper bound of
    // -1, must not reach it.
    if (size <= 0)
        return 0;
    return std::clamp(v, 0, size - 1);
}

// Shifts the pair a, b (either order) so that both lie in 0 .. size - 1.
void shiftInside(int& a, int& b, int size)
{
    if (size <= 0) {
        a = b = 0;
        return;
    }
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    if (hi - lo > size - 1) { // larger than the picture: cut
        a = clampTo(a, size);
        b = clampTo(b, size);
        return;
    }
    // With size 100, the pair -5, 20 becomes 0, 25 and 90, 110 becomes 79, 99: one shift for both
    // ends keeps their distance.
    int shift = 0;
    if (lo < 0)
        shift = -lo;
    else if (hi > size - 1)
        shift = size - 1 - hi;
    a += shift;
    b += shift;
}
} // namespace

void CheckInRange(int* value, int isX)
{
    if (!value)
        return;
    *value = clampTo(*value, isX ? ViewScale::pictureWidth() : ViewScale::pictureHeight());
}

void CheckInRange(QRect* shape, bool move)
{
    if (!shape)
        return;
    const int w = ViewScale::pictureWidth();
    const int h = ViewScale::pictureHeight();
    int x1 = shape->left(), y1 = shape->top(), x2 = shape->right(), y2 = shape->bottom();
    if (move) {
        shiftInside(x1, x2, w);
        shiftInside(y1, y2, h);
    } else {
        x1 = clampTo(x1, w);
        x2 = clampTo(x2, w);
        y1 = clampTo(y1, h);
        y2 = clampTo(y2, h);
    }
    shape->setCoords(x1, y1, x2, y2);
}
