#pragma once
// What every ROI shape keeps beside its view-pixel geometry: its inclusive
// bounding box in image pixels (set by the shape's setImageRect; empty until
// then) and its selected flag. Plain int32 fields, so that shapes stay
// trivially copyable and free of padding.

#include <cstdint>
#include <opencv2/core/types.hpp>

class ShapeBox
{
public:
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
    int32_t selected = 0;

    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }
    // The image box as a matrix rectangle (x, y, width, height).
    cv::Rect imageBox() const { return cv::Rect(left, top, right - left + 1, bottom - top + 1); }
};
