#pragma once
// Rectangle arithmetic shared by the alignment and the inspection.

#include <opencv2/core.hpp>

#include <vector>

namespace imaging {

// Appends to `out` the parts of `r` outside `cut`: `r` itself when they do
// not overlap, else up to four rectangles (the bands above and below the
// overlap, then the pieces left and right of it).
void subtractRect(const cv::Rect& r, const cv::Rect& cut, std::vector<cv::Rect>& out);

} // namespace imaging
