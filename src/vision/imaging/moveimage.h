#pragma once
// Shifts an 8-bit image: dst(p) = src(p - (dx, dy)). The shift is rounded to
// whole pixels, so the pixels themselves are copied unchanged. dst must be a
// header over the destination buffer with src's size and type (it is never
// reallocated) and is not cleared first: pixels that no source pixel reaches
// keep their content. Returns false, leaving dst untouched, on bad arguments.

#include <opencv2/core.hpp>

bool MoveImage(const cv::Mat& src, cv::Mat dst, double dx, double dy);
