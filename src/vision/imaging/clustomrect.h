#pragma once
// Rectangle ROI shape. A plain value: it lives inside the fixed-size ROI store
// and is copied and compared bytewise.

#include "vision/imaging/shapebox.h"

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <opencv2/core.hpp>

class QPainter;

class ClustomRect : public ShapeBox
{
public:
    ClustomRect() = default;

    // View pixels of the full-size view: first corner (x1, y1) = rect.topLeft(),
    // second corner (x2, y2) = rect.bottomRight(). The corners are kept as set
    // (a rubber band may run in any direction); the shape is the box they span.
    QRect rect;

    bool Contains(const QPoint& point) const;
    // Handle 0..7 of the rectangle under the point (see ShapeHandles).
    bool PtInCtrl(QPoint point, int* handle) const;
    void setImageRect();
    // Needs setImageRect first; empty matrix when the box is not valid.
    cv::Mat UpdateMask() const;
    // Moves the handle by to - from; leaves the corners ordered.
    void Resize(int handle, QPoint from, QPoint to);
    void Draw(QPainter& painter) const;
    // The box the corners span, ordered.
    QRect box() const;
};
