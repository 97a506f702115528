#pragma once
// Rectangle ROI shape. A plain value: it lives inside the fixed-size ROI store
// and is copied and compared bytewise.

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <opencv2/core.hpp>

class QPainter;

class ClustomRect
{
public:
    ClustomRect() = default;

    // View pixels of the full-size view: first corner (x1, y1) = rect.topLeft(),
    // second corner (x2, y2) = rect.bottomRight(). The corners are kept as set
    // (a rubber band may run in any direction); the shape is the box they span.
    QRect rect;
    // Inclusive bounding box in image pixels (setImageRect); empty until set.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t selected = 0;

    bool Contains(const QPoint& point) const;
    // Handle 0..7 of the rectangle under the point (see ShapeHandles).
    bool PtInCtrl(QPoint point, int* handle) const;
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }
    void setImageRect();
    // Needs setImageRect first; empty matrix when the box is not valid.
    cv::Mat UpdateMask() const;
    // Moves the handle by to - from; leaves the corners ordered.
    void Resize(int handle, QPoint from, QPoint to);
    void Draw(QPainter& painter) const;
    // The box the corners span, ordered.
    QRect box() const;
    // The image box as a matrix rectangle (x, y, width, height).
    cv::Rect imageBox() const { return cv::Rect(left, top, right - left + 1, bottom - top + 1); }
};
