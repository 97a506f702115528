#include "vision/imaging/findshape.h"

#include "vision/imaging/imagingguard.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxLevels = 6;
constexpr int kCoarseMinSide = 16;     // shortest template side at the top level
constexpr int kCoarseMinArea = 1000;   // template pixels at the top level
constexpr int kSamplesFull = 2000;     // gradient samples of the refinement at full resolution
constexpr int kSamplesCoarse = 1000;   // ... and at the coarser levels
constexpr int kVerifyMaxArea = 40000;  // template pixels of the scoring level ...
constexpr int kVerifyMinArea = 400;    // ... and at least, when above full resolution
constexpr int kCandidates = 4;         // coarse poses carried into refinement
constexpr int kPlaces = 8;             // ... and at most this many places in all
constexpr double kPlaceMargin = 0.06;  // other places within this of the best coarse score ...
constexpr int kPlaceSep = 3;           // ... and this far (coarse pixels) from the chosen ones
constexpr int kKeep = 2;               // poses carried down a level, one place ...
constexpr int kKeepPlaces = 8;         // ... or several
constexpr double kPlacesSpread = 0.15; // ... of scores this close to the best
constexpr double kPeriodScore = 0.7;   // self-match of the template that counts as a repeat
constexpr int kPeriods = 8;            // periods tried around the best pose
constexpr int kLatticeKeep = 4;        // lattice places refined to full resolution
constexpr int kLatticeNodes = 400;     // ... of at most this many tried
constexpr int kLatticeSeeds = 3;       // ... on the lattices through this many places
constexpr int kLatticeSteps = 3;       // ... each first taken this many steps at half resolution
constexpr int kSlopeSpan = 16;         // template pixels across (both ways) for the light's slope
constexpr double kDistinct = 3.0;      // pixels between two places (full resolution)
constexpr double kRivalSpread = 0.02;  // another place scoring within this of the best ...
constexpr double kSmooth = 1.0;        // ... is compared smoothed by this (pixels of the scoring level)
constexpr double kAmbiguous = 0.005;   // ... and not told apart when within this
constexpr double kContest = 0.03;      // places this close to the best are scored again at full resolution
constexpr double kCoverMargin = 0.1;   // ... where one showing this much less of the model drops out
constexpr double kMinOverlap = 0.6;    // share of the model inside the window
constexpr int kDeepMinSide = 10;       // the deeper search level for large windows ...
constexpr int kDeepMinArea = 600;
constexpr double kDeepPositions = 96.0 * 96.0; // ... used beyond this many positions
// A smooth surface of strong shading correlates almost alike everywhere at
// the search level, and a light slope moves its best place: it is searched
// on what is left once a blur of this many pixels (of the level) is taken
// out of template and window.
constexpr double kSmoothHighPass = 2.0;
// The refinement stops once a step moves the pose by less than this (pixels
// of the level): at full resolution, and at the coarser levels, whose poses
// the next level refines further.
constexpr double kSettleFull = 0.02;
constexpr double kSettleCoarse = 0.05;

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

struct Level {
    cv::Mat t8;   // template
    cv::Mat mask; // 255 where the model holds
    double cx = 0, cy = 0;
    Flat flat;
    std::vector<Sample> samples;
    Refinement ic; // from the samples (prepareRefinement)
};

struct Rotation {
    double phi;     // radians
    cv::Mat zeroed; // rotated template minus its mean over the common mask, 0 outside
    double energy;  // sum of squares of zeroed
};

// Bilinear read at (x, y), which must lie in [0, cols - 1) x [0, rows - 1).
inline float bilinearAt(const uchar* data, size_t step, float x, float y)
{
    const int x0 = int(x), y0 = int(y);
    const float fx = x - float(x0), fy = y - float(y0);
    const uchar* p = data + size_t(y0) * step + size_t(x0);
    const uchar* q = p + step;
    const float top = p[0] + (p[1] - p[0]) * fx;
    const float bot = q[0] + (q[1] - q[0]) * fx;
    return top + (bot - top) * fy;
}

inline bool bilinear(const cv::Mat& img, double x, double y, float& v)
{
    if (!(x >= 0.0 && y >= 0.0 && x < img.cols - 1 && y < img.rows - 1))
        return false;
    const int x0 = int(x), y0 = int(y);
    const float fx = float(x - x0), fy = float(y - y0);
    const uchar* p = img.ptr<uchar>(y0) + x0;
    const uchar* q = p + img.step[0];
    const float top = p[0] + (p[1] - p[0]) * fx;
    const float bot = q[0] + (q[1] - q[0]) * fx;
    v = top + (bot - top) * fy;
    return true;
}

// Picks up to n well-spread samples with strong gradient inside the mask.
std::vector<Sample> pickSamples(const cv::Mat& t8, const cv::Mat& mask, double cx, double cy, int n)
{
    cv::Mat tf, gx, gy;
    t8.convertTo(tf, CV_32F);
    cv::Sobel(tf, gx, CV_32F, 1, 0, 3, 1.0 / 8.0);
    cv::Sobel(tf, gy, CV_32F, 0, 1, 3, 1.0 / 8.0);
    cv::Mat inner;
    cv::erode(mask, inner, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));

    const int valid = cv::countNonZero(inner);
    std::vector<Sample> out;
    if (valid == 0)
        return out;
    // One sample per grid cell: the strongest gradient of the cell.
    const int cell = std::max(1, int(std::floor(std::sqrt(double(valid) / n))));
    const float minMag2 = 0.25f; // flat cells give no information
    for (int y0 = 0; y0 < t8.rows; y0 += cell) {
        for (int x0 = 0; x0 < t8.cols; x0 += cell) {
            float best = minMag2;
            int bx = -1, by = -1;
            for (int y = y0; y < std::min(y0 + cell, t8.rows); ++y) {
                const uchar* m = inner.ptr<uchar>(y);
                const float* px = gx.ptr<float>(y);
                const float* py = gy.ptr<float>(y);
                for (int x = x0; x < std::min(x0 + cell, t8.cols); ++x) {
                    if (!m[x])
                        continue;
                    const float g2 = px[x] * px[x] + py[x] * py[x];
                    if (g2 > best) {
                        best = g2;
                        bx = x;
                        by = y;
                    }
                }
            }
            if (bx >= 0)
                out.push_back(
                    {float(bx - cx), float(by - cy), tf.at<float>(by, bx), gx.at<float>(by, bx), gy.at<float>(by, bx)});
        }
    }
    return out;
}

void prepareRefinement(Level& lv)
{
    Refinement r;
    const size_t n = lv.samples.size();
    for (std::vector<float>* v : {&r.dx, &r.dy, &r.t, &r.jx, &r.jy, &r.jr})
        v->resize(n);
    for (size_t k = 0; k < n; ++k) {
        const Sample& q = lv.samples[k];
        r.dx[k] = q.dx;
        r.dy[k] = q.dy;
        r.t[k] = q.t;
        r.jx[k] = q.gx;
        r.jy[k] = q.gy;
        r.jr[k] = float(double(q.gx) * q.dy - double(q.gy) * q.dx);
        r.reachX = std::max(r.reachX, std::abs(q.dx));
        r.reachY = std::max(r.reachY, std::abs(q.dy));
        const double j[3] = {q.gx, q.gy, double(q.gx) * q.dy - double(q.gy) * q.dx};
        r.st += q.t;
        r.stt += double(q.t) * q.t;
        r.sx += q.dx;
        r.sy += q.dy;
        r.sxx += double(q.dx) * q.dx;
        r.syy += double(q.dy) * q.dy;
        r.sxy += double(q.dx) * q.dy;
        r.stx += double(q.t) * q.dx;
        r.sty += double(q.t) * q.dy;
        for (int a = 0; a < 3; ++a) {
            r.sjx[a] += j[a] * q.dx;
            r.sjy[a] += j[a] * q.dy;
        }
        for (int a = 0; a < 3; ++a) {
            r.sj[a] += j[a];
            r.sjt[a] += j[a] * q.t;
            for (int b = 0; b < 3; ++b)
                r.h[a][b] += j[a] * j[b];
        }
    }
    if (n > 0) {
        const double cx = r.sx / double(n), cy = r.sy / double(n);
        const cv::Matx22d g(r.sxx - r.sx * cx, r.sxy - r.sx * cy, r.sxy - r.sx * cy, r.syy - r.sy * cy);
        r.slopeInverse = g.inv(cv::DECOMP_CHOLESKY, &r.slopeOk);
    }
    lv.ic = std::move(r);
}

// A light plane over the pixels of `inside` (float 0/1, n of them): their
// offsets across and down from the centre (zero outside), and the normal
// matrix of (offset, slope x, slope y).
struct Plane {
    cv::Mat ux, uy;
    cv::Matx33d normal;
};

Plane planeOver(const cv::Mat& inside, double n)
{
    Plane p;
    const double cx = 0.5 * (inside.cols - 1), cy = 0.5 * (inside.rows - 1);
    p.ux.create(inside.size(), CV_32F);
    p.uy.create(inside.size(), CV_32F);
    for (int r = 0; r < inside.rows; ++r) {
        const float* m = inside.ptr<float>(r);
        float* x = p.ux.ptr<float>(r);
        float* y = p.uy.ptr<float>(r);
        for (int c = 0; c < inside.cols; ++c) {
            x[c] = m[c] * float(c - cx);
            y[c] = m[c] * float(r - cy);
        }
    }
    const double sx = cv::sum(p.ux)[0], sy = cv::sum(p.uy)[0];
    p.normal = cv::Matx33d(n, sx, sy, sx, p.ux.dot(p.ux), p.ux.dot(p.uy), sy, p.ux.dot(p.uy), p.uy.dot(p.uy));
    return p;
}

// Removes from a (float, zero outside `inside`) its least-squares fit by the
// plane over `inside`; returns false when the pixels span no plane.
bool removePlane(cv::Mat& a, const cv::Mat& inside, const Plane& p)
{
    const cv::Vec3d b(cv::sum(a)[0], a.dot(p.ux), a.dot(p.uy));
    cv::Vec3d k;
    if (!cv::solve(p.normal, b, k, cv::DECOMP_CHOLESKY))
        return false;
    a -= k[0] * inside + k[1] * p.ux + k[2] * p.uy;
    return true;
}

// The dense score's light model of the level (see Flat).
void prepareFlat(Level& lv)
{
    Flat f;
    lv.mask.convertTo(f.maskF, CV_32F, 1.0 / 255.0);
    const double n = cv::countNonZero(lv.mask);
    f.whole = n == double(lv.mask.total());
    const Plane plane = planeOver(f.maskF, n);
    f.ux = plane.ux;
    f.uy = plane.uy;
    bool ok = false;
    f.inverse = plane.normal.inv(cv::DECOMP_CHOLESKY, &ok);
    lv.t8.convertTo(f.t, CV_32F);
    f.t = f.t.mul(f.maskF);
    f.valid = ok && removePlane(f.t, f.maskF, plane);
    f.tt = f.t.dot(f.t);
    lv.flat = std::move(f);
}

// Parabola vertex offset of three equally spaced values, in -0.5..0.5.
inline double vertex(double a, double b, double c)
{
    const double den = a - 2 * b + c;
    if (den >= 0)
        return 0;
    return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

} // namespace

// The rotated templates of one pyramid level for the coarse search.
struct Coarse {
    int level = 0;
    double highPass = 0; // sigma of the blur taken out of template and window (0: none)
    bool slopeFree = false; // the window's slope across and down is taken out (without high-pass)
    std::vector<Rotation> rotations;
    cv::Mat commonMask; // float 0/1: pixels inside the model at every angle
    double commonCount = 0;
    // For correlating windows of one size (rebuilt when it changes): the
    // spectra of the model; what depends on the window's size alone (the
    // model pixels inside the window at every position and, where the model
    // may hang out of the window, each rotation's correlation with the
    // window's extent); and the buffers of a search.
    mutable cv::Size spectraFor;
    mutable cv::Size dftSize;
    mutable cv::Mat maskSpectrum;
    mutable std::vector<cv::Mat> rotationSpectra;
    mutable cv::Mat count;               // model pixels inside, per position
    mutable bool partial = false;        // some position counts with part of the model out
    mutable std::vector<cv::Mat> inside; // per rotation, when partial
    mutable cv::Mat window, window2;     // padded window and its square, zero outside it
    mutable cv::Mat spectrumW, spectrumW2, sums, sums2, meanW, base;
    mutable std::vector<cv::Mat> products; // per rotation, the score maps live here
};

struct FindShape::Model {
    std::vector<Level> levels;  // 0 = full resolution
    std::vector<Coarse> coarse; // search levels, the finer first
    double angleCentre = 0;     // degrees
    double angleRange = 0;      // degrees
    double minScore = 0.55;
    int denseLevel = 0;    // level of the gray correlation score
    int gradientLevel = 0; // level of the gradient score
    int width = 0, height = 0;
    double frameCx = 0, frameCy = 0; // model centre in frame pixels
    // Shifts of the template (template axes) under which it nearly matches
    // itself: the periods of a repeating surface; empty for most parts.
    std::vector<cv::Point> periods;
    // Two periods that span a lattice (a floor plate, a grate), to a
    // fraction of a pixel; empty unless the surface repeats across and
    // down.
    std::vector<cv::Point2d> lattice;
    // The window's pyramid of the last search (level 0 a header of the
    // window, cleared after each search).
    mutable std::vector<cv::Mat> pyramid;

    int top() const { return int(levels.size()) - 1; }
};

namespace {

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
    cv::mulSpectrums(imageSpectrum, templSpectrum, prod, 0, true);
    cv::dft(prod, prod, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE, valid.height);
    return prod(cv::Rect(0, 0, valid.width, valid.height));
}

} // namespace

namespace {

// Whether the light's slope across the part is taken out at a level (in the
// coarse search and the refinement): on a template of a few pixels the slope
// would take up the part's own shading, and a light's slope over so few
// pixels is small anyway.
bool slopeFits(const Level& lv)
{
    return std::min(lv.t8.cols, lv.t8.rows) >= kSlopeSpan;
}

// Rotated templates of one level, one angle step moving the template's rim
// by about one pixel.
bool buildCoarse(const Level& tl, int level, double angleCentre, double angleRange, double highPass, Coarse& out)
{
    out.level = level;
    out.highPass = highPass;
    out.slopeFree = highPass <= 0 && slopeFits(tl);
    std::vector<double> angles;
    if (angleRange == 0) {
        angles.push_back(angleCentre);
    } else {
        const double radius = 0.5 * std::hypot(tl.t8.cols, tl.t8.rows);
        const double step = std::max(0.2, 180.0 / kPi / std::max(radius, 1.0));
        const int n = int(std::ceil(2.0 * angleRange / step));
        for (int i = 0; i <= n; ++i)
            angles.push_back(angleCentre - angleRange + 2.0 * angleRange * i / n);
    }
    cv::Mat tf;
    tl.t8.convertTo(tf, CV_32F);
    if (highPass > 0) {
        cv::Mat blur;
        cv::GaussianBlur(tf, blur, cv::Size(), highPass, highPass, cv::BORDER_REPLICATE);
        tf -= blur;
    }
    std::vector<cv::Mat> rotated;
    cv::Mat common = tl.mask.clone();
    for (double a : angles) {
        const cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(float(tl.cx), float(tl.cy)), a, 1.0);
        cv::Mat rt, rm;
        cv::warpAffine(tf, rt, rot, tf.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::warpAffine(tl.mask, rm, rot, tf.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::compare(rm, 250, rm, cv::CMP_GE);
        cv::bitwise_and(common, rm, common);
        rotated.push_back(rt);
    }
    out.commonCount = cv::countNonZero(common);
    if (out.commonCount < 16)
        return false;
    common.convertTo(out.commonMask, CV_32F, 1.0 / 255.0);
    for (size_t i = 0; i < angles.size(); ++i) {
        Rotation r;
        r.phi = angles[i] * kPi / 180.0;
        const double mean = cv::mean(rotated[i], common)[0];
        cv::subtract(rotated[i], cv::Scalar(mean), r.zeroed);
        r.zeroed = r.zeroed.mul(out.commonMask);
        r.energy = r.zeroed.dot(r.zeroed);
        if (r.energy < 1e-3 * out.commonCount)
            continue; // a flat template cannot be correlated
        out.rotations.push_back(r);
    }
    return !out.rotations.empty();
}

// Minimum score of the least-match setting: 0.30 + 0.05 per step up to 10,
// then evenly up to 0.95 at 100.
double minimumScore(int searchParam)
{
    const int p = std::clamp(searchParam, 0, 100);
    return p <= 10 ? 0.30 + 0.05 * p : 0.80 + 0.15 * (p - 10) / 90.0;
}

// How much the level's template changes when moved by (dx, dy), over the
// mask pixels that stay inside the mask: the normalised correlation with
// itself moved, and the root mean square of the gray difference.
struct SelfMatch {
    double correlation = 1.0;
    double difference = 0.0;
    double spread = 0.0; // variance of the difference less its mean
};

SelfMatch selfMatch(const Level& lv, int dx, int dy)
{
    SelfMatch out;
    const int w = lv.t8.cols - dx, h = lv.t8.rows - dy;
    if (w < 4 || h < 4)
        return out;
    const cv::Rect a(0, 0, w, h), b(dx, dy, w, h);
    cv::Mat both;
    cv::bitwise_and(lv.mask(a), lv.mask(b), both);
    const int n = cv::countNonZero(both);
    if (n < 16)
        return out;
    cv::Mat fa, fb, diff;
    lv.t8(a).convertTo(fa, CV_32F);
    lv.t8(b).convertTo(fb, CV_32F);
    cv::subtract(fa, fb, diff, both);
    out.difference = std::sqrt(diff.dot(diff) / n);
    cv::Scalar ma, sa, mb, sb;
    cv::meanStdDev(fa, ma, sa, both);
    cv::meanStdDev(fb, mb, sb, both);
    if (sa[0] < 1e-3 || sb[0] < 1e-3)
        return out;
    fa -= ma;
    fb -= mb;
    cv::Mat inside;
    both.convertTo(inside, CV_32F, 1.0 / 255.0);
    out.correlation = fa.mul(inside).dot(fb) / (n * sa[0] * sb[0]);
    out.spread = std::max(0.0, sa[0] * sa[0] + sb[0] * sb[0] - 2.0 * out.correlation * sa[0] * sb[0]);
    return out;
}

// A search level carries structure when moving its template by two of its
// pixels across or down changes it clearly: not only by a faint shading
// (smooth regions give broad correlation peaks that noise and lighting move
// about) and by more than a little noise.
constexpr double kMaxSelfCorrelation = 0.985;
constexpr double kMinSelfDifference = 2.0; // gray levels

// The level's template moved by two of its pixels across and down.
struct MovedByTwo {
    SelfMatch across, down;
};

MovedByTwo movedByTwo(const Level& lv)
{
    return {selfMatch(lv, 2, 0), selfMatch(lv, 0, 2)};
}

bool hasStructure(const MovedByTwo& two)
{
    return std::max(two.across.correlation, two.down.correlation) < kMaxSelfCorrelation
           && std::min(two.across.difference, two.down.difference) >= kMinSelfDifference;
}

// A smooth surface of strong shading (a fruit, a moulded dome) barely
// changes its correlation when moved, yet changes far more than the camera
// noise does: what a move by two pixels changes beyond what a move by one
// does (white noise changes both alike, a light offset neither; a light
// slope is taken out with the mean of the difference), in the direction
// that changes least, as gray levels of a move by two pixels.
constexpr double kMinSmoothChange = 2.0; // gray levels

bool hasSmoothStructure(const Level& lv, const MovedByTwo& two)
{
    // Less spread by two pixels than that cannot pass, whatever one pixel
    // changes (a flat region under little noise ends here).
    const double need = 0.75 * kMinSmoothChange * kMinSmoothChange;
    if (std::min(two.across.spread, two.down.spread) < need)
        return false;
    const double across = two.across.spread - selfMatch(lv, 1, 0).spread;
    const double down = two.down.spread - selfMatch(lv, 0, 1).spread;
    return std::min(across, down) >= need;
}

// Whether the template matches itself moved by one of its periods (within a
// quarter of the template) as well as in place: the correlation over the
// overlap, both smoothed as the scoring smooths places that fit alike, at
// the level the periods are measured on (half resolution where there is
// one), where they are whole pixels.
constexpr double kSelfAlike = 0.99;

// The template's self-correlation over the overlap at each shift up to a
// quarter of the template, at half resolution where there is one.
struct SelfCorrelation {
    cv::Mat map; // (2 ry + 1) x (2 rx + 1), no shift at the centre
    int rx = 0, ry = 0;
    int level = 0;
};

SelfCorrelation selfCorrelationOf(const std::vector<Level>& levels);
std::vector<cv::Point> periodsOf(const SelfCorrelation& self, int reach);

bool fitsAlikeMoved(const std::vector<Level>& levels, const SelfCorrelation& self)
{
    const int l = levels.size() > 1 ? 1 : 0;
    const Level& lv = levels[size_t(l)];
    cv::Mat t;
    lv.t8.convertTo(t, CV_32F);
    cv::GaussianBlur(t, t, cv::Size(0, 0), kSmooth);
    for (const cv::Point& period : periodsOf(self, std::max(lv.t8.cols, lv.t8.rows) << l)) {
        const int dx = period.x >> l, dy = period.y >> l;
        const int w = t.cols - std::abs(dx), h = t.rows - std::abs(dy);
        if ((dx == 0 && dy == 0) || w < 8 || h < 8)
            continue;
        const cv::Rect a(std::max(0, -dx), std::max(0, -dy), w, h), b(std::max(0, dx), std::max(0, dy), w, h);
        cv::Mat both;
        cv::bitwise_and(lv.mask(a), lv.mask(b), both);
        const int n = cv::countNonZero(both);
        if (n < 64)
            continue;
        cv::Scalar ma, sa, mb, sb;
        cv::meanStdDev(t(a), ma, sa, both);
        cv::meanStdDev(t(b), mb, sb, both);
        if (sa[0] < 1e-3 || sb[0] < 1e-3)
            continue;
        cv::Mat fa = t(a) - ma, fb = t(b) - mb, inside;
        both.convertTo(inside, CV_32F, 1.0 / 255.0);
        if (fa.mul(inside).dot(fb) / (n * sa[0] * sb[0]) >= kSelfAlike)
            return true;
    }
    return false;
}

// The model's pixels: the whole template, or the mask's pixels at or above
// maskLevel.
cv::Mat modelMask(const cv::Mat& templ, int maskLevel, const cv::Mat& mask)
{
    cv::Mat m0;
    if (mask.empty())
        m0 = cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255));
    else
        cv::compare(mask, std::clamp(maskLevel, 1, 255), m0, cv::CMP_GE);
    return m0;
}

// Pyramid depth: as deep as the template stays informative (the primary
// search level); one level deeper, where it still holds some detail, serves
// windows much larger than the template. `levels` above 0 fixes both.
struct Depth {
    int primary = 0;
    int top = 0;
};

Depth pyramidDepth(cv::Size templ, int levels)
{
    Depth depth;
    if (levels > 0) {
        depth.primary = depth.top = std::min(levels, kMaxLevels);
        return depth;
    }
    int top = 0;
    while (top < kMaxLevels) {
        const int w = templ.width >> (top + 1), h = templ.height >> (top + 1);
        if (std::min(w, h) < kCoarseMinSide || w * h < kCoarseMinArea)
            break;
        ++top;
    }
    const int w = templ.width >> (top + 1), h = templ.height >> (top + 1);
    const bool deep = top < kMaxLevels && std::min(w, h) >= kDeepMinSide && w * h >= kDeepMinArea;
    depth.primary = top;
    depth.top = deep ? top + 1 : top;
    return depth;
}

// The template pyramid up to level `top` (fewer where a level gets too small
// or its mask too thin), each level with its refinement samples.
std::vector<Level> buildLevels(const cv::Mat& templ, const cv::Mat& m0, int top)
{
    std::vector<Level> levels;
    Level l0;
    templ.copyTo(l0.t8);
    l0.mask = m0;
    l0.cx = templ.cols / 2;
    l0.cy = templ.rows / 2;
    levels.push_back(l0);
    for (int l = 1; l <= top; ++l) {
        const Level& prev = levels.back();
        if (prev.t8.cols < 4 || prev.t8.rows < 4)
            break;
        Level cur;
        cv::pyrDown(prev.t8, cur.t8);
        cv::Mat mk;
        cv::pyrDown(prev.mask, mk);
        cv::compare(mk, 255, cur.mask, cv::CMP_GE);
        // The pyramid of the template region reflects at its edges where
        // the window has real pixels: keep those edges out of the model.
        cv::rectangle(cur.mask, cv::Rect(0, 0, cur.mask.cols, cur.mask.rows), cv::Scalar(0), 2);
        cur.cx = prev.cx / 2;
        cur.cy = prev.cy / 2;
        if (cv::countNonZero(cur.mask) < 16)
            break;
        levels.push_back(cur);
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        Level& lv = levels[l];
        lv.samples = pickSamples(lv.t8, lv.mask, lv.cx, lv.cy, l == 0 ? kSamplesFull : kSamplesCoarse);
    }
    return levels;
}

SelfCorrelation selfCorrelationOf(const std::vector<Level>& levels)
{
    SelfCorrelation out;
    // Half resolution where there is one: the spectra cost a quarter.
    const int l = levels.size() > 1 ? 1 : 0;
    const Level& lv = levels[size_t(l)];
    out.level = l;
    const int rx = lv.t8.cols / 4, ry = lv.t8.rows / 4;
    if (rx < 3 || ry < 3)
        return out;
    cv::Mat inside, t;
    lv.mask.convertTo(inside, CV_32F, 1.0 / 255.0);
    const double n = cv::sum(inside)[0];
    if (n < 64)
        return out;
    lv.t8.convertTo(t, CV_32F, 1.0, -cv::mean(lv.t8, lv.mask)[0]);
    t = t.mul(inside);
    // Padded by the reach: shifts up to it do not wrap onto one another.
    const cv::Size size(cv::getOptimalDFTSize(lv.t8.cols + rx), cv::getOptimalDFTSize(lv.t8.rows + ry));
    cv::Mat self, overlap;
    const cv::Mat ft = spectrum(t, size);
    cv::mulSpectrums(ft, ft, self, 0, true);
    cv::dft(self, self, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    // A model without a mask overlaps itself by the shifted rectangle; only
    // a mask needs its own correlation.
    const bool whole = cv::countNonZero(lv.mask) == int(lv.mask.total());
    if (!whole) {
        const cv::Mat fm = spectrum(inside, size);
        cv::mulSpectrums(fm, fm, overlap, 0, true);
        cv::dft(overlap, overlap, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    }
    const double energy = self.at<float>(0, 0);
    if (energy <= 1e-3 * n)
        return out;
    out.rx = rx;
    out.ry = ry;
    out.map = cv::Mat(2 * ry + 1, 2 * rx + 1, CV_32F, cv::Scalar(0));
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
            const int u = (dx + size.width) % size.width, v = (dy + size.height) % size.height;
            const double common = whole ? double(lv.t8.cols - std::abs(dx)) * double(lv.t8.rows - std::abs(dy))
                                        : double(overlap.at<float>(v, u));
            if (common >= 0.5 * n)
                out.map.at<float>(dy + ry, dx + rx) = float(self.at<float>(v, u) / (energy * common / n));
        }
    return out;
}

// Shifts of up to `reach` pixels (and a quarter of the template) under which
// the template matches itself well (local maxima of its self-correlation
// away from no shift), the shortest first: the periods of a repeating
// surface.
std::vector<cv::Point> periodsOf(const SelfCorrelation& self, int reach)
{
    std::vector<cv::Point> out;
    if (self.map.empty())
        return out;
    const int l = self.level;
    reach >>= l;
    const int rx = std::min(self.rx, reach), ry = std::min(self.ry, reach);
    if (rx < 3 || ry < 3)
        return out;
    struct Repeat {
        float v;
        cv::Point d;
    };
    std::vector<Repeat> found;
    // Local maxima strictly inside the reach, as if the map ended there.
    for (int dy = -ry + 1; dy < ry; ++dy)
        for (int dx = -rx + 1; dx < rx; ++dx) {
            const int y = dy + self.ry, x = dx + self.rx;
            const float v = self.map.at<float>(y, x);
            if (!(v >= kPeriodScore) || std::hypot(dx, dy) < 2.0)
                continue;
            bool isMax = true;
            for (int oy = -1; oy <= 1 && isMax; ++oy)
                for (int ox = -1; ox <= 1 && isMax; ++ox)
                    isMax = (!ox && !oy) || self.map.at<float>(y + oy, x + ox) < v;
            if (isMax)
                found.push_back({v, cv::Point(dx, dy)});
        }
    // The shortest periods first: they span the others.
    std::sort(found.begin(), found.end(), [](const Repeat& a, const Repeat& b) { return a.d.dot(a.d) < b.d.dot(b.d); });
    for (const Repeat& r : found) {
        if (int(out.size()) >= kPeriods)
            break;
        out.push_back(r.d * (1 << l));
    }
    return out;
}

// Two of the periods that span the lattice of a surface that repeats across
// and down: the shortest, and the shortest of the others that is not nearly
// parallel to it; empty when the periods span no lattice. A whole-pixel
// period would be off by up to a pixel, and by that much per period counted
// out: each is measured to a fraction of a pixel at the farthest multiple of
// it that the self-correlation holds (the vertex of its peak there, over the
// multiple).
std::vector<cv::Point2d> latticeOf(const SelfCorrelation& self, const std::vector<cv::Point>& periods)
{
    std::vector<cv::Point2d> out;
    if (periods.empty())
        return out;
    const cv::Mat& m = self.map;
    const int l = self.level;
    // The peak of the map near (x, y) (map pixels, no shift at the
    // centre) and its vertex; false when it lies on the map's edge or
    // below the score of a repeat.
    const auto peakNear = [&](cv::Point2d at, cv::Point2d* vertexAt) {
        int bx = int(std::lround(at.x)) + self.rx, by = int(std::lround(at.y)) + self.ry;
        for (int step = 0; step < 3; ++step) {
            if (bx < 1 || by < 1 || bx + 1 >= m.cols || by + 1 >= m.rows)
                return false;
            int nx = bx, ny = by;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox)
                    if (m.at<float>(by + oy, bx + ox) > m.at<float>(ny, nx)) {
                        nx = bx + ox;
                        ny = by + oy;
                    }
            if (nx == bx && ny == by)
                break;
            bx = nx;
            by = ny;
        }
        if (bx < 1 || by < 1 || bx + 1 >= m.cols || by + 1 >= m.rows || !(m.at<float>(by, bx) >= kPeriodScore))
            return false;
        const double ox = vertex(m.at<float>(by, bx - 1), m.at<float>(by, bx), m.at<float>(by, bx + 1));
        const double oy = vertex(m.at<float>(by - 1, bx), m.at<float>(by, bx), m.at<float>(by + 1, bx));
        *vertexAt = cv::Point2d(bx - self.rx + ox, by - self.ry + oy);
        return true;
    };
    const auto exact = [&](const cv::Point& period) {
        cv::Point2d p(period.x >> l, period.y >> l), v;
        if (!peakNear(p, &v))
            return cv::Point2d(period);
        p = v;
        for (int k = 2;; ++k) {
            if (!peakNear(p * k, &v))
                break;
            p = v / k;
        }
        return p * double(1 << l);
    };
    const cv::Point a = periods.front();
    for (size_t i = 1; i < periods.size(); ++i) {
        const cv::Point b = periods[i];
        // More than 30 degrees apart.
        if (std::abs(double(a.x) * b.y - double(a.y) * b.x) > 0.5 * std::hypot(a.x, a.y) * std::hypot(b.x, b.y)) {
            out = {exact(a), exact(b)};
            break;
        }
    }
    return out;
}

// Scoring levels: the gray correlation at the finest level of at most
// kVerifyMaxArea pixels, up to the primary search level; the gradients there
// too, but not at full resolution while a smoother level still holds
// kVerifyMinArea pixels of the part (the camera noise would weigh on them).
void scoringLevels(const std::vector<Level>& levels, int primary, int* dense, int* gradient)
{
    while (*dense < primary && levels[size_t(*dense)].t8.total() > size_t(kVerifyMaxArea))
        ++*dense;
    *gradient = *dense;
    if (*gradient == 0 && levels.size() >= 2 && levels[1].t8.total() >= size_t(kVerifyMinArea))
        *gradient = 1;
}

// The coarse search levels from `first` up, the finer first, as long as
// each still has rotated templates.
std::vector<Coarse> searchLevels(const std::vector<Level>& levels, int first, double angleCentre, double angleRange,
                                 double highPass)
{
    std::vector<Coarse> out;
    for (int l = first; l < int(levels.size()); ++l) {
        Coarse c;
        if (!buildCoarse(levels[size_t(l)], l, angleCentre, angleRange, highPass, c))
            break;
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

FindShape::FindShape() = default;
FindShape::~FindShape() = default;

bool FindShape::IsValid() const
{
    return m != nullptr;
}

void FindShape::Clear()
{
    m.reset();
}

double FindShape::MinScore() const
{
    return m ? m->minScore : 0.0;
}

bool FindShape::CreateShape(const cv::Mat& templ, double angleCentre, int levels, int angleRange, int centreX,
                            int centreY, bool, int maskLevel, const cv::Mat& mask, int searchParam, int)
{
    m.reset();
    m_refusal = Refusal::Unusable;
    if (!imaging::isGray8(templ))
        return false;
    if (templ.cols < 8 || templ.rows < 8) {
        m_refusal = Refusal::TooSmall;
        return false;
    }
    if (!mask.empty() && !imaging::isGray8(mask, templ.cols, templ.rows))
        return false;
    if (!std::isfinite(angleCentre))
        return false;
    Refusal why = Refusal::Unusable; // also when the guard caught a failure
    const bool built = imaging::guarded("FindShape::CreateShape", false, [&] {
        auto model = std::make_unique<Model>();
        model->width = templ.cols;
        model->height = templ.rows;
        model->angleCentre = angleCentre;
        model->angleRange = std::clamp(angleRange, 0, 180);
        model->minScore = minimumScore(searchParam);
        const cv::Mat m0 = modelMask(templ, maskLevel, mask);
        if (cv::countNonZero(m0) < 16) {
            why = Refusal::TooSmall;
            return false;
        }
        const Depth depth = pyramidDepth(templ.size(), levels);
        // The model centre relative to the region: the region's left edge is
        // centreX - width / 2 in the frame.
        model->frameCx = centreX;
        model->frameCy = centreY;
        model->levels = buildLevels(templ, m0, depth.top);
        // The primary search level: the coarsest the size allows whose
        // structure survives there; a fine texture (a weave, a fine floor
        // plate, a faint sky) is searched finer rather than refused. Not
        // below half resolution unless the size asks for it: at full
        // resolution the camera noise alone would pass for structure. The
        // deeper level for large windows only where it keeps structure too.
        std::vector<MovedByTwo> moved(model->levels.size());
        std::vector<bool> known(model->levels.size(), false);
        const auto movedAt = [&](int l) -> const MovedByTwo& {
            if (!known[size_t(l)]) {
                moved[size_t(l)] = movedByTwo(model->levels[size_t(l)]);
                known[size_t(l)] = true;
            }
            return moved[size_t(l)];
        };
        int primary = std::min(depth.primary, model->top());
        while (primary > 1 && !hasStructure(movedAt(primary)))
            --primary;
        const bool smooth = !hasStructure(movedAt(primary));
        if (smooth) {
            // A smooth surface of strong shading, searched at the coarsest
            // level where it still changes clearly when moved.
            primary = std::min(depth.primary, model->top());
            while (primary > 1 && !hasSmoothStructure(model->levels[size_t(primary)], movedAt(primary)))
                --primary;
            if (!hasSmoothStructure(model->levels[size_t(primary)], movedAt(primary))) {
                why = Refusal::NoStructure;
                return false;
            }
        }
        const bool deeper = primary < depth.top && primary + 1 <= model->top() && hasStructure(movedAt(primary + 1));
        model->levels.resize(size_t(primary + (deeper ? 2 : 1)));
        scoringLevels(model->levels, primary, &model->denseLevel, &model->gradientLevel);
        // Longer periods than the coarse search tells apart as places.
        const SelfCorrelation self = selfCorrelationOf(model->levels);
        model->periods = periodsOf(self, (kPlaceSep + 1) << model->top());
        model->lattice = latticeOf(self, model->periods);
        // Places of a lattice finer than two pixels of the scoring level
        // look alike where poses are scored: trying them only adds rivals
        // that the score cannot tell from the true place.
        const double finest = 2.0 * (1 << model->denseLevel);
        if (std::any_of(model->lattice.begin(), model->lattice.end(),
                        [finest](const cv::Point2d& v) { return std::hypot(v.x, v.y) < finest; }))
            model->lattice.clear();
        // A region that fits itself moved by one of its periods as well as in
        // place (a chessboard, a grate without an outline) has two places
        // that fit alike: it is refused now, not at every frame.
        if (fitsAlikeMoved(model->levels, self)) {
            why = Refusal::Ambiguous;
            return false;
        }
        model->coarse
            = searchLevels(model->levels, primary, angleCentre, model->angleRange, smooth ? kSmoothHighPass : 0.0);
        if (model->coarse.empty()) {
            why = Refusal::TooSmall; // no common part left once turned
            return false;
        }
        for (Level& lv : model->levels)
            prepareRefinement(lv);
        // The dense score's light model where the poses are scored (at
        // full resolution only a close contest scores, the general way).
        prepareFlat(model->levels[size_t(model->denseLevel)]);
        m = std::move(model);
        return true;
    });
    m_refusal = built ? Refusal::None : why;
    return built;
}

namespace {

// Sums of one refinement step over the samples that land inside the image
// at the pose (c, s: cosine and sine of its angle; mx, my: its centre): of
// the window values v, of v^2, v t and j v, and of the template terms (the
// model's sums less those of the samples that land outside). Without
// `Checked` every sample must land inside.
struct StepSums {
    double si = 0, sii = 0, sit = 0, sjv[3] = {};
    double svx = 0, svy = 0; // sums of v dx, v dy (with `Sloped` only)
    double st = 0, stt = 0, sj[3] = {}, sjt[3] = {}, h[3][3] = {};
    int cnt = 0;
};

template <bool Checked, bool Sloped = false>
void stepSums(const Refinement& rf, const cv::Mat& img, float c, float s, float mx, float my, StepSums& out)
{
    const uchar* data = img.data;
    const size_t step = img.step[0];
    const float maxX = float(img.cols - 1), maxY = float(img.rows - 1);
    const size_t n = rf.dx.size();
    const float* dx = rf.dx.data();
    const float* dy = rf.dy.data();
    const float* t = rf.t.data();
    const float* jx = rf.jx.data();
    const float* jy = rf.jy.data();
    const float* jr = rf.jr.data();
    double si = 0, sii = 0, sit = 0, b0 = 0, b1 = 0, b2 = 0, vx = 0, vy = 0;
    StepSums outside; // template terms of the samples outside
    int cnt = 0;
    for (size_t k = 0; k < n; ++k) {
        const float wx = c * dx[k] + s * dy[k] + mx;
        const float wy = -s * dx[k] + c * dy[k] + my;
        if (Checked && !(wx >= 0.0f && wy >= 0.0f && wx < maxX && wy < maxY)) {
            const double j[3] = {jx[k], jy[k], jr[k]};
            outside.st += t[k];
            outside.stt += double(t[k]) * t[k];
            for (int a = 0; a < 3; ++a) {
                outside.sj[a] += j[a];
                outside.sjt[a] += j[a] * t[k];
                for (int b = 0; b < 3; ++b)
                    outside.h[a][b] += j[a] * j[b];
            }
            continue;
        }
        const double v = bilinearAt(data, step, wx, wy);
        si += v;
        sii += v * v;
        sit += v * t[k];
        b0 += v * jx[k];
        b1 += v * jy[k];
        b2 += v * jr[k];
        if (Sloped) {
            vx += v * dx[k];
            vy += v * dy[k];
        }
        ++cnt;
    }
    out.si = si;
    out.sii = sii;
    out.sit = sit;
    out.sjv[0] = b0;
    out.sjv[1] = b1;
    out.sjv[2] = b2;
    out.svx = vx;
    out.svy = vy;
    out.cnt = cnt;
    out.st = rf.st - outside.st;
    out.stt = rf.stt - outside.stt;
    for (int a = 0; a < 3; ++a) {
        out.sj[a] = rf.sj[a] - outside.sj[a];
        out.sjt[a] = rf.sjt[a] - outside.sjt[a];
        for (int b = 0; b < 3; ++b)
            out.h[a][b] = rf.h[a][b] - outside.h[a][b];
    }
}

// The correlation of window and template over the samples with an even
// slope of the light across the part taken out of both (every sample inside
// the image, slope sums gathered); `plain` where the samples span no slope.
double slopedCorrelation(const Refinement& rf, const StepSums& sum, double plain)
{
    if (!rf.slopeOk)
        return plain;
    const cv::Matx22d& gi = rf.slopeInverse;
    const double n = sum.cnt, mi = sum.si / n, mt = sum.st / n;
    const cv::Vec2d v(sum.svx - mi * rf.sx, sum.svy - mi * rf.sy), t(rf.stx - mt * rf.sx, rf.sty - mt * rf.sy);
    const double vt = sum.sit - n * mi * mt - v.dot(gi * t);
    const double vv = sum.sii - n * mi * mi - v.dot(gi * v);
    const double tt = sum.stt - n * mt * mt - t.dot(gi * t);
    if (vv <= 1e-6 * n || tt <= 1e-6 * n)
        return 0;
    return vt / std::sqrt(vv * tt);
}

// Inverse compositional alignment of one level; returns the sample
// correlation of the final pose (or -1 when too few samples fall inside).
// The Jacobian and, while every sample lands inside the image, the normal
// matrix are the model's; a step computes only what the window gives.
// Stops once a step moves the pose by less than `tolerance` pixels, or
// after the third step while the correlation is still below `hopeless` (a
// candidate at a wrong place: the right one is past it by then).
// A refinement that does not settle ends at the best pose it visited: on a
// surface that a coarse level aliases the steps may overshoot and set the
// pose swinging about (or away from) the right place. So does one whose
// step takes the pose out of the window, to where less than kMinOverlap of
// its samples (and fewer than at the start) land inside: the search covers
// only places that show that much of the model, and over the few samples
// left inside, a wrong place may fit better than the right one does.
// With `sloped`, the light may also change evenly across the part: the
// residual's slope over the samples is taken out of each step and out of the
// correlation (while every sample lands inside the image), so that it
// neither pulls the pose nor gives a faint surface up.
double refine(const Level& lv, const cv::Mat& img, Pose& p, bool rotate, int iterations, double tolerance,
              double hopeless, bool sloped = false)
{
    const Refinement& rf = lv.ic;
    // Sample positions are computed in float; stay this far from the edge.
    constexpr float kEdge = 0.01f;
    double corr = -1;
    Pose best = p;
    double bestCorr = -2;
    int startCount = 0;
    for (int it = 0; it < iterations; ++it) {
        const double c = std::cos(p.phi), s = std::sin(p.phi);
        const float cf = float(c), sf = float(s), mx = float(p.mx), my = float(p.my);
        const float ex = std::abs(cf) * rf.reachX + std::abs(sf) * rf.reachY + kEdge;
        const float ey = std::abs(sf) * rf.reachX + std::abs(cf) * rf.reachY + kEdge;
        StepSums sum;
        const bool within
            = mx - ex >= 0.0f && my - ey >= 0.0f && mx + ex < float(img.cols - 1) && my + ey < float(img.rows - 1);
        if (within && sloped)
            stepSums<false, true>(rf, img, cf, sf, mx, my, sum);
        else if (within)
            stepSums<false>(rf, img, cf, sf, mx, my, sum);
        else
            stepSums<true>(rf, img, cf, sf, mx, my, sum);
        const int cnt = sum.cnt;
        if (cnt < 12)
            return -1;
        if (it == 0) {
            startCount = cnt;
        } else if (cnt < startCount && cnt < kMinOverlap * double(rf.dx.size())) {
            p = best; // run out of the window
            return bestCorr;
        }
        const double mi = sum.si / cnt, mt = sum.st / cnt;
        const double vi = std::max(sum.sii / cnt - mi * mi, 1e-6);
        const double vt = std::max(sum.stt / cnt - mt * mt, 1e-6);
        corr = (sum.sit / cnt - mi * mt) / std::sqrt(vi * vt);
        if (within && sloped)
            corr = slopedCorrelation(rf, sum, corr);
        if (it >= 2 && corr < hopeless)
            return corr;
        if (corr > bestCorr) {
            bestCorr = corr;
            best = p;
        }
        const double gain = std::clamp(std::sqrt(vt / vi), 0.25, 4.0);

        // Normal equations of (shift x, shift y, rotation) for the residual
        // e = (v - mi) gain + mt - t, summed as b = sum j e.
        double b[3];
        for (int r = 0; r < 3; ++r)
            b[r] = gain * (sum.sjv[r] - mi * sum.sj[r]) + mt * sum.sj[r] - sum.sjt[r];
        if (within && sloped) {
            // The residual's slope (ex, ey) over the samples' offsets from
            // their mean, and its share of b taken out.
            const double n = cnt, cx = rf.sx / n, cy = rf.sy / n;
            const double ux = gain * (sum.svx - mi * rf.sx) + mt * rf.sx - rf.stx;
            const double uy = gain * (sum.svy - mi * rf.sy) + mt * rf.sy - rf.sty;
            const cv::Vec2d e = rf.slopeInverse * cv::Vec2d(ux, uy);
            if (rf.slopeOk)
                for (int r = 0; r < 3; ++r)
                    b[r] -= e[0] * (rf.sjx[r] - rf.sj[r] * cx) + e[1] * (rf.sjy[r] - rf.sj[r] * cy);
        }
        const double(&h)[3][3] = sum.h;
        double d[3] = {0, 0, 0};
        if (rotate) {
            const cv::Matx33d hm(h[0][0], h[0][1], h[0][2], h[0][1], h[1][1], h[1][2], h[0][2], h[1][2], h[2][2]);
            cv::Vec3d x;
            if (!cv::solve(hm, cv::Vec3d(b[0], b[1], b[2]), x, cv::DECOMP_CHOLESKY))
                return -1;
            d[0] = x[0];
            d[1] = x[1];
            d[2] = x[2];
        } else {
            const double det = h[0][0] * h[1][1] - h[0][1] * h[0][1];
            if (std::abs(det) < 1e-12)
                return -1;
            d[0] = (h[1][1] * b[0] - h[0][1] * b[1]) / det;
            d[1] = (h[0][0] * b[1] - h[0][1] * b[0]) / det;
        }
        // Keep each step inside the basin of the level.
        d[0] = std::clamp(d[0], -2.0, 2.0);
        d[1] = std::clamp(d[1], -2.0, 2.0);
        d[2] = std::clamp(d[2], -0.05, 0.05);
        p.phi -= d[2];
        const double c2 = std::cos(p.phi), s2 = std::sin(p.phi);
        p.mx -= c2 * d[0] + s2 * d[1];
        p.my -= -s2 * d[0] + c2 * d[1];
        if (std::abs(d[0]) < tolerance && std::abs(d[1]) < tolerance && std::abs(d[2]) < 5e-3 * tolerance)
            return corr;
    }
    if (bestCorr > corr) {
        p = best;
        return bestCorr;
    }
    return corr;
}

// The window under the pose, in the level's template frame, and the model's
// pixels that land inside the window (255) or outside it (0); `inside` may
// share the model's mask: it is read only.
void warpUnderPose(const Level& lv, const cv::Mat& img, const Pose& p, cv::Mat& warped, cv::Mat& inside)
{
    const double c = std::cos(p.phi), s = std::sin(p.phi);
    // Template pixel t -> window R(phi) (t - centre) + m.
    const cv::Matx23d a(c, s, p.mx - c * lv.cx - s * lv.cy, -s, c, p.my + s * lv.cx - c * lv.cy);
    cv::warpAffine(img, warped, a, lv.t8.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    // When the template's corners land inside the window, so does every
    // pixel between them.
    bool within = true;
    for (const cv::Point2d t : {cv::Point2d(0, 0), cv::Point2d(lv.t8.cols - 1, 0), cv::Point2d(0, lv.t8.rows - 1),
                                cv::Point2d(lv.t8.cols - 1, lv.t8.rows - 1)}) {
        const double u = a(0, 0) * t.x + a(0, 1) * t.y + a(0, 2), v = a(1, 0) * t.x + a(1, 1) * t.y + a(1, 2);
        within = within && u >= 0 && v >= 0 && u <= img.cols - 1 && v <= img.rows - 1;
    }
    if (within) {
        inside = lv.mask;
        return;
    }
    cv::Mat ones(img.size(), CV_8UC1, cv::Scalar(255));
    cv::warpAffine(ones, inside, a, lv.t8.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    cv::bitwise_and(inside, lv.mask, inside);
}

// The camera's white and black: a window pixel there only tells that the
// part is at least (at most) that bright.
constexpr int kClipHigh = 254, kClipLow = 1;

// Pixels of the warped window (of the template's size) that sit in an area
// clipped to white or to black (over their whole 3 x 3 neighbourhood) where
// the template is not clipped: under a brighter light a highlight saturates,
// and comparing it as it is would count the light against the place. Empty
// when there is none; the window's scattered clipped pixels (camera noise
// on a black or white surface) are not an area and stay.
cv::Mat censoredUnder(const cv::Mat& warped, const cv::Mat& t8)
{
    double lo = 0, hi = 0;
    cv::minMaxLoc(warped, &lo, &hi);
    if (hi < kClipHigh && lo > kClipLow)
        return {};
    const cv::Mat box = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat high, low;
    cv::erode(warped >= kClipHigh, high, box, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::erode(warped <= kClipLow, low, box, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::Mat out = (high & (t8 < kClipHigh)) | (low & (t8 > kClipLow));
    if (cv::countNonZero(out) == 0)
        return {};
    return out;
}

// Dense masked normalised correlation of the window under the pose, with
// the light taken as a gain, an offset and a slope across the region (a
// light that falls off across the part moves neither the score nor the
// place that scores best).
double denseScore(const Level& lv, const cv::Mat& img, const Pose& p, double* cover = nullptr)
{
    cv::Mat warped, inside;
    warpUnderPose(lv, img, p, warped, inside);
    double n = cv::countNonZero(inside);
    const double all = cv::countNonZero(lv.mask);
    if (cover)
        *cover = n / std::max(all, 1.0);
    if (n < 0.5 * all || n < 16)
        return -1; // most of the part lies outside the window
    const cv::Mat censored = censoredUnder(warped, lv.t8);
    if (!censored.empty()) {
        cv::Mat seen; // a new image: `inside` may be the model's own mask
        cv::bitwise_and(inside, ~censored, seen);
        inside = seen;
        n = cv::countNonZero(inside);
        if (n < 0.25 * all || n < 16)
            return 0; // too little of the part is seen unclipped to tell
    }
    const Flat& fl = lv.flat;
    if (inside.data == lv.mask.data && fl.valid) {
        // The whole model inside: the template's fit is the model's, and
        // the window's follows from its sums against the offsets.
        cv::Mat w;
        warped.convertTo(w, CV_32F);
        if (!fl.whole)
            w = w.mul(fl.maskF);
        const cv::Vec3d b(cv::sum(w)[0], w.dot(fl.ux), w.dot(fl.uy));
        const double ww = w.dot(w) - b.dot(fl.inverse * b);
        if (ww < 1e-6 * n || fl.tt < 1e-6 * n)
            return 0;
        return w.dot(fl.t) / std::sqrt(ww * fl.tt);
    }
    cv::Mat inf, wf, tf;
    inside.convertTo(inf, CV_32F, 1.0 / 255.0);
    warped.convertTo(wf, CV_32F);
    lv.t8.convertTo(tf, CV_32F);
    wf = wf.mul(inf);
    tf = tf.mul(inf);
    const Plane plane = planeOver(inf, n);
    if (!removePlane(wf, inf, plane) || !removePlane(tf, inf, plane))
        return 0;
    const double ww = wf.dot(wf), tt = tf.dot(tf);
    if (ww < 1e-6 * n || tt < 1e-6 * n)
        return 0;
    return wf.dot(tf) / std::sqrt(ww * tt);
}

// The gray correlation of the pose with window and template both smoothed
// by a Gaussian of `sigma` pixels of the level, over the model's pixels that
// stay clear of the window's edge. On sharp repeating detail the sub-pixel
// phase at which the window is sampled weighs on the plain score as much as
// a faint outline does; smoothed, two places compare by what they show.
double smoothScore(const Level& lv, const cv::Mat& img, const Pose& p, double sigma)
{
    cv::Mat warped, under, inside;
    warpUnderPose(lv, img, p, warped, under);
    const int reach = int(std::ceil(3 * sigma));
    cv::erode(under, inside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1)),
              cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    const double n = cv::countNonZero(inside);
    if (n < 16)
        return -1;
    cv::Mat wf, tf;
    warped.convertTo(wf, CV_32F);
    lv.t8.convertTo(tf, CV_32F);
    cv::GaussianBlur(wf, wf, cv::Size(0, 0), sigma);
    cv::GaussianBlur(tf, tf, cv::Size(0, 0), sigma);
    cv::Scalar mi, si, mt, st;
    cv::meanStdDev(wf, mi, si, inside);
    cv::meanStdDev(tf, mt, st, inside);
    if (si[0] < 1e-3 || st[0] < 1e-3)
        return 0;
    wf -= mi;
    tf -= mt;
    cv::Mat inf;
    inside.convertTo(inf, CV_32F, 1.0 / 255.0);
    return wf.mul(inf).dot(tf) / (n * si[0] * st[0]);
}

// Correlation of the template's gradients (turned by the pose) with the
// window's gradients at the sample points. Unlike the gray correlation it is
// carried by the fine detail of the part, so smooth unrelated scenes do not
// reach it by chance.
double gradientScore(const Level& lv, const cv::Mat& img, const Pose& p)
{
    const double c = std::cos(p.phi), s = std::sin(p.phi);
    double stt = 0, sii = 0, sti = 0;
    size_t inside = 0, censored = 0;
    for (const Sample& q : lv.samples) {
        const double wx = c * q.dx + s * q.dy + p.mx;
        const double wy = -s * q.dx + c * q.dy + p.my;
        float l, r, u, d;
        if (!bilinear(img, wx - 1, wy, l) || !bilinear(img, wx + 1, wy, r) || !bilinear(img, wx, wy - 1, u)
            || !bilinear(img, wx, wy + 1, d))
            continue;
        ++inside;
        // Inside an area clipped to white or black the window shows no
        // gradient whatever the part has there.
        if (std::min({l, r, u, d}) >= kClipHigh || std::max({l, r, u, d}) <= kClipLow) {
            ++censored;
            continue;
        }
        const double gx = 0.5 * (r - l), gy = 0.5 * (d - u);
        const double tx = c * q.gx + s * q.gy, ty = -s * q.gx + c * q.gy;
        stt += tx * tx + ty * ty;
        sii += gx * gx + gy * gy;
        sti += tx * gx + ty * gy;
    }
    if (inside < lv.samples.size() / 2 || inside < 12)
        return -1;
    if (inside - censored < std::max<size_t>(12, lv.samples.size() / 4) || stt <= 0 || sii <= 0)
        return 0;
    return sti / std::sqrt(stt * sii);
}

// Best first; poses that converged onto one another (within a pixel at the
// template's rim) are kept once.
void sortDistinct(std::vector<Pose>& poses, const Level& lv)
{
    std::sort(poses.begin(), poses.end(), [](const Pose& a, const Pose& b) { return a.score > b.score; });
    const double rim = std::max(1.0, 0.5 * std::hypot(lv.t8.cols, lv.t8.rows));
    std::vector<Pose> out;
    for (const Pose& p : poses) {
        bool same = false;
        for (const Pose& q : out)
            same = same || (std::hypot(p.mx - q.mx, p.my - q.my) < 1.0 && std::abs(p.phi - q.phi) * rim < 1.0);
        if (!same)
            out.push_back(p);
    }
    poses.swap(out);
}

// The stages of a search, in order: the coarse score maps of every rotation
// at the top search level, the peaks picked from them, the refinement of the
// peaks down to full resolution, and the scoring of the final pose.

// Score maps of the coarse search: masked normalised correlation of every
// rotation at every position where at least kMinOverlap of the model lies
// inside the window (a part near the frame edge may hang out of it). The
// window is padded with invalid pixels for that; map pixel (0, 0) puts the
// template's corner at (-padX, -padY) of the window.
struct CoarseMaps {
    std::vector<cv::Mat> maps; // one per rotation of the search level
    int padX = 0, padY = 0;
};

// Valid cross-correlation into `prod` (a buffer of the spectra's size), as
// correlate() does; returns the valid part.
cv::Mat correlateInto(const cv::Mat& imageSpectrum, const cv::Mat& templSpectrum, cv::Size valid, cv::Mat& prod)
{
    cv::mulSpectrums(imageSpectrum, templSpectrum, prod, 0, true);
    cv::dft(prod, prod, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE, valid.height);
    return prod(cv::Rect(0, 0, valid.width, valid.height));
}

// Builds what the search of windows of `padded` size (the window with its
// invalid margins) needs beyond the window's content.
void prepareWindow(const Coarse& cs, cv::Size padded, cv::Rect inner, cv::Size positions)
{
    cs.spectraFor = padded;
    cs.dftSize = cv::Size(cv::getOptimalDFTSize(padded.width), cv::getOptimalDFTSize(padded.height));
    cs.maskSpectrum = spectrum(cs.commonMask, cs.dftSize);
    cs.rotationSpectra.clear();
    for (const Rotation& r : cs.rotations)
        cs.rotationSpectra.push_back(spectrum(r.zeroed, cs.dftSize));
    cv::Mat valid(padded, CV_32F, cv::Scalar(0));
    valid(inner).setTo(1.0);
    const cv::Mat fv = spectrum(valid, cs.dftSize);
    cs.count = correlate(fv, cs.maskSpectrum, positions).clone();
    const float needCount = float(kMinOverlap * cs.commonCount);
    cs.partial = false;
    for (int r = 0; r < cs.count.rows && !cs.partial; ++r) {
        const float* n = cs.count.ptr<float>(r);
        for (int c = 0; c < cs.count.cols; ++c)
            cs.partial = cs.partial || (n[c] >= needCount && n[c] < cs.commonCount - 0.5);
    }
    cs.inside.clear();
    if (cs.partial)
        for (const cv::Mat& rs : cs.rotationSpectra)
            cs.inside.push_back(correlate(fv, rs, positions).clone());
    cs.window = cv::Mat(cs.dftSize, CV_32F, cv::Scalar(0));
    cs.window2 = cv::Mat(cs.dftSize, CV_32F, cv::Scalar(0));
    cs.products.resize(cs.rotations.size());
}

// Takes out of `w` (float) its least-squares slope across and down (the
// plane fit of removePlane, in closed form for a whole rectangle and
// without images of the offsets: this runs every search). At the
// coarse level a light that falls off across the window can outweigh a
// faint texture there, and the correlation under the model then follows the
// light; the window's mean is left (the correlation does not see it).
void removeSlope(cv::Mat& w)
{
    const double cx = 0.5 * (w.cols - 1), cy = 0.5 * (w.rows - 1);
    double sx = 0, sy = 0;
    for (int r = 0; r < w.rows; ++r) {
        const float* v = w.ptr<float>(r);
        double row = 0, across = 0;
        for (int c = 0; c < w.cols; ++c) {
            row += v[c];
            across += v[c] * (c - cx);
        }
        sx += across;
        sy += row * (r - cy);
    }
    // Sums of squared offsets from the centre, across and down.
    const double xx = w.rows * (double(w.cols) * (double(w.cols) * w.cols - 1) / 12.0);
    const double yy = w.cols * (double(w.rows) * (double(w.rows) * w.rows - 1) / 12.0);
    const float kx = xx > 0 ? float(sx / xx) : 0.0f, ky = yy > 0 ? float(sy / yy) : 0.0f;
    for (int r = 0; r < w.rows; ++r) {
        float* v = w.ptr<float>(r);
        const float dy = ky * float(r - cy);
        for (int c = 0; c < w.cols; ++c)
            v[c] -= kx * float(c - cx) + dy;
    }
}

CoarseMaps coarseScores(const Coarse& cs, const Level& tl, const cv::Mat& wt)
{
    CoarseMaps out;
    out.padX = tl.t8.cols / 4;
    out.padY = tl.t8.rows / 4;
    const cv::Size padded(wt.cols + 2 * out.padX, wt.rows + 2 * out.padY);
    const cv::Rect inner(out.padX, out.padY, wt.cols, wt.rows);
    const cv::Size positions(padded.width - tl.t8.cols + 1, padded.height - tl.t8.rows + 1);
    if (cs.spectraFor != padded)
        prepareWindow(cs, padded, inner, positions);
    // The window into the padded buffers (their margins stay zero).
    cv::Mat w = cs.window(inner), w2 = cs.window2(inner);
    wt.convertTo(w, CV_32F);
    if (cs.highPass > 0) {
        cv::Mat blur;
        cv::GaussianBlur(w, blur, cv::Size(), cs.highPass, cs.highPass, cv::BORDER_REPLICATE);
        w -= blur;
    } else if (cs.slopeFree) {
        removeSlope(w);
    }
    cv::multiply(w, w, w2);
    cv::dft(cs.window, cs.spectrumW, 0, padded.height);
    cv::dft(cs.window2, cs.spectrumW2, 0, padded.height);
    const cv::Mat& sn = cs.count;
    const cv::Mat sw = correlateInto(cs.spectrumW, cs.maskSpectrum, positions, cs.sums);
    const cv::Mat sw2 = correlateInto(cs.spectrumW2, cs.maskSpectrum, positions, cs.sums2);
    const float needCount = float(kMinOverlap * cs.commonCount);
    // Window mean and spread under the model at every position.
    cs.meanW.create(sn.size(), CV_32F);
    cs.base.create(sn.size(), CV_32F);
    for (int r = 0; r < sn.rows; ++r) {
        const float* n = sn.ptr<float>(r);
        const float* a = sw.ptr<float>(r);
        const float* a2 = sw2.ptr<float>(r);
        float* m = cs.meanW.ptr<float>(r);
        float* o = cs.base.ptr<float>(r);
        for (int c = 0; c < sn.cols; ++c) {
            o[c] = 0;
            m[c] = 0;
            if (n[c] < needCount)
                continue;
            m[c] = a[c] / n[c];
            const double varW = a2[c] - double(a[c]) * a[c] / n[c];
            // Where the model hangs out of the window, its part inside is
            // taken to have the whole model's spread: good enough to
            // nominate candidates, which the refinement scores properly.
            if (varW > 1e-3)
                o[c] = float(1.0 / std::sqrt(varW * n[c] / cs.commonCount));
        }
    }
    out.maps.resize(cs.rotations.size());
    for (size_t k = 0; k < cs.rotations.size(); ++k) {
        cv::Mat& map = out.maps[k];
        map = correlateInto(cs.spectrumW, cs.rotationSpectra[k], positions, cs.products[k]);
        // Where the model hangs out, the zero-mean model is no longer
        // zero-mean over the part inside: the window mean is taken out
        // explicitly.
        const float scale = float(1.0 / std::sqrt(cs.rotations[k].energy));
        for (int r = 0; r < map.rows; ++r) {
            float* v = map.ptr<float>(r);
            const float* m = cs.meanW.ptr<float>(r);
            const float* o = cs.base.ptr<float>(r);
            const float* in = cs.partial ? cs.inside[k].ptr<float>(r) : nullptr;
            for (int c = 0; c < map.cols; ++c) {
                const float centred = in ? v[c] - m[c] * in[c] : v[c];
                v[c] = std::min(centred * o[c] * scale, 1.0f);
            }
        }
    }
    return out;
}

struct Peak {
    float v;
    int x, y, k; // map position and rotation index
};

// Local maxima (over the 8 neighbours of one map) of at least floorScore,
// best first; of peaks within 2 pixels and 3 rotations of a better one only
// the better is kept, up to kCandidates. A periodic surface fits at several
// places alike: peaks at other places (placeSep pixels from every chosen
// one) that come within kPlaceMargin of the best join them, up to kPlaces.
// *places tells whether the chosen peaks hold more than one such place.
std::vector<Peak> pickPeaks(const std::vector<cv::Mat>& maps, float floorScore, int placeSep, bool* places)
{
    std::vector<Peak> peaks;
    for (size_t k = 0; k < maps.size(); ++k) {
        const cv::Mat& r = maps[k];
        for (int yy = 0; yy < r.rows; ++yy) {
            const float* row = r.ptr<float>(yy);
            for (int xx = 0; xx < r.cols; ++xx) {
                const float v = row[xx];
                if (v < floorScore)
                    continue;
                bool isMax = true;
                for (int dy = -1; dy <= 1 && isMax; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = xx + dx, w = yy + dy;
                        if ((dx || dy) && u >= 0 && w >= 0 && u < r.cols && w < r.rows && r.at<float>(w, u) > v) {
                            isMax = false;
                            break;
                        }
                    }
                if (isMax)
                    peaks.push_back({v, xx, yy, int(k)});
            }
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.v > b.v; });
    std::vector<Peak> chosen;
    for (const Peak& pk : peaks) {
        bool near = false;
        for (const Peak& c : chosen)
            if (std::abs(c.x - pk.x) <= 2 && std::abs(c.y - pk.y) <= 2 && std::abs(c.k - pk.k) <= 3)
                near = true;
        if (!near)
            chosen.push_back(pk);
        if (int(chosen.size()) >= kCandidates)
            break;
    }
    *places = false;
    if (chosen.empty())
        return chosen;
    const float close = chosen.front().v - float(kPlaceMargin);
    const auto apart = [placeSep](const Peak& a, const Peak& b) {
        return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) >= placeSep;
    };
    for (size_t i = 1; i < chosen.size(); ++i)
        *places = *places || (chosen[i].v >= close && apart(chosen[i], chosen[0]));
    for (const Peak& pk : peaks) {
        if (pk.v < close || int(chosen.size()) >= kPlaces)
            break;
        if (std::all_of(chosen.begin(), chosen.end(), [&](const Peak& c) { return apart(c, pk); })) {
            chosen.push_back(pk);
            *places = true;
        }
    }
    return chosen;
}

// The best pose moved by each period of the template (turned with it) and
// refined at full resolution: on a repeating surface the refinement may have
// run onto a neighbour of the true place. Once more when the best moved.
void addRepeats(std::vector<Pose>& poses, const Level& l0, const cv::Mat& img, const std::vector<cv::Point>& periods,
                bool rotate, double hopeless)
{
    for (int round = 0; round < 2 && !poses.empty(); ++round) {
        const Pose from = poses.front();
        const double c = std::cos(from.phi), s = std::sin(from.phi);
        for (const cv::Point& v : periods) {
            Pose q = from;
            q.mx += c * v.x + s * v.y;
            q.my += -s * v.x + c * v.y;
            q.score = refine(l0, img, q, rotate, 12, kSettleFull, hopeless, true);
            if (q.score > 0)
                poses.push_back(q);
        }
        sortDistinct(poses, l0);
        if (std::hypot(poses.front().mx - from.mx, poses.front().my - from.my) < 1.0)
            break;
    }
}

// Every place of a lattice (a floor plate, a grate) that fits the window:
// the best pose moved by each whole number of the two periods, where at
// least kMinOverlap of the model stays inside. The coarse levels smooth the
// lattice away or alias it, so that any of its places may come out on top
// there; the surface's own irregularities, which tell the right one, show at
// the finer levels. Each place is taken a few steps at half resolution, and
// the best few of them down to full resolution.
void addLatticePlaces(std::vector<Pose>& poses, const std::vector<Level>& levels, const std::vector<cv::Mat>& pyr,
                      const std::vector<cv::Point2d>& lattice, bool rotate)
{
    if (poses.empty() || lattice.size() != 2)
        return;
    const Level& l0 = levels[0];
    const double w = l0.t8.cols, h = l0.t8.rows;
    const double cols = pyr[0].cols, rows = pyr[0].rows;
    // Share of the model's box inside the window with its centre at (x, y).
    const auto overlap = [&](double x, double y) {
        const double left = x - l0.cx, top = y - l0.cy;
        const double ox = std::min(left + w, cols) - std::max(left, 0.0);
        const double oy = std::min(top + h, rows) - std::max(top, 0.0);
        return ox <= 0 || oy <= 0 ? 0.0 : ox * oy / (w * h);
    };
    const int fine = levels.size() > 1 ? 1 : 0;
    const double scale = 1.0 / (1 << fine);
    // The lattices through the best few places: the surface may repeat on a
    // larger scale too (a plate's pattern of tiles), by a move that is not a
    // whole number of the fine periods.
    // The lattice's cell (a turn keeps its area): periods nearly parallel
    // span no lattice to count out.
    const double det = lattice[0].x * lattice[1].y - lattice[0].y * lattice[1].x;
    if (std::abs(det) < 1.0)
        return;
    std::vector<Pose> nodes;
    std::vector<cv::Point2d> taken; // full-resolution centres tried
    const auto tried = [&taken](double x, double y) {
        for (const cv::Point2d& t : taken)
            if (std::hypot(t.x - x, t.y - y) < kDistinct)
                return true;
        return false;
    };
    int seeds = 0;
    for (size_t k = 0; k < poses.size() && seeds < kLatticeSeeds; ++k) {
        const Pose from = poses[k];
        if (tried(from.mx, from.my))
            continue;
        ++seeds;
        taken.emplace_back(from.mx, from.my);
        const double c = std::cos(from.phi), s = std::sin(from.phi);
        const cv::Point2d a(c * lattice[0].x + s * lattice[0].y, -s * lattice[0].x + c * lattice[0].y);
        const cv::Point2d b(c * lattice[1].x + s * lattice[1].y, -s * lattice[1].x + c * lattice[1].y);
        // Periods counted out to cover the window: a move (dx, dy) is
        // i a + j b with (i, j) = inverse(a b) (dx, dy).
        const int ri = int(std::ceil((std::abs(b.y) * cols + std::abs(b.x) * rows) / std::abs(det)));
        const int rj = int(std::ceil((std::abs(a.y) * cols + std::abs(a.x) * rows) / std::abs(det)));
        for (int i = -ri; i <= ri; ++i)
            for (int j = -rj; j <= rj; ++j) {
                Pose q = from;
                q.mx += i * a.x + j * b.x;
                q.my += i * a.y + j * b.y;
                q.score = overlap(q.mx, q.my);
                if (q.score >= kMinOverlap && !tried(q.mx, q.my)) {
                    taken.emplace_back(q.mx, q.my);
                    nodes.push_back(q);
                }
            }
    }
    // The places that show the most of the model first; each taken a few
    // steps at the finer level, scored by its correlation there.
    std::stable_sort(nodes.begin(), nodes.end(), [](const Pose& p, const Pose& q) { return p.score > q.score; });
    if (nodes.size() > size_t(kLatticeNodes))
        nodes.resize(size_t(kLatticeNodes));
    for (Pose& q : nodes) {
        q.mx *= scale;
        q.my *= scale;
        q.score = refine(levels[size_t(fine)], pyr[size_t(fine)], q, rotate, kLatticeSteps, kSettleCoarse, -1.0);
    }
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](const Pose& q) { return !(q.score > 0); }), nodes.end());
    std::sort(nodes.begin(), nodes.end(), [](const Pose& p, const Pose& q) { return p.score > q.score; });
    if (nodes.size() > size_t(kLatticeKeep))
        nodes.resize(size_t(kLatticeKeep));
    for (Pose q : nodes) {
        if (fine > 0)
            q.score = refine(levels[size_t(fine)], pyr[size_t(fine)], q, rotate, 12, kSettleCoarse, -1.0);
        q.mx /= scale;
        q.my /= scale;
        q.score = refine(l0, pyr[0], q, rotate, 12, kSettleFull, -1.0, true);
        if (q.score > 0)
            poses.push_back(q);
    }
    sortDistinct(poses, l0);
}

// The peaks as poses at the top search level (parabolic sub-pixel and
// sub-step vertex), refined there and then level by level down to full
// resolution; only poses close to the best one stay in the race, at most
// `keep` of them. On a repeating model the best pose's neighbours by each
// period join at the end. Pose coordinates are those of full resolution at
// the end; empty when every candidate was lost.
std::vector<Pose> refineCandidates(const std::vector<Peak>& chosen, const CoarseMaps& cm, const Coarse& cs,
                                   const std::vector<Level>& levels, const std::vector<cv::Mat>& pyr, bool rotate,
                                   int keep, const std::vector<cv::Point>& periods, double hopeless)
{
    const std::vector<cv::Mat>& maps = cm.maps;
    const int top = cs.level;
    const Level& tl = levels[size_t(top)];
    const double step = cs.rotations.size() > 1 ? cs.rotations[1].phi - cs.rotations[0].phi : 0.0;
    std::vector<Pose> poses;
    for (const Peak& pk : chosen) {
        const cv::Mat& r = maps[size_t(pk.k)];
        Pose p;
        double ox = 0, oy = 0, ok = 0;
        if (pk.x > 0 && pk.x < r.cols - 1)
            ox = vertex(r.at<float>(pk.y, pk.x - 1), pk.v, r.at<float>(pk.y, pk.x + 1));
        if (pk.y > 0 && pk.y < r.rows - 1)
            oy = vertex(r.at<float>(pk.y - 1, pk.x), pk.v, r.at<float>(pk.y + 1, pk.x));
        if (pk.k > 0 && pk.k + 1 < int(maps.size()))
            ok = vertex(maps[size_t(pk.k - 1)].at<float>(pk.y, pk.x), pk.v,
                        maps[size_t(pk.k + 1)].at<float>(pk.y, pk.x));
        p.mx = pk.x + ox + tl.cx - cm.padX;
        p.my = pk.y + oy + tl.cy - cm.padY;
        p.phi = cs.rotations[size_t(pk.k)].phi + ok * step;
        p.score = refine(tl, pyr[size_t(top)], p, rotate, 20, kSettleCoarse, hopeless, slopeFits(tl));
        if (p.score > 0)
            poses.push_back(p);
    }
    if (poses.empty())
        return poses;
    sortDistinct(poses, tl);

    for (int l = top - 1; l >= 0; --l) {
        const double best = poses.front().score;
        std::vector<Pose> next;
        for (Pose p : poses) {
            if (p.score < best - (keep > kKeep ? kPlacesSpread : 0.05) || int(next.size()) >= keep)
                continue;
            p.mx = p.mx * 2;
            p.my = p.my * 2;
            p.score = refine(levels[size_t(l)], pyr[size_t(l)], p, rotate, 12, l == 0 ? kSettleFull : kSettleCoarse,
                             hopeless, l == 0 || slopeFits(levels[size_t(l)]));
            if (p.score > 0)
                next.push_back(p);
        }
        if (next.empty())
            return next;
        sortDistinct(next, levels[size_t(l)]);
        poses.swap(next);
    }
    if (!periods.empty())
        addRepeats(poses, levels[0], pyr[0], periods, rotate, hopeless);
    return poses;
}

Pose atLevel(const Pose& p, int l)
{
    Pose q = p;
    q.mx = p.mx / (1 << l);
    q.my = p.my / (1 << l);
    return q;
}

// The refined pose (full resolution) with the best final score: the lower of
// the dense gray correlation and the gradient correlation at their scoring
// levels. Poses turned beyond the angle range (plus a degree) are out. Score
// -1 when none is left. *rival: the best scored pose at another place
// (kDistinct pixels or more away), score -1 when there is none.
Pose finalPose(const std::vector<Pose>& poses, const std::vector<Level>& levels, const std::vector<cv::Mat>& pyr,
               int denseLevel, int gradientLevel, bool rotate, double angleCentre, double angleRange, Pose* rival,
               std::vector<Pose>& scored)
{
    const double limitPhi = (angleRange + 1.0) * kPi / 180.0;
    const double centrePhi = angleCentre * kPi / 180.0;
    const size_t dl = size_t(denseLevel), gl = size_t(gradientLevel);
    scored.clear();
    Pose bestPose;
    for (Pose p : poses) {
        if (rotate && std::abs(p.phi - centrePhi) > limitPhi)
            continue;
        p.score = std::min(denseScore(levels[dl], pyr[dl], atLevel(p, denseLevel)),
                           gradientScore(levels[gl], pyr[gl], atLevel(p, gradientLevel)));
        scored.push_back(p);
        if (p.score > bestPose.score)
            bestPose = p;
    }
    *rival = Pose();
    for (const Pose& p : scored)
        if (std::hypot(p.mx - bestPose.mx, p.my - bestPose.my) >= kDistinct && p.score > rival->score)
            *rival = p;
    return bestPose;
}

// A close contest between places of a repeating surface, settled at full
// resolution: the places scoring within kContest of the best are scored
// again there, where fine detail that the scoring level smooths away may
// tell them apart, and a place that shows notably less of the model than
// another (hanging out of the window) does not count against it. `best`
// and `rival` become the winner and the best other place (score -1 when
// none); the scores they carry stay those of finalPose; *full and
// *rivalFull are their full-resolution scores.
void settleContest(const std::vector<Pose>& scored, const Level& l0, const cv::Mat& img, Pose& best, Pose& rival,
                   double* full, double* rivalFull)
{
    struct Entry {
        Pose p;
        double full, cover;
    };
    std::vector<Entry> entries;
    double mostCover = 0;
    for (const Pose& p : scored) {
        if (p.score < best.score - kContest)
            continue;
        Entry e{p, 0, 0};
        e.full = denseScore(l0, img, p, &e.cover);
        mostCover = std::max(mostCover, e.cover);
        entries.push_back(e);
    }
    const Entry* win = nullptr;
    for (const Entry& e : entries)
        if (e.cover >= mostCover - kCoverMargin && (!win || e.full > win->full))
            win = &e;
    if (!win)
        return;
    best = win->p;
    *full = win->full;
    rival = Pose();
    *rivalFull = -1;
    for (const Entry& e : entries)
        if (e.cover >= mostCover - kCoverMargin && std::hypot(e.p.mx - best.mx, e.p.my - best.my) >= kDistinct
            && e.full > *rivalFull) {
            rival = e.p;
            *rivalFull = e.full;
        }
}

} // namespace

bool FindShape::Find(const cv::Mat& window, double minScore, double* x, double* y, double* score, double* angle) const
{
    if (!m || !imaging::isGray8(window))
        return false;
    if (window.cols < m->width || window.rows < m->height)
        return false;
    const bool found = imaging::guarded("FindShape::Find", false, [&] {
        const Model& md = *m;
        // The finer search level, unless the window holds so many positions
        // there that the deeper one pays.
        const Coarse* pick = &md.coarse.front();
        if (md.coarse.size() > 1) {
            const Level& lv = md.levels[size_t(pick->level)];
            const double px = (window.cols >> pick->level) - lv.t8.cols * 0.5 + 1;
            const double py = (window.rows >> pick->level) - lv.t8.rows * 0.5 + 1;
            if (px * py > kDeepPositions)
                pick = &md.coarse[1];
        }
        const Coarse& cs = *pick;
        const int top = cs.level;
        std::vector<cv::Mat>& pyr = md.pyramid; // its buffers serve the next search
        pyr.resize(size_t(std::max({top, md.denseLevel, md.gradientLevel}) + 1));
        pyr[0] = window;
        for (size_t l = 1; l < pyr.size(); ++l)
            cv::pyrDown(pyr[l - 1], pyr[l]);

        const double need = minScore > 0 ? minScore : md.minScore;
        const CoarseMaps maps = coarseScores(cs, md.levels[size_t(top)], pyr[size_t(top)]);
        bool places = false;
        const std::vector<Peak> peaks = pickPeaks(maps.maps, float(std::max(0.1, need - 0.35)), kPlaceSep, &places);
        if (peaks.empty())
            return false;
        const bool rotate = md.angleRange > 0;
        const int keep = places || !md.periods.empty() ? kKeepPlaces : kKeep;
        // Unless the surface repeats (where every place stays in the race),
        // a candidate whose samples correlate below half the minimum score
        // after three steps is given up.
        const double hopeless = keep == kKeep ? 0.5 * need : -1.0;
        std::vector<Pose> poses
            = refineCandidates(peaks, maps, cs, md.levels, pyr, rotate, keep, md.periods, hopeless);
        if (poses.empty())
            return false;
        addLatticePlaces(poses, md.levels, pyr, md.lattice, rotate);
        Pose rival;
        std::vector<Pose> scored;
        Pose best = finalPose(poses, md.levels, pyr, md.denseLevel, md.gradientLevel, rotate, md.angleCentre,
                              md.angleRange, &rival, scored);
        if (best.score < need)
            return false;
        // Full-resolution scores of best and rival, once they compete.
        double full = 1, rivalFull = 1;
        if (rival.score >= need && rival.score > best.score - kRivalSpread) {
            settleContest(scored, md.levels[0], pyr[0], best, rival, &full, &rivalFull);
            if (best.score < need)
                return false;
        }
        if (rival.score >= need && rival.score > best.score - kRivalSpread && rivalFull > full - kRivalSpread) {
            // Another place fits nearly as well even at full resolution: a
            // surface that repeats itself. Unless its outline or its own
            // irregularities tell the places apart (compared smoothed, at
            // full resolution), a guess would misalign the frame in silence.
            const double sb = smoothScore(md.levels[0], pyr[0], best, kSmooth);
            const double sr = smoothScore(md.levels[0], pyr[0], rival, kSmooth);
            if (sr > sb - kAmbiguous) {
                LOG(WARNING) << "FindShape::Find: two places "
                             << std::lround(std::hypot(rival.mx - best.mx, rival.my - best.my))
                             << " px apart fit alike (scores " << sb << ", " << sr << "): part not found";
                return false;
            }
        }
        // Shift of the frame = model centre - found centre (frame pixels);
        // the caller subtracts the window corner from x, y.
        if (x)
            *x = md.frameCx - best.mx;
        if (y)
            *y = md.frameCy - best.my;
        if (score)
            *score = best.score;
        if (angle) {
            // Reported within +-180 degrees of the range centre.
            double deg = rotate ? -best.phi * 180.0 / kPi : 0.0;
            deg = md.angleCentre + std::remainder(deg - md.angleCentre, 360.0);
            *angle = deg;
        }
        return true;
    });
    if (!m->pyramid.empty())
        m->pyramid[0].release(); // the caller's window
    return found;
}
