#pragma once
// Circle (ring) ROI shape: the disc of the outer radius without the disc of
// the inner radius. A plain value inside the fixed-size ROI store.

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <opencv2/core.hpp>

class QPainter;

class Circle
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
    // Inclusive bounding box in image pixels (setImageRect); empty until set.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t selected = 0;

    // The point lies in the outer disc (the hole counts: a ring is picked and
    // moved as a whole).
    bool Contains(const QPoint& point) const;
    // Handle 0..7 of the circle's square box under the point.
    bool PtInCtrl(QPoint point, int* handle) const;
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }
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
    // Shrinks the radii so that the square box lies inside the picture (the
    // centre stays; it must itself be inside).
    void FitRadii();
    // The square box of the circle in view pixels.
    QRect circleBox() const;
    cv::Rect imageBox() const { return cv::Rect(left, top, right - left + 1, bottom - top + 1); }
};
