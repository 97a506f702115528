#pragma once
// Small helpers shared by the imaging classes: argument checks and the guard
// that keeps OpenCV errors inside the library (no call of it throws).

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

// Runs f(); an exception ends in `fallback` instead of leaving the library.
template <typename R, typename F>
R guarded(R fallback, F&& f) noexcept
{
    try {
        return f();
    } catch (const std::exception&) {
        return fallback;
    } catch (...) {
        return fallback;
    }
}

} // namespace imaging
