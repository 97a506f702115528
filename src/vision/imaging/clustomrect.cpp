/*
 * Keeps a rectangle as two corners in any order and does its hit tests, scaling and drawing on the
 * ordered box they span. setImageRect stores that box as image-pixel edges and UpdateMask sizes
 * its mask from them, so a changed rect needs setImageRect again before its mask.
 */
#include "vision/imaging/clustomrect.h"

#include "vision/imaging/shapehandles.h"
#include "vision/imaging/shapemask.h"
#include "vision/imaging/viewscale.h"

#include <QPainter>

QRect ClustomRect::box() const
{
    return ShapeHandles::ordered(rect);
}

bool ClustomRect::Contains(const QPoint& point) const
{
    const QRect b = box();
    return point.x() >= b.left() && point.x() <= b.right() && point.y() >= b.top() && point.y() <= b.bottom();
}

bool ClustomRect::PtInCtrl(QPoint point, int* handle) const
{
    return ShapeHandles::hitBox(box(), point, handle);
}

void ClustomRect::setImageRect()
{
    const QRect b = box();
    left = ViewScale::toImageX(b.left());
    right = ViewScale::toImageX(b.right());
    top = ViewScale::toImageY(b.top());
    bottom = ViewScale::toImageY(b.bottom());
}

cv::Mat ClustomRect::UpdateMask() const
{
    cv::Mat m = ShapeMask::blank(left, top, right, bottom);
    if (!m.empty())
        m.setTo(255);
    return m;
}

void ClustomRect::Resize(int handle, QPoint from, QPoint to)
{
    if (handle < 0 || handle > 7)
        return;
    rect = ShapeHandles::moveEdges(box(), handle, to - from);
}

void ClustomRect::Draw(QPainter& painter) const
{
    const QRect b = box();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // QRect's width counts both end pixels, while drawRect's outline ends one pixel further than
    // the width: corners 10 and 20 give width 11, passed as 10 so the line falls on 20.
    painter.drawRect(QRect(b.topLeft(), QSize(b.width() - 1, b.height() - 1)));
    if (IsSelected()) {
        painter.setBrush(painter.pen().color());
        ShapeHandles::drawBox(painter, b);
    }
    painter.restore();
}
