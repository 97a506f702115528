#pragma once
// One connected region of non-zero pixels found by CBlobResult.

#include <opencv2/core.hpp>

class CBlob
{
public:
    CBlob() = default;
    CBlob(double area, const cv::Rect& box) : area(area), box(box) {}

    // Number of pixels of the region.
    double Area() const { return area; }
    // Smallest upright rectangle holding the region, in image pixels
    // (x, y, width, height; x + width is one past the last column).
    cv::Rect GetBoundingBox() const { return box; }

private:
    double area = 0;
    cv::Rect box;
};
