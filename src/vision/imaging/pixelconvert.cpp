/*
 * Wraps the caller's raw buffers in Mat headers and lets OpenCV convert from one to the other, so
 * neither buffer is owned here. Each conversion checks pointers and size first, then runs inside
 * the guard, which turns an exception into false. The 32-bit side is called BGRA because that is
 * its byte order in memory.
 */
#include "vision/imaging/pixelconvert.h"

#include "vision/imaging/imagingguard.h"

#include <QtGlobal>
#include <opencv2/imgproc.hpp>

#include <climits>

#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
#error "the 32-bit pixel layout below assumes a little-endian machine"
#endif

namespace {
// Sizes that fit one frame buffer of 4 bytes per pixel.
bool sizeOk(const void* a, const void* b, int w, int h)
{
    // Widened to 64 bits before multiplying, so the product cannot wrap; the byte count 4 * w * h
    // then still fits an int.
    return a && b && w > 0 && h > 0 && qint64(w) * h <= INT_MAX / 4;
}

// The conversion through the imaging guard: false when OpenCV refused it.
template <typename F>
bool converted(const char* label, F&& f)
{
    return imaging::guarded(label, false, [&] {
        f();
        return true;
    });
}
} // namespace

bool Gray2RGBA(const unsigned char* gray, void* rgba, int w, int h)
{
    if (!sizeOk(gray, rgba, w, h))
        return false;
    return converted("Gray2RGBA", [&] {
        const cv::Mat src(h, w, CV_8UC1, const_cast<unsigned char*>(gray));
        cv::Mat dst(h, w, CV_8UC4, rgba);
        // dst already has the size and type of the result, so cvtColor writes into the caller's
        // buffer instead of allocating another.
        cv::cvtColor(src, dst, cv::COLOR_GRAY2BGRA);
    });
}

bool RGBA2Gray(unsigned char* gray, const void* rgba, int w, int h)
{
    if (!sizeOk(gray, rgba, w, h))
        return false;
    return converted("RGBA2Gray", [&] {
        const cv::Mat src(h, w, CV_8UC4, const_cast<void*>(rgba));
        cv::Mat dst(h, w, CV_8UC1, gray);
        cv::cvtColor(src, dst, cv::COLOR_BGRA2GRAY);
    });
}

bool RGBA2Hue(unsigned char* hue, const void* rgba, int w, int h)
{
    if (!sizeOk(hue, rgba, w, h))
        return false;
    return converted("RGBA2Hue", [&] {
        const cv::Mat src(h, w, CV_8UC4, const_cast<void*>(rgba));
        cv::Mat bgr, hsv;
        cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
        // The FULL variant spreads hue over 0..255; the plain 8-bit one stops at 179.
        cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
        cv::Mat dst(h, w, CV_8UC1, hue);
        cv::extractChannel(hsv, dst, 0);
    });
}

bool RGB2RGBA(void* rgba, const unsigned char* rgb, int w, int h)
{
    if (!sizeOk(rgba, rgb, w, h))
        return false;
    return converted("RGB2RGBA", [&] {
        const cv::Mat src(h, w, CV_8UC3, const_cast<unsigned char*>(rgb));
        cv::Mat dst(h, w, CV_8UC4, rgba);
        cv::cvtColor(src, dst, cv::COLOR_RGB2BGRA);
    });
}
