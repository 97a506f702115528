#pragma once
// What every stage of the positioning search reads: one level of the
// model's pyramid (the template, its mask, the refinement's samples and the
// dense score's light model), the pose that passes from stage to stage, and
// the few helpers and limits they share.
//
// The stages, in order (FindShape runs them):
//   findshapeanalysis  template -> pyramid, search and scoring levels, periods
//   findshapecoarse    window -> score maps of every rotation -> peaks ->
//                      the places kept, refined down to full resolution
//   findshaperefine    one pose at one level -> the aligned pose
//   findshapescore     refined poses -> the scored winner and its rival

#include <opencv2/core.hpp>

#include <algorithm>
#include <vector>

namespace imaging::shape {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPlaceSep = 3;        // pixels of the coarse level between two places
constexpr int kSlopeSpan = 16;      // template pixels across (both ways) for the light's slope
constexpr double kDistinct = 3.0;   // pixels between two places (full resolution)
constexpr double kSmooth = 1.0;     // smoothing (pixels) that compares places fitting alike
constexpr double kMinOverlap = 0.6; // share of the model inside the window

// Rotation by a (radians), counter-clockwise on screen (y axis downwards):
// (x, y) -> (cos a * x + sin a * y, -sin a * x + cos a * y), the convention
// of cv::getRotationMatrix2D.
struct Pose {
    double mx = 0, my = 0; // template centre in window pixels of the level
    double phi = 0;        // rotation of the part, radians
    double score = -1;
};

struct Sample {
    float dx, dy; // offset from the template centre
    float t;      // template value
    float gx, gy; // template gradient
};

// What the refinement of one level needs of its samples, fixed by the
// model: the samples field by field, the Jacobian of the inverse
// compositional alignment (the template gradient and its rotation term, in
// the template's frame), and the sums over all samples that hold whenever
// every sample lands inside the window.
struct Refinement {
    std::vector<float> dx, dy, t, jx, jy, jr;
    float reachX = 0, reachY = 0;   // largest |dx|, |dy| of the samples
    double st = 0, stt = 0;         // sum of t, of t^2
    double sj[3] = {}, sjt[3] = {}; // sum of j, of j t
    double h[3][3] = {};            // sum of j j^T
    // For a light slope across the part: sums of dx, dy, their squares and
    // product, of t dx, t dy, and of j dx, j dy.
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, stx = 0, sty = 0;
    double sjx[3] = {}, sjy[3] = {};
    // The inverse of the scatter of the samples' offsets about their mean
    // (the slope's normal matrix); slopeOk false where they span no slope.
    cv::Matx22d slopeInverse;
    bool slopeOk = false;
};

// The dense score's light model over the level's whole mask, for poses that
// keep the model inside the window: the column and row offsets (zero
// outside the mask), the inverse of the normal matrix of offset and slopes,
// and the template less its own fit (with its sum of squares).
struct Flat {
    cv::Mat maskF, ux, uy, t;
    cv::Matx33d inverse;
    double tt = 0;
    bool whole = false; // the mask holds every pixel
    bool valid = false;
};

// One level of the model's pyramid (template coordinates of the level).
struct Level {
    cv::Mat t8;   // template
    cv::Mat mask; // 255 where the model holds
    double cx = 0, cy = 0;
    Flat flat;
    std::vector<Sample> samples;
    Refinement ic; // from the samples (prepareRefinement)
};

// Parabola vertex offset of three equally spaced values, in -0.5..0.5.
inline double vertex(double a, double b, double c)
{
    const double den = a - 2 * b + c;
    if (den >= 0)
        return 0;
    return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

// Whether the light's slope across the part is taken out at a level (in the
// coarse search and the refinement): on a template of a few pixels the slope
// would take up the part's own shading, and a light's slope over so few
// pixels is small anyway.
inline bool slopeFits(const Level& lv)
{
    return std::min(lv.t8.cols, lv.t8.rows) >= kSlopeSpan;
}

// The spectrum of img, zero-padded to n.
cv::Mat spectrum(const cv::Mat& img, cv::Size n);

// Valid cross-correlation (as cv::matchTemplate with TM_CCORR) from spectra.
cv::Mat correlate(const cv::Mat& imageSpectrum, const cv::Mat& templSpectrum, cv::Size valid);

} // namespace imaging::shape
