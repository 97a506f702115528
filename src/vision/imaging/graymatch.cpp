#include "vision/imaging/graymatch.h"

#include "vision/imaging/imagingguard.h"
#include "vision/imaging/smoothing.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Shares (percent) of the step to a neighbour pixel that the bands allow,
// and the residual shifts (pixels, on either axis) up to which each is used:
// a frame aligned to sub-pixel accuracy, one aligned to the nearest pixel
// (off by up to half a pixel on each axis, plus the positioning error), and
// one off by more.
constexpr int kShiftShares[3] = {45, 75, 100};
constexpr double kBandShift[2] = {0.25, 0.6};
constexpr double kMinGradient2 = 1.0; // mean squared gradient for a shift estimate

// Lighting and shift fit: about this many mask pixels, at least that many,
// from regions of at least kMinLightArea mask pixels; the change it may take
// out.
constexpr int kLightSamples = 600;
constexpr int kSampleStep = 8;
constexpr int kMinLightSamples = 200;
constexpr int kMinLightArea = 1000; // mask pixels: below, a defect may fill the region
constexpr double kMinGain = 0.8, kMaxGain = 1.25;
constexpr double kMaxLightShift = 24.0;

// Least squares v = gain * m + offset + u * gx + w * gy from the sums over
// the samples: a = sum of f f' and b = sum of f v with f = (m, 1, gx, gy),
// vv = sum of v v, n samples; u and w stay 0 unless `shift`.
struct Fit {
    double gain = 1, offset = 0, u = 0, w = 0, rms = 0;
};

bool solveFit(const cv::Matx44d& a, const cv::Vec4d& b, double vv, double n, bool shift, Fit* fit)
{
    if (n < kMinLightSamples)
        return false;
    const double mm = a(0, 1) / n;
    const double var = a(0, 0) / n - mm * mm;
    Fit out;
    if (var <= 4.0) {
        // A flat template region only shows an offset.
        out.offset = b[1] / n - mm;
    } else if (!shift) {
        out.gain = (b[0] / n - mm * b[1] / n) / var;
        out.offset = b[1] / n - out.gain * mm;
    } else {
        cv::Vec4d x;
        if (!cv::solve(a, b, x, cv::DECOMP_CHOLESKY))
            return false;
        out.gain = x[0];
        out.offset = x[1];
        out.u = x[2];
        out.w = x[3];
    }
    const cv::Vec4d x(out.gain, out.offset, out.u, out.w);
    const double r2 = vv - 2.0 * x.dot(b) + x.dot(a * x);
    out.rms = std::sqrt(std::max(r2, 0.0) / n);
    *fit = out;
    return true;
}

} // namespace

void GrayMatch::Clear()
{
    width = height = margin = templates = 0;
    trained = false;
    samples.clear();
    sampleMid.clear();
    sampleGx.clear();
    sampleGy.clear();
    mask.release();
    lowest.release();
    highest.release();
    for (int i = 0; i < 3; ++i) {
        lowLimit[i].release();
        highLimit[i].release();
    }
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

        const int r = 1 + margin;
        const cv::Mat k = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(2 * r + 1, 2 * r + 1));
        cv::Mat lo, hi;
        cv::erode(lowest, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(highest, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);

        for (int i = 0; i < 3; ++i) {
            lowLimit[i].create(height, width, CV_8UC1);
            highLimit[i].create(height, width, CV_8UC1);
        }
        for (int y = 0; y < height; ++y) {
            const uchar* a = lowest.ptr<uchar>(y);
            const uchar* b = highest.ptr<uchar>(y);
            const uchar* l = lo.ptr<uchar>(y);
            const uchar* h = hi.ptr<uchar>(y);
            const uchar* m = mask.ptr<uchar>(y);
            for (int i = 0; i < 3; ++i) {
                uchar* ol = lowLimit[i].ptr<uchar>(y);
                uchar* oh = highLimit[i].ptr<uchar>(y);
                const int share = kShiftShares[i];
                for (int x = 0; x < width; ++x) {
                    if (!m[x]) {
                        ol[x] = 0;
                        oh[x] = 255;
                        continue;
                    }
                    const int tol = std::min(top, base + mult * (b[x] - a[x]) / 2);
                    // Misalignment room: a share of the step to the darkest /
                    // brightest neighbour.
                    const int down = a[x] - ((a[x] - l[x]) * share + 50) / 100;
                    const int up = b[x] + ((h[x] - b[x]) * share + 50) / 100;
                    ol[x] = cv::saturate_cast<uchar>(down - tol);
                    oh[x] = cv::saturate_cast<uchar>(up + tol);
                }
            }
        }
        // Fit samples: every kSampleStep-th mask pixel of rows spread evenly,
        // so that the fit reads a few rows from end to end instead of
        // scattered pixels.
        samples.clear();
        sampleMid.clear();
        sampleGx.clear();
        sampleGy.clear();
        const int inside = cv::countNonZero(mask);
        const double perRow = std::max(1.0, double(inside) / height / kSampleStep);
        const int rowStep = std::max(1, int(perRow * height / kLightSamples));
        const int step = kSampleStep;
        for (int y = rowStep / 2; y < height && inside >= kMinLightArea; y += rowStep) {
            const uchar* m = mask.ptr<uchar>(y);
            const uchar* a = lowest.ptr<uchar>(y);
            const uchar* b = highest.ptr<uchar>(y);
            const uchar* au = lowest.ptr<uchar>(std::max(y - 1, 0));
            const uchar* bu = highest.ptr<uchar>(std::max(y - 1, 0));
            const uchar* ad = lowest.ptr<uchar>(std::min(y + 1, height - 1));
            const uchar* bd = highest.ptr<uchar>(std::min(y + 1, height - 1));
            for (int x = (y / rowStep) % step; x < width; x += step)
                if (m[x]) {
                    const int xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
                    samples.emplace_back(x, y);
                    sampleMid.push_back(0.5f * (a[x] + b[x]));
                    sampleGx.push_back(0.25f * (a[xr] + b[xr] - a[xl] - b[xl]));
                    sampleGy.push_back(0.25f * (ad[x] + bd[x] - au[x] - bu[x]));
                }
        }
        sampleSums = cv::Matx44d::zeros();
        for (size_t i = 0; i < samples.size(); ++i) {
            const cv::Vec4d f(sampleMid[i], 1.0, sampleGx[i], sampleGy[i]);
            sampleSums += f * f.t();
        }
        trained = true;
        return true;
    });
}

// Gain, offset and residual shift of the region against the templates'
// middle, fitted twice: the second time without the samples far off the first
// fit (defects, edges under misalignment). No lighting change when the fit is
// not trustworthy or the change is larger than the comparison should take
// out; the default band when the templates' gradient cannot carry a shift.
GrayMatch::Light GrayMatch::fitLight(const cv::Mat& region) const
{
    Light none;
    if (int(samples.size()) < kMinLightSamples)
        return none;
    std::vector<float> v(samples.size());
    double gx2 = 0, gy2 = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // The 3 x 3 smoothing of the comparison, at the sample.
        const cv::Point p = samples[i];
        const int x0 = std::max(p.x - 1, 0), x1 = std::min(p.x + 1, width - 1);
        const int y0 = std::max(p.y - 1, 0), y1 = std::min(p.y + 1, height - 1);
        const uchar* a = region.ptr<uchar>(y0);
        const uchar* b = region.ptr<uchar>(p.y);
        const uchar* c = region.ptr<uchar>(y1);
        const int sum = a[x0] + 2 * a[p.x] + a[x1] + 2 * (b[x0] + 2 * b[p.x] + b[x1]) + c[x0] + 2 * c[p.x] + c[x1];
        v[i] = sum / 16.0f;
        gx2 += double(sampleGx[i]) * sampleGx[i];
        gy2 += double(sampleGy[i]) * sampleGy[i];
    }
    double n = double(samples.size());
    const bool shift = gx2 / n >= kMinGradient2 && gy2 / n >= kMinGradient2;
    cv::Matx44d a = sampleSums;
    cv::Vec4d b(0, 0, 0, 0);
    double vv = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        b[0] += double(sampleMid[i]) * v[i];
        b[1] += v[i];
        b[2] += double(sampleGx[i]) * v[i];
        b[3] += double(sampleGy[i]) * v[i];
        vv += double(v[i]) * v[i];
    }
    Fit fit;
    if (!solveFit(a, b, vv, n, shift, &fit))
        return none;
    // Again without the samples far off the first fit.
    const double keep = std::max(3.0 * fit.rms, 6.0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double r = v[i] - (fit.gain * sampleMid[i] + fit.offset + fit.u * sampleGx[i] + fit.w * sampleGy[i]);
        if (std::abs(r) <= keep)
            continue;
        const cv::Vec4d f(sampleMid[i], 1.0, sampleGx[i], sampleGy[i]);
        a -= f * f.t();
        b -= f * double(v[i]);
        vv -= double(v[i]) * v[i];
        n -= 1;
    }
    if (!solveFit(a, b, vv, n, shift, &fit))
        return none;
    Light l;
    if (shift && fit.gain > 0.1) {
        const double residual = std::max(std::abs(fit.u), std::abs(fit.w)) / fit.gain;
        l.band = residual <= kBandShift[0] ? 0 : residual <= kBandShift[1] ? 1 : 2;
    }
    if (!(fit.gain >= kMinGain && fit.gain <= kMaxGain))
        return l;
    // The change at the region's mean gray of the templates.
    double mean = 0;
    for (float m : sampleMid)
        mean += m;
    mean /= double(sampleMid.size());
    if (std::abs((fit.gain - 1.0) * mean + fit.offset) > kMaxLightShift)
        return l;
    l.gain = fit.gain;
    l.offset = fit.offset;
    return l;
}

bool GrayMatch::Match(const cv::Mat& region, cv::Mat& out) const
{
    if (!trained || !imaging::isGray8(region, width, height)) {
        if (imaging::isGray8(out))
            out.setTo(0); // nothing found rather than whatever the buffer held
        return false;
    }
    return imaging::guarded("GrayMatch::Match", false, [&] {
        out.create(height, width, CV_8UC1);
        const Light light = fitLight(region);
        // The region relit like the templates, (v - offset) / gain, on the
        // smoothing's 16-fold sums: (s - 16 offset) * 8 * k >> 16 with
        // k = 8192 / gain gives 16 (v - offset) / gain.
        // A change below half a gray level over the whole range is none.
        const bool relight = std::max(std::abs(light.offset), std::abs((light.gain - 1.0) * 255.0 + light.offset)) >= 0.5;
        const int off16 = int(std::lround(16.0 * light.offset));
        const int k = int(std::lround(8192.0 / light.gain));
        imaging::RowSmoother smoother(region);
        for (int y = 0; y < height; ++y) {
            const uchar* v = relight ? smoother.row(y, off16, k) : smoother.row(y);
            const uchar* l = lowLimit[light.band].ptr<uchar>(y);
            const uchar* h = highLimit[light.band].ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            int x = 0;
#if CV_SIMD
            for (; x + cv::v_uint8::nlanes <= width; x += cv::v_uint8::nlanes) {
                const cv::v_uint8 pv = cv::vx_load(v + x);
                const cv::v_uint8 bad = (pv < cv::vx_load(l + x)) | (pv > cv::vx_load(h + x));
                cv::v_store(o + x, bad);
            }
#endif
            for (; x < width; ++x)
                o[x] = (v[x] < l[x] || v[x] > h[x]) ? 255 : 0;
        }
        return true;
    });
}
