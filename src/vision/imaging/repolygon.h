#pragma once
// Polygon ROI shape with room for kMaxPoints points. A plain value inside the
// fixed-size ROI store; the points past the count stay zero when built here.

#include <QPoint>
#include <cstdint>
#include <opencv2/core.hpp>

class QPainter;

class RePolygon
{
public:
    static constexpr int kMaxPoints = 8096;

    RePolygon() = default;
    // The first n points (n cut into 0 .. kMaxPoints; a null array gives none).
    RePolygon(int n, const QPoint* pts);

    int32_t count = 0;
    // Inclusive bounding box in image pixels (setImageRect); empty until set.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t selected = 0;
    QPoint points[kMaxPoints]; // view pixels

    // Inside or on the outline (even-odd rule).
    bool Contains(const QPoint& point) const;
    // The point under the press; handle = its index.
    bool PtInCtrl(QPoint point, int* handle) const;
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }
    void setImageRect();
    // Empty matrix without points or with a count out of range.
    cv::Mat UpdateMask() const;
    // Moves point `handle` by to - from, held inside the picture of the given
    // display scales.
    void Resize(int handle, QPoint from, QPoint to, double scaleX, double scaleY);
    void Draw(QPainter& painter) const;
    cv::Rect imageBox() const { return cv::Rect(left, top, right - left + 1, bottom - top + 1); }

private:
    bool countValid() const { return count >= 1 && count <= kMaxPoints; }
};
