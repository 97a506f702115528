#include "vision/imaging/graymatch.h"

#include "vision/imaging/imagingguard.h"
#include "vision/imaging/smoothing.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Share (percent) of the step to a neighbour pixel that the band allows: a
// frame aligned to the nearest pixel is off by up to half a pixel on each
// axis, plus the positioning error.
constexpr int kShiftShare = 75;

} // namespace

void GrayMatch::Clear()
{
    width = height = margin = templates = 0;
    trained = false;
    mask.release();
    lowest.release();
    highest.release();
    lowLimit.release();
    highLimit.release();
}

bool GrayMatch::Create(int w, int h, const cv::Mat& m, int extra)
{
    if (!imaging::fitsTemplate(w, h, m))
        return false;
    return imaging::guarded(false, [&] {
        Clear();
        width = w;
        height = h;
        margin = std::clamp(extra, 0, 8);
        imaging::templateMask(w, h, m, mask);
        return true;
    });
}

bool GrayMatch::AddTemp(const cv::Mat& region)
{
    if (width == 0 || !imaging::isGray8(region, width, height))
        return false;
    return imaging::guarded(false, [&] {
        cv::Mat s;
        imaging::smooth3x3(region, s);
        if (templates == 0) {
            lowest = s.clone();
            highest = s;
        } else {
            cv::min(lowest, s, lowest);
            cv::max(highest, s, highest);
        }
        ++templates;
        trained = false; // a new template needs a new Train
        return true;
    });
}

bool GrayMatch::Train(int sensitivity, int multiplier, int percent, int cap)
{
    if (width == 0 || templates == 0)
        return false;
    return imaging::guarded(false, [&] {
        const int base = std::clamp(sensitivity, 0, 255) * std::clamp(percent, 0, 1000) / 100;
        const int mult = std::clamp(multiplier, 0, 16);
        const int top = std::clamp(cap, 0, 255);

        const int r = 1 + margin;
        const cv::Mat k = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(2 * r + 1, 2 * r + 1));
        cv::Mat lo, hi;
        cv::erode(lowest, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(highest, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);

        lowLimit.create(height, width, CV_8UC1);
        highLimit.create(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y) {
            const uchar* a = lowest.ptr<uchar>(y);
            const uchar* b = highest.ptr<uchar>(y);
            const uchar* l = lo.ptr<uchar>(y);
            const uchar* h = hi.ptr<uchar>(y);
            const uchar* m = mask.ptr<uchar>(y);
            uchar* ol = lowLimit.ptr<uchar>(y);
            uchar* oh = highLimit.ptr<uchar>(y);
            for (int x = 0; x < width; ++x) {
                if (!m[x]) {
                    ol[x] = 0;
                    oh[x] = 255;
                    continue;
                }
                const int tol = std::min(top, base + mult * (b[x] - a[x]) / 2);
                // Misalignment room: kShiftShare of the step to the darkest /
                // brightest neighbour.
                const int down = a[x] - ((a[x] - l[x]) * kShiftShare + 50) / 100;
                const int up = b[x] + ((h[x] - b[x]) * kShiftShare + 50) / 100;
                ol[x] = cv::saturate_cast<uchar>(down - tol);
                oh[x] = cv::saturate_cast<uchar>(up + tol);
            }
        }
        trained = true;
        return true;
    });
}

bool GrayMatch::Match(const cv::Mat& region, cv::Mat& out) const
{
    if (!trained || !imaging::isGray8(region, width, height)) {
        if (imaging::isGray8(out))
            out.setTo(0); // nothing found rather than whatever the buffer held
        return false;
    }
    return imaging::guarded(false, [&] {
        out.create(height, width, CV_8UC1);
        imaging::RowSmoother smoother(region);
        for (int y = 0; y < height; ++y) {
            const uchar* v = smoother.row(y);
            const uchar* l = lowLimit.ptr<uchar>(y);
            const uchar* h = highLimit.ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            int x = 0;
#if CV_SIMD
            for (; x + cv::v_uint8::nlanes <= width; x += cv::v_uint8::nlanes) {
                const cv::v_uint8 pv = cv::vx_load(v + x);
                const cv::v_uint8 bad = (pv < cv::vx_load(l + x)) | (pv > cv::vx_load(h + x));
                cv::v_store(o + x, bad);
            }
#endif
            for (; x < width; ++x)
                o[x] = (v[x] < l[x] || v[x] > h[x]) ? 255 : 0;
        }
        return true;
    });
}
