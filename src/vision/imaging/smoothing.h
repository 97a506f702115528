#pragma once
// The light smoothing of the comparisons: a 3 x 3 binomial filter
// ([1 2 1] x [1 2 1] / 16, rounded, edges replicated) on 8-bit images, row by
// row so that callers can fuse it with their own per-row work.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace imaging {

class RowSmoother
{
public:
    // src: 8-bit one-channel, at least one pixel.
    explicit RowSmoother(const cv::Mat& src);
    // Smoothed row y (valid until the next call).
    const uchar* row(int y);
    // Smoothed row y mapped by (v - offset16 / 16) * scale / 8192, rounded
    // and saturated (scale 8192 / gain, up to 16384; |offset16| below 4096).
    const uchar* row(int y, int offset16, int scale);

private:
    // The vertical [1 2 1] sums of row y into `vertical`.
    void verticalSums(int y);

    const cv::Mat& src;
    std::vector<uint16_t> vertical; // width + 2, edge columns replicated
    std::vector<uchar> out;
};

// Whole-image form of RowSmoother.
void smooth3x3(const cv::Mat& src, cv::Mat& dst);

} // namespace imaging
