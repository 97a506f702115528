#include "vision/imaging/findshapeanalysis.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace imaging::shape {

namespace {

constexpr int kMaxLevels = 6;
constexpr int kCoarseMinSide = 16;    // shortest template side at the top level
constexpr int kCoarseMinArea = 1000;  // template pixels at the top level
constexpr int kSamplesFull = 2000;    // gradient samples of the refinement at full resolution
constexpr int kSamplesCoarse = 1000;  // ... and at the coarser levels
constexpr int kVerifyMaxArea = 40000; // template pixels of the scoring level ...
constexpr int kVerifyMinArea = 400;   // ... and at least, when above full resolution
constexpr double kPeriodScore = 0.7;  // self-match of the template that counts as a repeat
constexpr int kPeriods = 8;           // periods tried around the best pose
constexpr int kDeepMinSide = 10;      // the deeper search level for large windows ...
constexpr int kDeepMinArea = 600;
// A smooth surface of strong shading correlates almost alike everywhere at
// the search level, and a light slope moves its best place: it is searched
// on what is left once a blur of this many pixels (of the level) is taken
// out of template and window.
constexpr double kSmoothHighPass = 2.0;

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
//
// A part's straight edge moved along itself still fits: where it is the
// strongest structure of the region, it carries the correlation at every
// shift along it, and so at any place along it where the texture beside it
// happens to correlate a little. Such a move is judged by what it changes:
// the correlation it keeps all along the way there (its lowest, at sub-pixel
// shifts on the straight way from no shift to the period) is what the edge
// holds, and the period fits alike only where the rest fits alike too, as
// the rest of a repeating surface does. A move that changes the region
// nowhere on the way by more than the camera's noise does (a straight edge
// with nothing beside it) leaves nothing to tell its places apart either:
// smoothed at half resolution, noise of 2 gray levels changes it by about
// 0.4 levels, noise of 5 by 0.9.
constexpr double kSelfAlike = 0.99;
constexpr int kWaySteps = 8;          // shifts on the way to a period: 1/8 .. 7/8 of it
constexpr double kMinWayChange = 1.0; // gray levels

// The template's self-correlation over the overlap at each shift up to a
// quarter of the template, at half resolution where there is one.
struct SelfCorrelation {
    cv::Mat map; // (2 ry + 1) x (2 rx + 1), no shift at the centre
    int rx = 0, ry = 0;
    int level = 0;
};

SelfCorrelation selfCorrelationOf(const std::vector<Level>& levels);
std::vector<cv::Point> periodsOf(const SelfCorrelation& self, int reach);

// A template against itself moved: the normalised correlation over the
// overlap and the change (gray levels: the standard deviation of the
// difference); both NaN where fewer than 64 pixels overlap or either side is
// flat there.
struct Moved {
    double correlation = std::nan("");
    double change = std::nan("");
};

Moved compareOver(const cv::Mat& a, const cv::Mat& b, const cv::Mat& both)
{
    Moved out;
    const int n = cv::countNonZero(both);
    if (n < 64)
        return out;
    cv::Scalar ma, sa, mb, sb;
    cv::meanStdDev(a, ma, sa, both);
    cv::meanStdDev(b, mb, sb, both);
    if (sa[0] < 1e-3 || sb[0] < 1e-3)
        return out;
    cv::Mat fa = a - ma, fb = b - mb, inside;
    both.convertTo(inside, CV_32F, 1.0 / 255.0);
    out.correlation = fa.mul(inside).dot(fb) / (n * sa[0] * sb[0]);
    out.change = std::sqrt(std::max(0.0, sa[0] * sa[0] + sb[0] * sb[0] - 2.0 * out.correlation * sa[0] * sb[0]));
    return out;
}

// t (float) against itself moved by s, over the mask pixels whose moved
// place lies on mask pixels too. A sub-pixel shift reads the moved template
// bilinearly, only where all four pixels it mixes are mask pixels.
Moved movedBy(const cv::Mat& t, const cv::Mat& mask, cv::Point2d s)
{
    cv::Mat moved, both;
    if (s.x == std::floor(s.x) && s.y == std::floor(s.y)) {
        const int dx = int(s.x), dy = int(s.y);
        const int w = t.cols - std::abs(dx), h = t.rows - std::abs(dy);
        if (w < 8 || h < 8)
            return {};
        const cv::Rect a(std::max(0, -dx), std::max(0, -dy), w, h), b(std::max(0, dx), std::max(0, dy), w, h);
        cv::bitwise_and(mask(a), mask(b), both);
        return compareOver(t(a), t(b), both);
    }
    const cv::Matx23d to(1, 0, s.x, 0, 1, s.y);
    cv::warpAffine(t, moved, to, t.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    cv::Mat inside, reach;
    mask.convertTo(inside, CV_32F, 1.0 / 255.0);
    cv::warpAffine(inside, reach, to, t.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    cv::bitwise_and(mask, reach >= 0.999f, both);
    return compareOver(t, moved, both);
}

bool fitsAlikeMoved(const std::vector<Level>& levels, const SelfCorrelation& self)
{
    const int l = levels.size() > 1 ? 1 : 0;
    const Level& lv = levels[size_t(l)];
    cv::Mat t;
    lv.t8.convertTo(t, CV_32F);
    cv::GaussianBlur(t, t, cv::Size(0, 0), kSmooth);
    for (const cv::Point& period : periodsOf(self, std::max(lv.t8.cols, lv.t8.rows) << l)) {
        const cv::Point2d p(period.x >> l, period.y >> l);
        if (p == cv::Point2d())
            continue;
        const double there = movedBy(t, lv.mask, p).correlation;
        if (!(there >= kSelfAlike))
            continue;
        // The most the move changes on the way: the correlation it keeps
        // (none below 0) and the change there.
        Moved way{1.0, 0.0};
        for (int k = 1; k < kWaySteps && way.correlation > 0; ++k) {
            const Moved at = movedBy(t, lv.mask, p * (double(k) / kWaySteps));
            if (at.correlation < way.correlation)
                way = at;
        }
        const double kept = std::max(way.correlation, 0.0);
        if (way.change < kMinWayChange || there - kept >= kSelfAlike * (1.0 - kept))
            return true;
    }
    return false;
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

// The search levels that the template's structure allows (see
// analyseShape): the primary one, whether it was chosen as a smooth surface
// of strong shading, and whether the deeper level keeps structure too;
// primary -1 when no level carries structure.
struct SearchChoice {
    int primary = -1;
    bool smooth = false;
    bool deeper = false;
};

SearchChoice chooseSearchLevels(const std::vector<Level>& levels, const Depth& depth)
{
    SearchChoice out;
    std::vector<MovedByTwo> moved(levels.size());
    std::vector<bool> known(levels.size(), false);
    const auto movedAt = [&](int l) -> const MovedByTwo& {
        if (!known[size_t(l)]) {
            moved[size_t(l)] = movedByTwo(levels[size_t(l)]);
            known[size_t(l)] = true;
        }
        return moved[size_t(l)];
    };
    const int top = int(levels.size()) - 1;
    int primary = std::min(depth.primary, top);
    while (primary > 1 && !hasStructure(movedAt(primary)))
        --primary;
    out.smooth = !hasStructure(movedAt(primary));
    if (out.smooth) {
        // A smooth surface of strong shading, searched at the coarsest
        // level where it still changes clearly when moved.
        primary = std::min(depth.primary, top);
        while (primary > 1 && !hasSmoothStructure(levels[size_t(primary)], movedAt(primary)))
            --primary;
        if (!hasSmoothStructure(levels[size_t(primary)], movedAt(primary)))
            return out;
    }
    out.primary = primary;
    out.deeper = primary < depth.top && primary + 1 <= top && hasStructure(movedAt(primary + 1));
    return out;
}

} // namespace

double minimumScore(int searchParam)
{
    const int p = std::clamp(searchParam, 0, 100);
    return p <= 10 ? 0.30 + 0.05 * p : 0.80 + 0.15 * (p - 10) / 90.0;
}

cv::Mat modelMask(const cv::Mat& templ, int maskLevel, const cv::Mat& mask)
{
    cv::Mat m0;
    if (mask.empty())
        m0 = cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255));
    else
        cv::compare(mask, std::clamp(maskLevel, 1, 255), m0, cv::CMP_GE);
    return m0;
}

FindShape::Refusal analyseShape(const cv::Mat& templ, const cv::Mat& modelPixels, int levels, ShapeAnalysis& out)
{
    if (cv::countNonZero(modelPixels) < 16)
        return FindShape::Refusal::TooSmall;
    const Depth depth = pyramidDepth(templ.size(), levels);
    out.levels = buildLevels(templ, modelPixels, depth.top);
    // The primary search level: the coarsest the size allows whose
    // structure survives there; a fine texture (a weave, a fine floor
    // plate, a faint sky) is searched finer rather than refused. Not below
    // half resolution unless the size asks for it: at full resolution the
    // camera noise alone would pass for structure. The deeper level for
    // large windows only where it keeps structure too.
    const SearchChoice choice = chooseSearchLevels(out.levels, depth);
    if (choice.primary < 0)
        return FindShape::Refusal::NoStructure;
    out.primary = choice.primary;
    out.highPass = choice.smooth ? kSmoothHighPass : 0.0;
    out.levels.resize(size_t(choice.primary + (choice.deeper ? 2 : 1)));
    scoringLevels(out.levels, out.primary, &out.denseLevel, &out.gradientLevel);
    // Longer periods than the coarse search tells apart as places.
    const SelfCorrelation self = selfCorrelationOf(out.levels);
    const int top = int(out.levels.size()) - 1;
    out.periods = periodsOf(self, (kPlaceSep + 1) << top);
    out.lattice = latticeOf(self, out.periods);
    // Places of a lattice finer than two pixels of the scoring level look
    // alike where poses are scored: trying them only adds rivals that the
    // score cannot tell from the true place.
    const double finest = 2.0 * (1 << out.denseLevel);
    if (std::any_of(out.lattice.begin(), out.lattice.end(),
                    [finest](const cv::Point2d& v) { return std::hypot(v.x, v.y) < finest; }))
        out.lattice.clear();
    // A region that fits itself moved by one of its periods as well as in
    // place (a chessboard, a grate without an outline) has two places that
    // fit alike: it is refused now, not at every frame.
    if (fitsAlikeMoved(out.levels, self))
        return FindShape::Refusal::Ambiguous;
    return FindShape::Refusal::None;
}

} // namespace imaging::shape
