#include "vision/imaging/graymatch.h"

#include "vision/imaging/imagingguard.h"
#include "vision/imaging/moveimage.h"
#include "vision/imaging/smoothing.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

// The terms a fit solves for, in order: their indices into the terms (see
// GrayMatch::kTerms); the gain's, 0, is left out where it is held at 1.
struct FitTerms {
    int index[GrayMatch::kTerms] = {};
    int count = 0;

    // Terms first .. last - 1.
    static FitTerms range(int first, int last)
    {
        FitTerms set;
        for (int t = first; t < last; ++t)
            set.index[set.count++] = t;
        return set;
    }
};

namespace {

constexpr int kTerms = GrayMatch::kTerms;
// The frame around a region without positioning that its place search reads.
constexpr int kSurround = GrayMatch::kMaxPlace + 1;
constexpr int kFree = kTerms - 2; // corrections of the templates' middle

// Fit samples: about this many mask pixels, spread over the region, from
// regions of at least kMinLightArea mask pixels; at least kMinLightSamples
// must carry weight in the end.
constexpr int kLightSamples = 600;
constexpr int kEdgeSamples = 400;   // further samples of strong structure, for the room
constexpr int kMinLightArea = 1000; // mask pixels: below, a defect may fill the region
constexpr int kMinLightSamples = 200;
// What the smoothing at a pixel reads of the camera's white and black (as
// clippedPixels marks them).
constexpr unsigned char kReadsWhite = 1, kReadsBlack = 2, kReadsBoth = 3;
// The lighting change that is taken out.
constexpr double kMinGain = 0.8, kMaxGain = 1.25;
constexpr double kMaxLightShift = 24.0;
// Robust fit: reweighting rounds (Tukey's biweight at kTukey robust spreads
// of the residuals, at least kMinSpread gray levels).
constexpr int kRounds = 2;
// The light the place search takes out is fitted without reweighting: what a
// defect moves of it the place search's median and cap leave aside.
constexpr int kPlaceLightRounds = 0;
constexpr double kTukey = 4.685;
constexpr double kMinSpread = 1.0;
// Bounds of the corrections: a shift of at most 1.5 px, softening of at most
// one unit of the second derivatives.
constexpr double kMaxShift = 1.5, kMaxTurn = 1.0, kMaxSoften = 1.0;
// Bounds of the smooth light, per term: offset in gray levels, gain.
constexpr double kMaxLightOffset = 40.0, kMaxLightGain = 0.3;
// Smooth light is fitted in regions of at least this many mask pixels: in a
// smaller one it hardly varies, and a defect there covers too much of it.
constexpr int kMinSmoothLightArea = 40000;
// Smooth light of less than this many gray levels anywhere is none.
constexpr double kMinLightVariation = 0.5;
// Room for misalignment: the misfit per neighbour step of the samples whose
// step reaches kStrongStep, at the kShareQuantile; with fewer than
// kMinStrong such samples (little structure to tell), kQuietShare. Without
// the fit, kDefaultShare.
constexpr double kStrongStep = 10.0;
constexpr double kShareQuantile = 0.9;
// The room is taken per cell of a kCells x kCells grid (cells with at least
// kMinCellStrong strong samples), at the kCellQuantile over the cells when
// at least kMinCells have them.
constexpr int kCells = 8;
constexpr int kMinCellStrong = 6;
constexpr int kMinCells = 4;
constexpr double kCellQuantile = 0.5;
constexpr int kMinStrong = 24;
constexpr double kQuietShare = 0.3;
constexpr double kNoiseAllowance = 3.0; // robust spreads of the residuals where the templates are flat
constexpr double kDefaultShare = 0.75;

// Sum of p[i] * q[i], in single precision (a run of a few hundred values).
double dotRun(const float* p, const float* q, size_t n)
{
    size_t i = 0;
    float sum = 0;
#if CV_SIMD
    constexpr size_t lanes = size_t(cv::v_float32::nlanes);
    cv::v_float32 a = cv::vx_setzero_f32(), b = cv::vx_setzero_f32();
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
        a = cv::v_muladd(cv::vx_load(p + i), cv::vx_load(q + i), a);
        b = cv::v_muladd(cv::vx_load(p + i + lanes), cv::vx_load(q + i + lanes), b);
    }
    sum = cv::v_reduce_sum(a + b);
#endif
    for (; i < n; ++i)
        sum += p[i] * q[i];
    return sum;
}

// Sum of p[i] * q[i] over `rows` values: in single precision over runs of
// samples and in double over the runs.
double dotRuns(const float* p, const float* q, size_t rows)
{
    constexpr size_t kRun = 256;
    double sum = 0;
    for (size_t i0 = 0; i0 < rows; i0 += kRun)
        sum += dotRun(p + i0, q + i0, std::min(kRun, rows - i0));
    return sum;
}

// The normal matrix of the rows d[0 .. set.count - 1] of `rows` values, with
// a small ridge on the corrections (the terms from 2 on; `weight` is the sum
// of the weights) that keeps terms the samples hardly carry at zero.
cv::Mat normalMatrix(const float* const* d, const FitTerms& set, size_t rows, double weight)
{
    const int k = set.count;
    cv::Mat a(k, k, CV_64F, cv::Scalar(0));
    for (int r = 0; r < k; ++r)
        for (int c = r; c < k; ++c) {
            const double sum = dotRuns(d[r], d[c], rows);
            a.at<double>(r, c) = sum;
            a.at<double>(c, r) = sum;
        }
    for (int r = 0; r < k; ++r)
        if (set.index[r] >= 2)
            a.at<double>(r, r) += 1e-3 * a.at<double>(r, r) + 1e-3 * weight;
    return a;
}

// beta from the normal equations a x = b (the gain at 1 where the set
// leaves it out; the terms it leaves out at 0). False when they cannot be
// solved.
bool solveNormal(const cv::Mat& a, const cv::Mat& b, const FitTerms& set, double (&beta)[kTerms])
{
    cv::Mat x;
    if (!cv::solve(a, b, x, cv::DECOMP_CHOLESKY) && !cv::solve(a, b, x, cv::DECOMP_SVD))
        return false;
    std::fill(std::begin(beta), std::end(beta), 0.0);
    beta[0] = 1.0;
    for (int r = 0; r < set.count; ++r)
        beta[set.index[r]] = x.at<double>(r);
    for (double c : beta)
        if (!std::isfinite(c))
            return false;
    return true;
}

// The target of the fit: v, or v less the templates' middle f_0 when the
// gain is held at 1.
std::vector<float> fitTarget(const std::vector<float>& f0, const std::vector<float>& v, size_t n, bool fixedGain)
{
    std::vector<float> t(v.begin(), v.begin() + std::ptrdiff_t(n));
    if (fixedGain)
        for (size_t i = 0; i < n; ++i)
            t[i] = v[i] - f0[i];
    return t;
}

// Weighted least squares v = sum beta_k f_k over the first n samples and the
// terms of the set (the others at 0), with the gain held at 1 when
// `fixedGain` (v - f_0 is fitted on the others; the set leaves the gain
// out). False when the system cannot be solved.
bool solveWeighted(const std::vector<float> (&f)[kTerms], const FitTerms& set, const std::vector<float>& v,
                   const std::vector<float>& w, size_t n, bool fixedGain, double (&beta)[kTerms])
{
    const int k = set.count;
    // The weighted terms (one row per term, samples that carry weight,
    // scaled by the root of the weight) and their normal equations.
    std::vector<size_t> carried;
    carried.reserve(n);
    std::vector<float> root(n);
    double weight = 0;
    for (size_t i = 0; i < n; ++i)
        if (w[i] > 0) {
            carried.push_back(i);
            root[i] = std::sqrt(w[i]);
            weight += double(w[i]);
        }
    const size_t rows = carried.size();
    if (int(rows) < k)
        return false;
    std::vector<float> design((size_t(k) + 1) * rows);
    const float* d[kTerms + 1];
    for (int r = 0; r <= k; ++r) {
        float* dr = design.data() + size_t(r) * rows;
        d[r] = dr;
        const float* src = r < k ? f[set.index[r]].data() : v.data();
        const float* gain = f[0].data();
        const bool target = r == k && fixedGain;
        for (size_t j = 0; j < rows; ++j) {
            const size_t i = carried[j];
            dr[j] = root[i] * (target ? src[i] - gain[i] : src[i]);
        }
    }
    cv::Mat b(k, 1, CV_64F);
    for (int r = 0; r < k; ++r)
        b.at<double>(r) = dotRuns(d[r], d[k], rows);
    return solveNormal(normalMatrix(d, set, rows, weight), b, set, beta);
}

// Columns per block of the comparison that share one value of the
// per-column corrections (a turn changes them by a small fraction of a gray
// level over a block).
constexpr int kBlock = 16;

// Fixed point of the comparison: gray levels in eighths, 16-bit, with
// saturating sums; a term d * k is mul_hi(d << 5, k) (k = 16384 per unit)
// and a room step * share is mul_hi(step << 7, k) (k = 4096 per unit).
inline short mulHi(int a, int b)
{
    return short((a * b) >> 16);
}
inline short sat16(int a)
{
    return short(std::clamp(a, -32768, 32767));
}

// One row of the comparison: the band of the templates (darkest a minus and
// brightest b plus the tolerance tol) moved and softened by the corrections
// (ku, kw per block of columns for the derivatives across and down, kxx,
// kyy, kxy for the second derivatives, of twice the templates' middle in
// rows up / mid / dn, one pixel on either side), widened by kShare of the
// neighbour steps sd, su; 255 where v lies outside and the mask is set.
// With kLight the band also follows the smooth light per block of columns:
// la more eighths of a gray level, and lm times the middle (mul_hi(mid << 5,
// k) with k = 8192 per unit).
// With kClip, clip marks the pixels whose smoothing reads a clipped one
// (1: white, 2: black, 3: both): a pixel whose gray is only a lower bound is
// not reported as too dark, one whose gray is only an upper bound not as too
// bright.
template <bool kLight, bool kClip>
void compareRow(int width, const uchar* v, const uchar* a, const uchar* b, const uchar* tol, const uchar* sd,
                const uchar* su, const uchar* mask, const uchar* clip, const short* up, const short* mid,
                const short* dn, const short* ku, const short* kw, const short* la, const short* lm, short kxx,
                short kyy, short kxy, short kShare, uchar* o, uchar* edge)
{
    int x = 0;
#if CV_SIMD
    constexpr int n = cv::v_int16::nlanes;
    const cv::v_int16 vxx = cv::vx_setall_s16(kxx), vyy = cv::vx_setall_s16(kyy), vxy = cv::vx_setall_s16(kxy);
    const cv::v_int16 vshare = cv::vx_setall_s16(kShare);
    const auto wide = [](const uchar* p) { return cv::v_reinterpret_as_s16(cv::vx_load_expand(p)); };
    const auto half = [&](int at, const cv::v_int16& vu, const cv::v_int16& vw, const cv::v_int16& va,
                          const cv::v_int16& vm) {
        const cv::v_int16 ml = cv::vx_load(mid + at - 1), mc = cv::vx_load(mid + at), mr = cv::vx_load(mid + at + 1);
        const cv::v_int16 ul = cv::vx_load(up + at - 1), uc = cv::vx_load(up + at), ur = cv::vx_load(up + at + 1);
        const cv::v_int16 dl = cv::vx_load(dn + at - 1), dc = cv::vx_load(dn + at), dr = cv::vx_load(dn + at + 1);
        const cv::v_int16 m2 = mc << 1;
        const cv::v_int16 dxs = mr - ml, dys = dc - uc;
        const cv::v_int16 dxx = (mr + ml) - m2, dyy = (dc + uc) - m2;
        const cv::v_int16 dxy = (dr - dl) - (ur - ul);
        cv::v_int16 corr = cv::v_mul_hi(dxs << 5, vu) + cv::v_mul_hi(dys << 5, vw) + cv::v_mul_hi(dxx << 5, vxx)
                           + cv::v_mul_hi(dyy << 5, vyy) + cv::v_mul_hi(dxy << 5, vxy);
        if constexpr (kLight)
            corr = corr + cv::v_mul_hi(mc << 5, vm) + va;
        const cv::v_int16 t = wide(tol + at);
        const cv::v_int16 lo = (((wide(a + at) - t) << 3) + corr) - cv::v_mul_hi(wide(sd + at) << 7, vshare);
        const cv::v_int16 hi = (((wide(b + at) + t) << 3) + corr) + cv::v_mul_hi(wide(su + at) << 7, vshare);
        const cv::v_int16 val = wide(v + at) << 3;
        const cv::v_int16 t2 = t << 1; // a quarter of the tolerance, in eighths
        if constexpr (kClip) {
            const cv::v_int16 c = wide(clip + at), none = cv::vx_setzero_s16();
            const cv::v_int16 darkOk = (c & cv::vx_setall_s16(1)) == none;
            const cv::v_int16 brightOk = (c & cv::vx_setall_s16(2)) == none;
            return std::make_pair(((val < lo) & darkOk) | ((val > hi) & brightOk),
                                  ((val < lo + t2) & darkOk) | ((val > hi - t2) & brightOk));
        } else {
            return std::make_pair((val < lo) | (val > hi), (val < lo + t2) | (val > hi - t2));
        }
    };
    if constexpr (kBlock % (2 * n) == 0) {
        for (; x + kBlock <= width; x += kBlock) {
            const int blk = x / kBlock;
            const cv::v_int16 vu = cv::vx_setall_s16(ku[blk]), vw = cv::vx_setall_s16(kw[blk]);
            const cv::v_int16 va = cv::vx_setall_s16(kLight ? la[blk] : short(0));
            const cv::v_int16 vm = cv::vx_setall_s16(kLight ? lm[blk] : short(0));
            for (int at = x; at < x + kBlock; at += 2 * n) {
                const auto first = half(at, vu, vw, va, vm), second = half(at + n, vu, vw, va, vm);
                const cv::v_uint8 m = cv::vx_load(mask + at);
                cv::v_store(o + at, cv::v_reinterpret_as_u8(cv::v_pack(first.first, second.first)) & m);
                cv::v_store(edge + at, cv::v_reinterpret_as_u8(cv::v_pack(first.second, second.second)) & m);
            }
        }
    }
#endif
    for (; x < width; ++x) {
        const int m2 = mid[x] * 2;
        const int dxs = mid[x + 1] - mid[x - 1], dys = dn[x] - up[x];
        const int dxx = mid[x + 1] + mid[x - 1] - m2, dyy = dn[x] + up[x] - m2;
        const int dxy = (dn[x + 1] - dn[x - 1]) - (up[x + 1] - up[x - 1]);
        int corr = sat16(mulHi(dxs << 5, ku[x / kBlock]) + mulHi(dys << 5, kw[x / kBlock]));
        corr = sat16(corr + mulHi(dxx << 5, kxx));
        corr = sat16(corr + mulHi(dyy << 5, kyy));
        corr = sat16(corr + mulHi(dxy << 5, kxy));
        if constexpr (kLight)
            corr = sat16(corr + mulHi(mid[x] << 5, lm[x / kBlock]) + la[x / kBlock]);
        const int lo = sat16(sat16(((a[x] - tol[x]) << 3) + corr) - mulHi(sd[x] << 7, kShare));
        const int hi = sat16(sat16(((b[x] + tol[x]) << 3) + corr) + mulHi(su[x] << 7, kShare));
        const int val = v[x] << 3;
        const int t2 = tol[x] << 1;
        const bool darkOk = !kClip || !(clip[x] & 1), brightOk = !kClip || !(clip[x] & 2);
        o[x] = ((val < lo && darkOk) || (val > hi && brightOk)) && mask[x] ? 255 : 0;
        edge[x] = ((val < lo + t2 && darkOk) || (val > hi - t2 && brightOk)) && mask[x] ? 255 : 0;
    }
}

// The edge pixels of a marked defect (see the header): out gains the pixels
// beside a marked one (four neighbours) that `edge` marks, those outside the
// band narrowed by a quarter of their tolerance, and so on up to kGrowSteps
// pixels out from what the band itself marked: a pixel that the smoothing
// took less than that from stays as it was.
constexpr int kGrowSteps = 3;

void growIntoEdges(cv::Mat& out, const cv::Mat& edge)
{
    int marked = cv::countNonZero(out);
    if (marked == 0)
        return;
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    cv::Mat grown;
    for (int step = 0; step < kGrowSteps; ++step) {
        cv::dilate(out, grown, cross, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::bitwise_and(grown, edge, grown);
        cv::bitwise_or(out, grown, out);
        const int now = cv::countNonZero(out);
        if (now == marked)
            break;
        marked = now;
    }
}

// The pixels of region whose 3 x 3 neighbourhood holds a clipped gray: 1
// where it holds a 255, 2 where it holds a 0, 3 where both; empty when none
// does.
cv::Mat clippedPixels(const cv::Mat& region)
{
    double lowest = 0, highest = 0;
    cv::minMaxLoc(region, &lowest, &highest);
    if (lowest > 0 && highest < 255)
        return {};
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat clip(region.size(), CV_8UC1, cv::Scalar(0)), near;
    if (highest >= 255) {
        cv::dilate(region, near, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        clip.setTo(1, near == 255);
    }
    if (lowest <= 0) {
        cv::erode(region, near, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::add(clip, 2, clip, near == 0);
    }
    return clip;
}

// Whether an 8-bit region holds a 0 or a 255.
bool holdsClipped(const cv::Mat& region)
{
    uchar lo = 255, hi = 0;
#if CV_SIMD
    constexpr int n = cv::v_uint8::nlanes;
    cv::v_uint8 vlo = cv::vx_setall_u8(255), vhi = cv::vx_setzero_u8();
#endif
    for (int y = 0; y < region.rows; ++y) {
        const uchar* p = region.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD
        for (; x + n <= region.cols; x += n) {
            const cv::v_uint8 v = cv::vx_load(p + x);
            vlo = cv::v_min(vlo, v);
            vhi = cv::v_max(vhi, v);
        }
#endif
        for (; x < region.cols; ++x) {
            lo = std::min(lo, p[x]);
            hi = std::max(hi, p[x]);
        }
    }
#if CV_SIMD
    lo = std::min(lo, cv::v_reduce_min(vlo));
    hi = std::max(hi, cv::v_reduce_max(vhi));
#endif
    return lo == 0 || hi == 255;
}

// Twice the templates' middle (darkest + brightest) of one row, with the
// edge pixels repeated one further on either side: out[-1 .. width].
void middleRow(const uchar* a, const uchar* b, int width, short* out)
{
    for (int x = 0; x < width; ++x)
        out[x] = short(a[x] + b[x]);
    out[-1] = out[0];
    out[width] = out[width - 1];
}

// out[b] = round(base + slope * x) at the middle x of every block b.
void blockLine(double base, double slope, std::vector<short>& out)
{
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = short(cvRound(base + slope * (double(b) * kBlock + (kBlock - 1) / 2.0)));
}

// out[i] = sum over first <= t < last of k[t - first] * f[t][i] for the first n samples.
void combine(const std::vector<float> (&f)[kTerms], int first, int last, const double* k, size_t n,
             std::vector<float>& out)
{
    out.assign(n, 0.0f);
    float* o = out.data();
    for (int t = first; t < last; ++t) {
        const float c = float(k[t - first]);
        const float* ft = f[t].data();
        for (size_t i = 0; i < n; ++i)
            o[i] += c * ft[i];
    }
}

// out[i] = beta_0 f_0[i] + sum over the set's other terms t of beta_t f_t[i]
// for the first n samples (as combine over all the terms, with the ones the
// set leaves out at 0).
void predict(const std::vector<float> (&f)[kTerms], const FitTerms& set, const double (&beta)[kTerms], size_t n,
             std::vector<float>& out)
{
    out.assign(n, 0.0f);
    float* o = out.data();
    const auto add = [&](int t) {
        const float c = float(beta[t]);
        const float* ft = f[t].data();
        for (size_t i = 0; i < n; ++i)
            o[i] += c * ft[i];
    };
    add(0);
    for (int r = 0; r < set.count; ++r)
        if (set.index[r] != 0)
            add(set.index[r]);
}

// The q-quantile of n values (reordered).
double quantile(float* values, size_t n, double q)
{
    const size_t at = std::min(n - 1, size_t(q * double(n)));
    std::nth_element(values, values + at, values + n);
    return values[at];
}

double quantile(std::vector<float>& values, double q)
{
    return quantile(values.data(), values.size(), q);
}

} // namespace

// Registration: the area (clipped by the search margin) must hold this
// many pixels and, per pixel, this much gradient energy along its weakest
// direction (gray levels squared per pixel squared, after light smoothing).
constexpr int kRegisterMargin = 8;
constexpr int kMinRegisterArea = 1024;
constexpr int kRegisterSide = 384; // at most this much of the area, across and down
constexpr double kMinRegisterEnergy = 1.0;
constexpr int kRegisterRounds = 12;
constexpr double kRegisterDone = 1e-3; // pixels: a step this small ends the refinement

bool GrayMatch::RegisterShift(const cv::Mat& base, const cv::Mat& moved, cv::Rect area, cv::Point2d* shift)
{
    *shift = {0, 0};
    if (!imaging::isGray8(base) || !imaging::isGray8(moved, base.cols, base.rows))
        return false;
    const int m = int(std::ceil(kMaxRegister)) + kRegisterMargin;
    area &= cv::Rect(m, m, base.cols - 2 * m, base.rows - 2 * m);
    // The shake moves the whole picture: the middle of a large area tells it.
    if (area.width > kRegisterSide)
        area = cv::Rect(area.x + (area.width - kRegisterSide) / 2, area.y, kRegisterSide, area.height);
    if (area.height > kRegisterSide)
        area = cv::Rect(area.x, area.y + (area.height - kRegisterSide) / 2, area.width, kRegisterSide);
    if (area.area() < kMinRegisterArea)
        return false;
    return imaging::guarded("GrayMatch::RegisterShift", false, [&] {
        // The area with the margin the search and the smoothing reach.
        const cv::Rect outer(area.x - m, area.y - m, area.width + 2 * m, area.height + 2 * m);
        cv::Mat b, mv;
        base(outer).convertTo(b, CV_32F);
        moved(outer).convertTo(mv, CV_32F);
        cv::GaussianBlur(b, b, cv::Size(5, 5), 1.0);
        cv::GaussianBlur(mv, mv, cv::Size(5, 5), 1.0);
        area -= outer.tl();
        const cv::Mat ref = b(area);
        cv::Mat gx, gy;
        cv::Sobel(ref, gx, CV_32F, 1, 0, 3, 1.0 / 8);
        cv::Sobel(ref, gy, CV_32F, 0, 1, 3, 1.0 / 8);
        const double hxx = gx.dot(gx), hyy = gy.dot(gy), hxy = gx.dot(gy);
        // The weakest direction's energy: a region striped one way cannot
        // tell a shift along its stripes.
        const double half = (hxx + hyy) / 2, root = std::sqrt((hxx - hyy) * (hxx - hyy) / 4 + hxy * hxy);
        if ((half - root) / double(area.area()) < kMinRegisterEnergy)
            return false;
        const double det = hxx * hyy - hxy * hxy;

        // The whole-pixel part from the phase of the spectra, then the rest
        // by Gauss-Newton steps on the gray values (an offset of the light
        // taken out at each).
        cv::Mat window;
        cv::createHanningWindow(window, area.size(), CV_32F);
        const cv::Point2d coarse = cv::phaseCorrelate(ref, mv(area), window);
        cv::Point2d s(std::round(coarse.x), std::round(coarse.y));
        if (std::abs(s.x) > kMaxRegister || std::abs(s.y) > kMaxRegister)
            return false;
        cv::Mat w;
        for (int round = 0; round < kRegisterRounds; ++round) {
            const cv::Matx23d to(1, 0, area.x + s.x, 0, 1, area.y + s.y);
            cv::warpAffine(mv, w, to, area.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
            w -= ref;
            w -= cv::mean(w)[0];
            const double bx = gx.dot(w), by = gy.dot(w);
            // w = base(p - d) - base(p) = -grad . d
            const cv::Point2d d(-(hyy * bx - hxy * by) / det, -(hxx * by - hxy * bx) / det);
            s += d;
            if (!std::isfinite(s.x) || !std::isfinite(s.y) || std::abs(s.x) > kMaxRegister
                || std::abs(s.y) > kMaxRegister)
                return false;
            if (std::hypot(d.x, d.y) < kRegisterDone)
                break;
        }
        // What is left must be small beside the structure: else the images
        // show different things.
        cv::Scalar mean, sd;
        cv::meanStdDev(ref, mean, sd);
        if (w.dot(w) / double(area.area()) > 0.25 * sd[0] * sd[0])
            return false;
        *shift = s;
        return true;
    });
}

cv::Mat GrayMatch::Registered(const cv::Mat& moved, cv::Point2d shift)
{
    cv::Mat out;
    const cv::Matx23d to(1, 0, shift.x, 0, 1, shift.y);
    const bool ok = imaging::guarded("GrayMatch::Registered", false, [&] {
        cv::warpAffine(moved, out, to, moved.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        return true;
    });
    return ok ? out : moved;
}

void GrayMatch::Clear()
{
    width = height = margin = templates = 0;
    placeHull = cv::Rect2d();
    trained = false;
    clearSamples();
    for (cv::Mat* m : {&mask, &lowest, &highest, &clipSeen, &tolerance, &stepDown, &stepUp})
        m->release();
}

void GrayMatch::SetPlaces(const std::vector<cv::Point2d>& places)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const cv::Point2d& p : places) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const double x = std::clamp(p.x, -kMaxRegister, kMaxRegister);
        const double y = std::clamp(p.y, -kMaxRegister, kMaxRegister);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    placeHull = cv::Rect2d(x0, y0, x1 - x0, y1 - y0);
}

bool GrayMatch::Create(int w, int h, const cv::Mat& m, int extra)
{
    if (!imaging::fitsTemplate(w, h, m))
        return false;
    return imaging::guarded("GrayMatch::Create", false, [&] {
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
    return imaging::guarded("GrayMatch::AddTemp", false, [&] {
        cv::Mat s;
        imaging::smooth3x3(region, s);
        if (templates == 0) {
            lowest = s.clone();
            highest = s;
        } else {
            cv::min(lowest, s, lowest);
            cv::max(highest, s, highest);
        }
        // Where a template's smoothing reads a clipped gray.
        const cv::Mat clip = clippedPixels(region);
        if (!clip.empty()) {
            if (clipSeen.empty())
                clipSeen = clip;
            else
                cv::bitwise_or(clipSeen, clip, clipSeen);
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
    return imaging::guarded("GrayMatch::Train", false, [&] {
        const int base = std::clamp(sensitivity, 0, 255) * std::clamp(percent, 0, 1000) / 100;
        const int mult = std::clamp(multiplier, 0, 16);
        const int top = std::clamp(cap, 0, 255);
        trainBand(base, mult, top);
        pickSamples();
        trained = true;
        return true;
    });
}

// The tolerance of every mask pixel and the steps to its darkest / brightest
// neighbour within the misalignment neighbourhood; 0 outside the mask.
void GrayMatch::trainBand(int base, int mult, int top)
{
    const int r = 1 + margin;
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(2 * r + 1, 2 * r + 1));
    cv::Mat lo, hi;
    cv::erode(lowest, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::dilate(highest, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);

    tolerance.create(height, width, CV_8UC1);
    stepDown.create(height, width, CV_8UC1);
    stepUp.create(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y) {
        const uchar* a = lowest.ptr<uchar>(y);
        const uchar* b = highest.ptr<uchar>(y);
        const uchar* l = lo.ptr<uchar>(y);
        const uchar* h = hi.ptr<uchar>(y);
        const uchar* m = mask.ptr<uchar>(y);
        uchar* t = tolerance.ptr<uchar>(y);
        uchar* sd = stepDown.ptr<uchar>(y);
        uchar* su = stepUp.ptr<uchar>(y);
        for (int x = 0; x < width; ++x) {
            if (!m[x]) {
                t[x] = sd[x] = su[x] = 0;
                continue;
            }
            t[x] = uchar(std::min(top, base + mult * (b[x] - a[x]) / 2));
            sd[x] = uchar(a[x] - l[x]);
            su[x] = uchar(h[x] - b[x]);
        }
    }
}

void GrayMatch::clearSamples()
{
    fitCount = 0;
    fitTerms = 0;
    smoothTerms = false;
    flatMiddle = false;
    middleMean = 0;
    firstNormal.release();
    samples.clear();
    sampleCell.clear();
    for (std::vector<float>& t : terms)
        t.clear();
    sampleLow.clear();
    sampleHigh.clear();
    sampleDown.clear();
    sampleUp.clear();
    sampleClip.clear();
}

// Samples: mask pixels on a staggered grid over the region for the fit, then
// pixels of strong structure for the room it leaves. None in regions too
// small for the fit.
void GrayMatch::pickSamples()
{
    clearSamples();
    const int inside = cv::countNonZero(mask);
    if (inside < kMinLightArea)
        return;
    smoothTerms = inside >= kMinSmoothLightArea;
    cv::Mat sum, middle2;
    cv::add(lowest, highest, sum, cv::noArray(), CV_16S);
    cv::copyMakeBorder(sum, middle2, 1, 1, 1, 1, cv::BORDER_REPLICATE);

    const double every = std::max(1.0, double(inside) / kLightSamples);
    const int colStep = std::max(1, int(std::lround(std::sqrt(every))));
    const int rowStep = std::max(1, int(std::lround(every / colStep)));
    for (int y = rowStep / 2, row = 0; y < height; y += rowStep, ++row) {
        const uchar* m = mask.ptr<uchar>(y);
        for (int x = (row * (colStep / 2 + 1)) % colStep; x < width; x += colStep)
            if (m[x])
                addSample(middle2, x, y);
    }
    fitCount = int(samples.size());
    fitTerms = smoothTerms ? kTerms : kTerms - GrayMatch::kLightTerms;
    prepareFit();
    cv::Mat strong;
    cv::bitwise_and(cv::max(stepDown, stepUp) >= kStrongStep, mask, strong);
    const int edges = cv::countNonZero(strong);
    const int keep = std::max(1, (edges + kEdgeSamples - 1) / kEdgeSamples);
    int seen = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* e = strong.ptr<uchar>(y);
        for (int x = 0; x < width; ++x)
            if (e[x] && seen++ % keep == keep / 2)
                addSample(middle2, x, y);
    }
}

// What the fit on the grid samples keeps from frame to frame: the mean of the
// templates' middle, whether it is flat (a flat region only shows an offset,
// the gain is held at 1), and the normal matrix of the unweighted fit.
void GrayMatch::prepareFit()
{
    const size_t nf = size_t(fitCount);
    if (nf == 0)
        return;
    double mm = 0, m2 = 0;
    for (size_t i = 0; i < nf; ++i) {
        mm += terms[0][i];
        m2 += double(terms[0][i]) * terms[0][i];
    }
    mm /= double(nf);
    middleMean = mm;
    flatMiddle = m2 / double(nf) - mm * mm <= 4.0;
    const FitTerms set = fitSet();
    const float* d[kTerms];
    for (int r = 0; r < set.count; ++r)
        d[r] = terms[set.index[r]].data();
    firstNormal = normalMatrix(d, set, nf, double(nf));
}

// One sample at (x, y): its place, cell, terms (from twice the templates'
// middle with a border of one pixel, middle2), band and steps.
void GrayMatch::addSample(const cv::Mat& middle2, int x, int y)
{
    const double sx = width > 1 ? 2.0 / (width - 1) : 0.0, sy = height > 1 ? 2.0 / (height - 1) : 0.0;
    const short* up = middle2.ptr<short>(y) + 1;
    const short* mid = middle2.ptr<short>(y + 1) + 1;
    const short* dn = middle2.ptr<short>(y + 2) + 1;
    const float xn = float(x * sx - 1.0), yn = float(y * sy - 1.0);
    const float gx = 0.25f * float(mid[x + 1] - mid[x - 1]);
    const float gy = 0.25f * float(dn[x] - up[x]);
    const float f[kTerms] = {0.5f * mid[x],
                             1.0f,
                             gx,
                             gy,
                             xn * gx,
                             yn * gx,
                             xn * gy,
                             yn * gy,
                             0.5f * float(mid[x + 1] - 2 * mid[x] + mid[x - 1]),
                             0.5f * float(dn[x] - 2 * mid[x] + up[x]),
                             0.125f * float(dn[x + 1] - dn[x - 1] - up[x + 1] + up[x - 1]),
                             xn,
                             yn,
                             xn * xn,
                             yn * yn,
                             xn * yn,
                             0.5f * mid[x] * xn,
                             0.5f * mid[x] * yn,
                             0.5f * mid[x] * (xn * xn + yn * yn)};
    const int used = smoothTerms ? kTerms : kTerms - GrayMatch::kLightTerms;
    samples.emplace_back(x, y);
    sampleCell.push_back(uchar((y * kCells / height) * kCells + x * kCells / width));
    for (int t = 0; t < kTerms; ++t)
        terms[t].push_back(t < used ? f[t] : 0.0f);
    sampleLow.push_back(lowest.at<uchar>(y, x));
    sampleHigh.push_back(highest.at<uchar>(y, x));
    sampleDown.push_back(stepDown.at<uchar>(y, x));
    sampleUp.push_back(stepUp.at<uchar>(y, x));
    sampleClip.push_back(clipSeen.empty() ? uchar(0) : clipSeen.at<uchar>(y, x));
}

// Gain, offset and corrections of the region against the templates' middle,
// fitted robustly; then the room that the misfit at strong structure asks
// for. Not fitted (compared as it is, default room) when the samples are too
// few, the fit is not trustworthy or the lighting change is larger than the
// comparison should take out.
GrayMatch::Light GrayMatch::measure(const cv::Mat& region) const
{
    std::vector<float> v;
    std::vector<uchar> clipped;
    double beta[kTerms];
    Light l = fitLight(region, false, v, clipped, beta);
    if (l.fitted)
        l.share = roomShare(v, clipped, l, allowedMisfit(v, clipped, beta));
    return l;
}

// The fit of measure without the room: the region at the samples, the
// terms, and the light with its corrections (bounded) where it is taken out;
// lightOnly: of the light's terms alone (lightSet), not reweighted.
GrayMatch::Light GrayMatch::fitLight(const cv::Mat& region, bool lightOnly, std::vector<float>& v,
                                     std::vector<uchar>& clipped, double (&beta)[kTerms]) const
{
    Light none;
    if (!trained || fitCount < kMinLightSamples || !imaging::isGray8(region, width, height))
        return none;
    v = valuesAtSamples(region, clipped);
    if (!fitRobust(v, clipped, lightOnly ? lightSet() : fitSet(), lightOnly ? kPlaceLightRounds : kRounds, beta))
        return none;
    const double gain = beta[0], offset = beta[1];
    if (!(gain >= kMinGain && gain <= kMaxGain) || std::abs((gain - 1.0) * middleMean + offset) > kMaxLightShift)
        return none;

    Light l;
    l.fitted = true;
    l.gain = gain;
    l.offset = offset;
    const double bounds[kFree]
        = {kMaxShift,       kMaxShift,       kMaxTurn,      kMaxTurn,        kMaxTurn,        kMaxTurn,
           kMaxSoften,      kMaxSoften,      kMaxSoften,    kMaxLightOffset, kMaxLightOffset, kMaxLightOffset,
           kMaxLightOffset, kMaxLightOffset, kMaxLightGain, kMaxLightGain,   kMaxLightGain};
    for (int t = 0; t < kFree; ++t)
        l.correction[size_t(t)] = std::clamp(beta[t + 2] / gain, -bounds[t], bounds[t]);
    return l;
}

// The region at every sample, smoothed as the comparison smooths it (3 x 3),
// and whether that smoothing reads a clipped gray that no template's
// smoothing read there (kReadsBlack, kReadsWhite or both): there the region
// only tells that the part is at most (at least) so bright, not how bright.
std::vector<float> GrayMatch::valuesAtSamples(const cv::Mat& region, std::vector<uchar>& clipped) const
{
    const size_t n = samples.size();
    std::vector<float> v(n);
    clipped.assign(n, 0);
    // Most regions hold no clipped gray at all: a small one is read whole
    // first (cheaper than the samples' neighbourhoods), a large one only at
    // the samples.
    const bool lookForClips = region.total() > 64 * n || holdsClipped(region);
    for (size_t i = 0; i < n; ++i) {
        const cv::Point p = samples[i];
        const int x0 = std::max(p.x - 1, 0), x1 = std::min(p.x + 1, width - 1);
        const int y0 = std::max(p.y - 1, 0), y1 = std::min(p.y + 1, height - 1);
        const uchar* a = region.ptr<uchar>(y0);
        const uchar* b = region.ptr<uchar>(p.y);
        const uchar* c = region.ptr<uchar>(y1);
        const int sum = a[x0] + 2 * a[p.x] + a[x1] + 2 * (b[x0] + 2 * b[p.x] + b[x1]) + c[x0] + 2 * c[p.x] + c[x1];
        v[i] = sum / 16.0f;
        if (!lookForClips)
            continue;
        const int lo = std::min({a[x0], a[p.x], a[x1], b[x0], b[p.x], b[x1], c[x0], c[p.x], c[x1]});
        const int hi = std::max({a[x0], a[p.x], a[x1], b[x0], b[p.x], b[x1], c[x0], c[p.x], c[x1]});
        // A gray the templates' smoothing read clipped there too is compared
        // as measured: the camera clipped it alike.
        clipped[i] = uchar((lo == 0 ? kReadsBlack : 0) | (hi == 255 ? kReadsWhite : 0)) & ~sampleClip[i];
    }
    return v;
}

// The terms of the set on the grid samples, reweighted `rounds` times so that
// samples that do not fit (a defect, an edge) lose their weight. A sample
// whose smoothing reads a clipped gray is a bound, not a measure: one that
// reads black tells that the region is at most that bright there, one that
// reads white at least (a dark region under a dimmer light is clipped to
// black nearly everywhere, and taken as measured it would pass for the light
// itself). A bound takes part only where the fit breaks it, and counts as
// agreeing where it holds. False when a round cannot be solved, when fewer
// than kMinLightSamples samples carry weight or agree, or when fewer than
// twice the terms are measured.
bool GrayMatch::fitRobust(const std::vector<float>& v, const std::vector<uchar>& clipped, const FitTerms& set,
                          int rounds, double (&beta)[kTerms]) const
{
    const size_t nf = size_t(fitCount);
    const int k = set.count, model = k + (flatMiddle ? 1 : 0);
    std::vector<float> w(nf), r(nf), absr;
    absr.reserve(nf);
    bool anyClipped = false;
    for (size_t i = 0; i < nf; ++i) {
        w[i] = clipped[i] ? 0.0f : 1.0f;
        anyClipped = anyClipped || clipped[i];
    }
    if (anyClipped || k != fitTerms - (flatMiddle ? 1 : 0)) {
        if (!solveWeighted(terms, set, v, w, nf, flatMiddle, beta))
            return false;
    } else {
        // Unweighted, the normal matrix of all the terms is the one Train
        // made.
        const std::vector<float> target = fitTarget(terms[0], v, nf, flatMiddle);
        cv::Mat b(k, 1, CV_64F);
        for (int t = 0; t < k; ++t)
            b.at<double>(t) = dotRuns(terms[set.index[t]].data(), target.data(), nf);
        if (!solveNormal(firstNormal, b, set, beta))
            return false;
    }
    std::vector<float> predicted;
    for (int round = 0; round < rounds; ++round) {
        predict(terms, set, beta, nf, predicted);
        absr.clear();
        for (size_t i = 0; i < nf; ++i) {
            r[i] = v[i] - predicted[i];
            if (!clipped[i])
                absr.push_back(std::abs(r[i]));
        }
        if (int(absr.size()) < 2 * model)
            return false;
        const double spread = std::max(kMinSpread, 1.4826 * quantile(absr, 0.5));
        const double c = kTukey * spread;
        int measured = 0, carried = 0, agreeing = 0;
        for (size_t i = 0; i < nf; ++i) {
            w[i] = 0.0f;
            const uchar bound = clipped[i];
            if (bound == kReadsBoth)
                continue;
            if ((bound == kReadsBlack && r[i] >= 0) || (bound == kReadsWhite && r[i] <= 0)) {
                ++agreeing;
                continue;
            }
            const double u = r[i] / c;
            if (std::abs(u) >= 1.0)
                continue;
            w[i] = float((1 - u * u) * (1 - u * u));
            ++carried;
            measured += bound ? 0 : 1;
        }
        if (measured < 2 * model || carried + agreeing < kMinLightSamples
            || !solveWeighted(terms, set, v, w, nf, flatMiddle, beta))
            return false;
    }
    return true;
}

// The terms of the fit: all it uses (fitTerms), the gain left out where it
// is held at 1.
FitTerms GrayMatch::fitSet() const
{
    return FitTerms::range(flatMiddle ? 1 : 0, fitTerms);
}

// The terms of the light alone: gain and offset, and in large regions the
// smooth light.
FitTerms GrayMatch::lightSet() const
{
    FitTerms set = FitTerms::range(flatMiddle ? 1 : 0, 2);
    if (smoothTerms)
        for (int t = kTerms - kLightTerms; t < kTerms; ++t)
            set.index[set.count++] = t;
    return set;
}

// The misfit that the camera noise explains: kNoiseAllowance robust spreads
// of the fit's residuals where the templates are flat (of all grid samples
// when few are flat), clipped samples left out.
double GrayMatch::allowedMisfit(const std::vector<float>& v, const std::vector<uchar>& clipped,
                                const double (&beta)[kTerms]) const
{
    const size_t nf = size_t(fitCount);
    std::vector<float> predicted, absr, flat;
    combine(terms, 0, fitTerms, beta, nf, predicted);
    for (size_t i = 0; i < nf; ++i) {
        if (clipped[i])
            continue;
        absr.push_back(std::abs(v[i] - predicted[i]));
        if (std::max(sampleDown[i], sampleUp[i]) < kStrongStep / 2)
            flat.push_back(absr.back());
    }
    const double noise = 1.4826 * quantile(int(flat.size()) >= kMinStrong ? flat : absr, 0.5);
    return kNoiseAllowance * noise;
}

// The share of the neighbour step that the band is widened by: the misfit
// per step where the structure is strong, beyond `allowed`. Per cell of a
// grid over the region, the misfit that all but a few of its strong samples
// stay within; the room is what most cells need, so that a defect, which
// sits in one or two cells, does not widen it. Clipped samples tell no
// misfit.
double GrayMatch::roomShare(const std::vector<float>& v, const std::vector<uchar>& clipped, const Light& l,
                            double allowed) const
{
    const size_t n = samples.size();
    std::vector<float> correction;
    combine(terms, 2, fitTerms, l.correction.data(), n, correction);
    // The ratios of the strong samples, grouped by cell (cellOf), in one run.
    std::vector<float> all;
    std::vector<unsigned char> cellOf;
    int count[kCells * kCells] = {};
    for (size_t i = 0; i < n; ++i) {
        if (std::max(sampleDown[i], sampleUp[i]) < kStrongStep || clipped[i])
            continue;
        const double corr = correction[i];
        const double lit = (v[i] - l.offset) / l.gain;
        const double lo = sampleLow[i] + corr, hi = sampleHigh[i] + corr;
        double miss = 0, step = 1;
        if (lit < lo) {
            miss = lo - lit;
            step = sampleDown[i];
        } else if (lit > hi) {
            miss = lit - hi;
            step = sampleUp[i];
        }
        all.push_back(float(std::max(miss - allowed, 0.0) / std::max(step, 1.0)));
        cellOf.push_back(sampleCell[i]);
        ++count[sampleCell[i]];
    }
    int start[kCells * kCells + 1] = {};
    for (int c = 0; c < kCells * kCells; ++c)
        start[c + 1] = start[c] + count[c];
    std::vector<float> byCell(all.size());
    int at[kCells * kCells];
    std::copy(start, start + kCells * kCells, at);
    for (size_t i = 0; i < all.size(); ++i)
        byCell[size_t(at[cellOf[i]]++)] = all[i];
    std::vector<float> needs;
    for (int c = 0; c < kCells * kCells; ++c)
        if (count[c] >= kMinCellStrong)
            needs.push_back(float(quantile(byCell.data() + start[c], size_t(count[c]), kShareQuantile)));
    if (int(needs.size()) >= kMinCells)
        return std::clamp(quantile(needs, kCellQuantile), 0.0, 1.0);
    if (int(all.size()) >= kMinStrong)
        return std::clamp(quantile(all, kShareQuantile), 0.0, 1.0);
    return kQuietShare;
}

// The templates' middle at every sample as the region's light shows it:
// the light the fit takes out (gain, offset and, in large regions, the
// smooth light across the region), fitted alone (kPlaceLightRounds) on the
// region where it lies; the middle itself where the fit takes out none.
std::vector<float> GrayMatch::litMiddle(const cv::Mat& region) const
{
    std::vector<float> v;
    std::vector<uchar> clipped;
    double beta[kTerms];
    const Light l = fitLight(region, true, v, clipped, beta);
    std::vector<float> lit(terms[0]);
    if (!l.fitted)
        return lit;
    // The smooth light's corrections (see kTerms), the last kLightTerms.
    constexpr int firstLight = kTerms - kLightTerms;
    std::vector<float> smooth;
    combine(terms, firstLight, kTerms, l.correction.data() + (firstLight - 2), lit.size(), smooth);
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i] = float(l.gain * (terms[0][i] + smooth[i]) + l.offset);
    return lit;
}

// The whole-pixel shift k at which outer (the region at `at`, with the frame
// around it) fits the templates' middle best at the samples: the region's
// p + k shows what the templates show at p. The middle is taken as the
// region's light shows it (litMiddle): a light change that the comparison
// takes out, a ramp across the region too, then moves no place. Per shift
// the differences to the lit middle less their median (what offset is
// left), each counted up to kPlaceCap gray levels; of equal fits the nearer
// shift.
cv::Point GrayMatch::wholePlace(const cv::Mat& outer, cv::Point at, const std::vector<float>& lit) const
{
    constexpr double kPlaceCap = 20.0;
    const int x0 = std::max(-kMaxPlace, int(std::floor(placeHull.x - kPlaceReach)));
    const int x1 = std::min(kMaxPlace, int(std::ceil(placeHull.x + placeHull.width + kPlaceReach)));
    const int y0 = std::max(-kMaxPlace, int(std::floor(placeHull.y - kPlaceReach)));
    const int y1 = std::min(kMaxPlace, int(std::ceil(placeHull.y + placeHull.height + kPlaceReach)));
    const size_t n = samples.size();
    std::vector<float> d(n), sorted(n);
    const int right = outer.cols - 1, bottom = outer.rows - 1;
    double best = 0;
    cv::Point found;
    bool first = true;
    for (int ky = y0; ky <= y1; ++ky)
        for (int kx = x0; kx <= x1; ++kx) {
            for (size_t i = 0; i < n; ++i) {
                const int x = samples[i].x + at.x + kx, y = samples[i].y + at.y + ky;
                const int xa = std::clamp(x - 1, 0, right), xb = std::clamp(x, 0, right);
                const int xc = std::clamp(x + 1, 0, right);
                const uchar* a = outer.ptr<uchar>(std::clamp(y - 1, 0, bottom));
                const uchar* b = outer.ptr<uchar>(std::clamp(y, 0, bottom));
                const uchar* c = outer.ptr<uchar>(std::clamp(y + 1, 0, bottom));
                const int sum = a[xa] + 2 * a[xb] + a[xc] + 2 * (b[xa] + 2 * b[xb] + b[xc]) + c[xa] + 2 * c[xb] + c[xc];
                d[i] = sum / 16.0f - lit[i];
            }
            sorted = d;
            const double middle = quantile(sorted, 0.5);
            double cost = 0;
            for (size_t i = 0; i < n; ++i)
                cost += std::min(std::abs(d[i] - middle), kPlaceCap);
            cost *= 1.0 + 1e-3 * (std::abs(kx) + std::abs(ky));
            if (first || cost < best) {
                best = cost;
                found = cv::Point(kx, ky);
                first = false;
            }
        }
    return found;
}

// The region's place (wholePlace) in `outer`, the region with the frame
// around it as far as a place reaches, where the region lies at `at`.
cv::Point GrayMatch::placeOf(const cv::Mat& region, cv::Mat& outer, cv::Point& at) const
{
    outer = region;
    outer.adjustROI(kSurround, kSurround, kSurround, kSurround);
    cv::Size whole;
    cv::Point inFrame, outerInFrame;
    region.locateROI(whole, inFrame);
    outer.locateROI(whole, outerInFrame);
    at = inFrame - outerInFrame;
    return wholePlace(outer, at, litMiddle(region));
}

cv::Point GrayMatch::Place(const cv::Mat& region) const
{
    if (!trained || fitCount < kMinLightSamples || !imaging::isGray8(region, width, height))
        return {};
    cv::Point k;
    imaging::guarded("GrayMatch::Place", false, [&] {
        cv::Mat outer;
        cv::Point at;
        k = placeOf(region, outer, at);
        return true;
    });
    return k;
}

bool GrayMatch::Match(const cv::Mat& region, cv::Mat& out, bool unplaced) const
{
    if (!trained || !imaging::isGray8(region, width, height)) {
        if (imaging::isGray8(out))
            out.setTo(0); // nothing found rather than whatever the buffer held
        return false;
    }
    return imaging::guarded("GrayMatch::Match", false, [&] {
        if (!unplaced || fitCount < kMinLightSamples)
            return compare(region, out);
        cv::Mat outer;
        cv::Point at;
        const cv::Point k = placeOf(region, outer, at);
        if (k == cv::Point())
            return compare(region, out);
        const cv::Rect want(at + k, region.size());
        const cv::Rect inside = want & cv::Rect(cv::Point(), outer.size());
        cv::Mat placed;
        if (inside == want) {
            placed = outer(want);
        } else {
            cv::Mat padded;
            cv::copyMakeBorder(outer, padded, kSurround, kSurround, kSurround, kSurround, cv::BORDER_REPLICATE);
            placed = padded(want + cv::Point(kSurround, kSurround));
        }
        cv::Mat found;
        if (!compare(placed, found))
            return false;
        // Pixels read from beyond the image, and the one beside them that
        // the smoothing mixes with them, are not judged.
        cv::Rect judged = inside - want.tl();
        const int left = judged.x > 0 ? 1 : 0, top = judged.y > 0 ? 1 : 0;
        const int right = judged.br().x < width ? 1 : 0, bottom = judged.br().y < height ? 1 : 0;
        judged = cv::Rect(judged.x + left, judged.y + top, judged.width - left - right, judged.height - top - bottom);
        if (judged.width <= 0 || judged.height <= 0)
            judged = cv::Rect();
        if (judged != cv::Rect(0, 0, width, height)) {
            cv::Mat keep(found.size(), CV_8UC1, cv::Scalar(0));
            if (!judged.empty())
                found(judged).copyTo(keep(judged));
            found = keep;
        }
        // found(p) tells of the region's p + k.
        out.create(height, width, CV_8UC1);
        out.setTo(0);
        return MoveImage(found, out, k.x, k.y);
    });
}

// The comparison of a region at the templates' place (Match).
bool GrayMatch::compare(const cv::Mat& region, cv::Mat& out) const
{
    out.create(height, width, CV_8UC1);
    Light light = measure(region);
    if (!light.fitted)
        light.share = kDefaultShare;
    // The region relit like the templates, (v - offset) / gain, on the
    // smoothing's 16-fold sums: (s - 16 offset) * 8 * k >> 16 with
    // k = 8192 / gain gives 16 (v - offset) / gain.
    // A change below half a gray level over the whole range is none.
    const bool relight
        = light.fitted && std::max(std::abs(light.offset), std::abs((light.gain - 1.0) * 255.0 + light.offset)) >= 0.5;
    const int off16 = int(std::lround(16.0 * light.offset));
    const int k = int(std::lround(8192.0 / light.gain));
    const auto& c = light.correction;
    // Fixed-point coefficients (see compareRow): per unit of the
    // derivatives of twice the middle, in eighths of a gray level.
    const auto fixed = [](double k, double unit) {
        const double v = std::clamp(k * unit, -32767.0, 32767.0);
        return short(v >= 0 ? int(v + 0.5) : -int(0.5 - v));
    };
    const short kxx = fixed(0.5 * c[6], 16384), kyy = fixed(0.5 * c[7], 16384), kxy = fixed(0.125 * c[8], 16384);
    const short kShare = fixed(light.share, 4096);
    const double sx = width > 1 ? 2.0 / (width - 1) : 0.0, sy = height > 1 ? 2.0 / (height - 1) : 0.0;
    const size_t blocks = size_t((width + kBlock - 1) / kBlock);
    std::vector<short> ku(blocks), kw(blocks), la(blocks), lm(blocks);
    // The smooth light at the corners and the middle of the region: none
    // where it stays below kMinLightVariation gray levels.
    const auto lightAt = [&c](double xn, double yn, double middle) {
        return c[9] * xn + c[10] * yn + c[11] * xn * xn + c[12] * yn * yn + c[13] * xn * yn
               + middle * (c[14] * xn + c[15] * yn + c[16] * (xn * xn + yn * yn));
    };
    bool smoothLight = false;
    for (const double xn : {-1.0, 0.0, 1.0})
        for (const double yn : {-1.0, 0.0, 1.0})
            smoothLight = smoothLight || std::abs(lightAt(xn, yn, 128.0)) >= kMinLightVariation;
    smoothLight = smoothLight && light.fitted;
    // Twice the templates' middle of the rows around y, each made once.
    std::vector<short> rows[3];
    int held[3] = {-1, -1, -1};
    const auto middleOf = [&](int r) {
        r = std::clamp(r, 0, height - 1);
        std::vector<short>& row = rows[r % 3];
        if (held[r % 3] != r) {
            row.resize(size_t(width) + 2);
            middleRow(lowest.ptr<uchar>(r), highest.ptr<uchar>(r), width, row.data() + 1);
            held[r % 3] = r;
        }
        return row.data() + 1;
    };
    cv::Mat edge(height, width, CV_8UC1);
    // Where a lighting change is taken out, a clipped gray is not what
    // the light made of the part: such pixels are judged only in the
    // direction their gray still tells.
    const cv::Mat clip = relight || smoothLight ? clippedPixels(region) : cv::Mat();
    const auto compareLine = clip.empty() ? (smoothLight ? compareRow<true, false> : compareRow<false, false>)
                                          : (smoothLight ? compareRow<true, true> : compareRow<false, true>);
    imaging::RowSmoother smoother(region);
    for (int y = 0; y < height; ++y) {
        const uchar* v = relight ? smoother.row(y, off16, k) : smoother.row(y);
        // The shift at every column of this row (a turn moves it along).
        const double yn = y * sy - 1.0;
        blockLine(0.25 * (c[0] + c[3] * yn - c[2]) * 16384, 0.25 * c[2] * sx * 16384, ku);
        blockLine(0.25 * (c[1] + c[5] * yn - c[4]) * 16384, 0.25 * c[4] * sx * 16384, kw);
        if (smoothLight)
            for (size_t b = 0; b < blocks; ++b) {
                const double xn = (double(b) * kBlock + (kBlock - 1) / 2.0) * sx - 1.0;
                la[b] = fixed(lightAt(xn, yn, 0.0), 8);
                lm[b] = fixed(c[14] * xn + c[15] * yn + c[16] * (xn * xn + yn * yn), 8192);
            }
        const short* up = middleOf(y - 1);
        const short* mid = middleOf(y);
        const short* dn = middleOf(y + 1);
        compareLine(width, v, lowest.ptr<uchar>(y), highest.ptr<uchar>(y), tolerance.ptr<uchar>(y),
                    stepDown.ptr<uchar>(y), stepUp.ptr<uchar>(y), mask.ptr<uchar>(y),
                    clip.empty() ? nullptr : clip.ptr<uchar>(y), up, mid, dn, ku.data(), kw.data(), la.data(),
                    lm.data(), kxx, kyy, kxy, kShare, out.ptr<uchar>(y), edge.ptr<uchar>(y));
    }
    growIntoEdges(out, edge);
    return true;
}
