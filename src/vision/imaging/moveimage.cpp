/*
 * Copies the part of a gray image that stays inside after a whole-pixel shift, row by row, into
 * the caller's buffer, cloning the source first if the two share memory.
 */
#include "vision/imaging/moveimage.h"

#include "vision/imaging/imagingguard.h"

#include <cmath>
#include <cstring>

bool MoveImage(const cv::Mat& src, cv::Mat dst, double dx, double dy)
{
    if (!imaging::isGray8(src) || !imaging::isGray8(dst, src.cols, src.rows))
        return false;
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    return imaging::guarded("MoveImage", false, [&] {
        const long long sx = std::llround(dx), sy = std::llround(dy);
        if (std::llabs(sx) >= src.cols || std::llabs(sy) >= src.rows)
            return true; // nothing of the source lands inside
        const int ix = int(sx), iy = int(sy);
        const int w = src.cols - std::abs(ix);
        cv::Mat from = src;
        // memcpy must not get overlapping ranges. Views into one image are cloned even when their
        // pixels lie apart, since datastart and dataend span the whole buffer.
        if (src.data == dst.data || (src.datastart < dst.dataend && dst.datastart < src.dataend))
            from = src.clone(); // overlapping buffers
        // Walk rows in an order that never reads a row already written.
        for (int r = 0; r < src.rows - std::abs(iy); ++r) {
            const int dr = iy >= 0 ? src.rows - 1 - r : r;
            const int sr = dr - iy;
            // With 10 columns, ix = 3 copies source columns 0..6 to 3..9, and ix = -3 copies 3..9
            // to 0..6.
            std::memcpy(dst.ptr<uchar>(dr) + std::max(ix, 0), from.ptr<uchar>(sr) + std::max(-ix, 0), size_t(w));
        }
        return true;
    });
}
