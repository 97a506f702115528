#pragma once
// Mask images of the ROI shapes: 8-bit, the size of the shape's inclusive
// bounding box in image pixels, 255 inside the shape and 0 outside.

#include <opencv2/core.hpp>

class ShapeMask
{
public:
    // True when the box is ordered and lies inside the frame.
    static bool validBox(int left, int top, int right, int bottom);
    // A zeroed mask of the box's size, or an empty matrix for an invalid box.
    static cv::Mat blank(int left, int top, int right, int bottom);
};
