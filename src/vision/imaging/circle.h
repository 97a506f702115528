#pragma once
// Circle (ring) ROI shape: the disc of the outer radius without the disc of
// the inner radius. A plain value inside the fixed-size ROI store.

#include "vision/imaging/shapebox.h"

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <opencv2/core.hpp>

class QPainter;

class Circle : public ShapeBox
{
public:
    Circle() = default;

    // View pixels. The box is what the user drags (first corner box.topLeft(),
    // second box.bottomRight(), kept as set); UpdateAll derives the circle from
    // it, UpdateRect the square box from the circle.
    QRect box;
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t outerR = 0; // first radius
    int32_t innerR = 0; // second radius, 0 for a full disc

    // The point lies in the outer disc (the hole counts: a ring is picked and
    // moved as a whole).
    bool Contains(const QPoint& point) const;
    // Handle 0..7 of the circle's square box under the point.
    bool PtInCtrl(QPoint point, int* handle) const;
    void setImageRect();
    cv::Mat UpdateMask() const;
    // Drags a handle of the square box: an edge handle sets the diameter, a
    // corner the larger of both; the opposite side stays. Then UpdateAll.
    void Resize(int handle, QPoint from, QPoint to);
    void Draw(QPainter& painter) const;

    // Centre and outer radius from the box: the largest circle inside it; the
    // inner radius is held below the outer one.
    void UpdateAll();
    // The square box around the centre with the outer radius.
    void UpdateRect();
    // The square box of the circle in view pixels.
    QRect circleBox() const;
};
