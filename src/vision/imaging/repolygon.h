#pragma once
// Polygon ROI shape with room for kMaxPoints points. A plain value inside the
// fixed-size ROI store; the points past the count stay zero when built here.

#include "vision/imaging/shapebox.h"

#include <QPoint>
#include <cstdint>
#include <opencv2/core.hpp>

class QPainter;

class RePolygon : public ShapeBox
{
public:
    static constexpr int kMaxPoints = 8096;

    RePolygon() = default;
    // The first n points (n cut into 0 .. kMaxPoints; a null array gives none).
    RePolygon(int n, const QPoint* pts);

    int32_t count = 0;
    QPoint points[kMaxPoints]; // view pixels

    // Inside or on the outline (even-odd rule).
    bool Contains(const QPoint& point) const;
    // The point under the press; handle = its index.
    bool PtInCtrl(QPoint point, int* handle) const;
    void setImageRect();
    // Empty matrix without points or with a count out of range.
    cv::Mat UpdateMask() const;
    // Moves point `handle` by to - from, held inside the picture of the given
    // display scales.
    void Resize(int handle, QPoint from, QPoint to, double scaleX, double scaleY);
    void Draw(QPainter& painter) const;

private:
    bool countValid() const { return count >= 1 && count <= kMaxPoints; }
};
