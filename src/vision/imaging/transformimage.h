#pragma once
// Shifts an 8-bit image by `shift`, then turns it about `centre` by `angle`
// degrees (counter-clockwise as shown on screen, the convention of
// cv::getRotationMatrix2D): a source point q lands on
// R(angle) (q + shift - centre) + centre, sampled bilinearly. This undoes
// what FindShape measures. dst must be a header over the destination buffer
// with src's size and type (never reallocated) and is not cleared first:
// pixels that no source pixel reaches keep their content. Returns false,
// leaving dst untouched, on bad arguments.

#include <opencv2/core.hpp>

bool TransformImage(const cv::Mat& src, cv::Mat dst, cv::Point2d shift, cv::Point2d centre, double angle);
