/*
 * Correlates image and template by multiplying their spectra, which must both be padded to the
 * same size.
 */
#include "vision/imaging/findshapelevel.h"

namespace imaging::shape {

cv::Mat spectrum(const cv::Mat& img, cv::Size n)
{
    cv::Mat pad(n, CV_32F, cv::Scalar(0));
    img.copyTo(pad(cv::Rect(0, 0, img.cols, img.rows)));
    cv::dft(pad, pad, 0, img.rows);
    return pad;
}

// Valid cross-correlation (as cv::matchTemplate with TM_CCORR) from spectra.
cv::Mat correlate(const cv::Mat& imageSpectrum, const cv::Mat& templSpectrum, cv::Size valid)
{
    cv::Mat prod;
    // The final true conjugates the template's spectrum; without it this would be convolution.
    cv::mulSpectrums(imageSpectrum, templSpectrum, prod, 0, true);
    // Only the first valid.height rows are inverted fully, so nothing below them may be read.
    cv::dft(prod, prod, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE, valid.height);
    return prod(cv::Rect(0, 0, valid.width, valid.height));
}

} // namespace imaging::shape
