/*
 * Turns a dragged box into a circle or ring in view pixels, and that into image-pixel edges and an
 * 8-bit mask. Resize sets the box and lets UpdateAll derive the circle from it; UpdateRect goes
 * the other way. UpdateMask sizes and places its drawing by the edges that setImageRect stored, so
 * setImageRect has to run after each change of the circle and before the mask is built.
 */
#include "vision/imaging/circle.h"

#include "vision/imaging/imagingguard.h"
#include "vision/imaging/shapehandles.h"
#include "vision/imaging/shapemask.h"
#include "vision/imaging/viewscale.h"

#include <QPainter>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

QRect Circle::circleBox() const
{
    QRect b;
    b.setCoords(cx - outerR, cy - outerR, cx + outerR, cy + outerR);
    return b;
}

bool Circle::Contains(const QPoint& point) const
{
    // Squares are taken in 64 bits: a radius of 50000 already squares to 2.5e9, beyond a 32-bit
    // int.
    const qint64 dx = point.x() - cx, dy = point.y() - cy;
    return dx * dx + dy * dy <= qint64(outerR) * outerR;
}

bool Circle::PtInCtrl(QPoint point, int* handle) const
{
    return ShapeHandles::hitBox(circleBox(), point, handle);
}

void Circle::UpdateAll()
{
    const QRect b = ShapeHandles::ordered(box);
    cx = b.left() + (b.right() - b.left()) / 2;
    cy = b.top() + (b.bottom() - b.top()) / 2;
    // A box from 10 to 31 across and 0 to 40 down gives cx 20 and outerR min(21, 40) / 2 = 10; the
    // odd pixel is dropped.
    outerR = std::max(0, std::min(b.right() - b.left(), b.bottom() - b.top()) / 2);
    innerR = std::clamp(innerR, 0, std::max(0, outerR - 1));
}

void Circle::UpdateRect()
{
    outerR = std::max(0, outerR);
    box = circleBox();
}

void Circle::setImageRect()
{
    left = ViewScale::toImageX(double(cx) - outerR);
    right = ViewScale::toImageX(double(cx) + outerR);
    top = ViewScale::toImageY(double(cy) - outerR);
    bottom = ViewScale::toImageY(double(cy) + outerR);
}

namespace {
constexpr int kShift = 4; // fractional bits of the drawn ellipses

cv::Point fixedPoint(double x, double y)
{
    return cv::Point(int(std::lround(x * (1 << kShift))), int(std::lround(y * (1 << kShift))));
}
} // namespace

cv::Mat Circle::UpdateMask() const
{
    cv::Mat m = ShapeMask::blank(left, top, right, bottom);
    if (m.empty() || outerR < 0)
        return m;
    const bool drawn = imaging::guarded("Circle::UpdateMask", false, [&] {
        const double sx = ViewScale::sx(), sy = ViewScale::sy();
        // The centre is relative to the mask's corner and in sixteenths of a pixel: 10.25 is
        // passed as 164. Separate x and y scales can make the circle an ellipse here.
        const cv::Point c = fixedPoint(cx / sx - left, cy / sy - top);
        const cv::Point outer = fixedPoint(outerR / sx, outerR / sy);
        cv::ellipse(m, c, cv::Size(outer.x, outer.y), 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8, kShift);
        // The hole is cleared after the disc is filled; in the other order the disc would cover
        // it.
        if (innerR > 0) {
            const cv::Point inner = fixedPoint(innerR / sx, innerR / sy);
            cv::ellipse(m, c, cv::Size(inner.x, inner.y), 0, 0, 360, cv::Scalar(0), cv::FILLED, cv::LINE_8, kShift);
        }
        return true;
    });
    // A drawing that failed part way gives an empty matrix, not a half-filled mask.
    return drawn ? m : cv::Mat();
}

void Circle::Resize(int handle, QPoint from, QPoint to)
{
    if (handle < 0 || handle > 7)
        return;
    const QRect sq = circleBox();
    const QRect moved = ShapeHandles::moveEdges(sq, handle, to - from);
    const int h = ShapeHandles::horizontal(handle), v = ShapeHandles::vertical(handle);
    int side;
    if (v == 0)
        side = moved.right() - moved.left();
    else if (h == 0)
        side = moved.bottom() - moved.top();
    else
        side = std::max(moved.right() - moved.left(), moved.bottom() - moved.top());
    // A handle dragged past the opposite side would make the side negative; 0 collapses the circle
    // onto its anchor.
    side = std::max(side, 0);
    // Anchor: the side opposite the dragged one stays; an undragged axis stays centred.
    const int l = h < 0 ? sq.right() - side : h > 0 ? sq.left() : cx - side / 2;
    const int t = v < 0 ? sq.bottom() - side : v > 0 ? sq.top() : cy - side / 2;
    // For a box of 0..20 both ways and the right edge handle giving side 30, l = 0 and t = 10 - 15
    // = -5; UpdateAll then finds centre 15, 10 and radius 15.
    box.setCoords(l, t, l + side, t + side);
    UpdateAll();
}

void Circle::Draw(QPainter& painter) const
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(cx, cy), outerR, outerR);
    if (innerR > 0)
        painter.drawEllipse(QPoint(cx, cy), innerR, innerR);
    if (IsSelected()) {
        painter.setBrush(painter.pen().color());
        ShapeHandles::drawBox(painter, circleBox());
    }
    painter.restore();
}
