#pragma once
// Small helpers shared by the imaging classes: argument checks, and the one
// guard around every OpenCV call that can assert (used by the library and by
// the engine and region code above it): no call through it throws.

#include <opencv2/core.hpp>

#include <exception>

namespace imaging {

inline bool isGray8(const cv::Mat& m)
{
    return !m.empty() && m.type() == CV_8UC1 && m.dims == 2;
}

inline bool isGray8(const cv::Mat& m, int w, int h)
{
    return isGray8(m) && m.cols == w && m.rows == h;
}

// A template area of w x h pixels with an optional mask of the same size.
inline bool fitsTemplate(int w, int h, const cv::Mat& m)
{
    return w >= 1 && h >= 1 && w <= 1 << 15 && h <= 1 << 15 && (m.empty() || isGray8(m, w, h));
}

// The pixels a template uses (255): the mask's non-zero ones, or all w x h
// when no mask is given.
inline void templateMask(int w, int h, const cv::Mat& m, cv::Mat& mask)
{
    if (m.empty())
        mask = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
    else
        cv::compare(m, 0, mask, cv::CMP_NE);
}

// Writes the log line of a failure the guard caught: "<label> failed: <what>".
void logGuardFailure(const char* label, const char* what) noexcept;

// Runs f() and returns its value. An exception (an OpenCV assertion, a failed
// allocation) is logged under `label` and ends in `fallback` instead of
// leaving the caller.
template <typename R, typename F>
R guarded(const char* label, R fallback, F&& f) noexcept
{
    try {
        return f();
    } catch (const std::exception& e) {
        logGuardFailure(label, e.what());
    } catch (...) {
        logGuardFailure(label, "unknown exception");
    }
    return fallback;
}

} // namespace imaging
