#include "vision/imaging/graymatch.h"

#include "vision/imaging/imagingguard.h"
#include "vision/imaging/smoothing.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Share (percent) of the step to a neighbour pixel that the band allows: a
// frame aligned to the nearest pixel is off by up to half a pixel on each
// axis, plus the positioning error.
constexpr int kShiftShare = 75;

// Lighting fit: about this many mask pixels, spread over the region; the
// change it may take out.
constexpr int kLightSamples = 2000;
constexpr int kMinLightSamples = 200;
constexpr int kMinLightArea = 1000; // mask pixels: below, a defect may fill the region
constexpr double kMinGain = 0.8, kMaxGain = 1.25;
constexpr double kMaxLightShift = 24.0;

// Least-squares line v = gain * m + offset over the pairs whose flag is set.
bool fitLine(const std::vector<float>& m, const std::vector<float>& v, const std::vector<unsigned char>& use,
             double* gain, double* offset, double* rms)
{
    double n = 0, sm = 0, sv = 0, smm = 0, smv = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        if (!use[i])
            continue;
        n += 1;
        sm += m[i];
        sv += v[i];
        smm += double(m[i]) * m[i];
        smv += double(m[i]) * v[i];
    }
    if (n < kMinLightSamples)
        return false;
    const double mm = sm / n, mv = sv / n;
    const double var = smm / n - mm * mm;
    // A flat template region only shows an offset.
    *gain = var > 4.0 ? (smv / n - mm * mv) / var : 1.0;
    *offset = mv - *gain * mm;
    double r2 = 0;
    for (size_t i = 0; i < m.size(); ++i)
        if (use[i]) {
            const double r = v[i] - (*gain * m[i] + *offset);
            r2 += r * r;
        }
    *rms = std::sqrt(r2 / n);
    return true;
}

} // namespace

void GrayMatch::Clear()
{
    width = height = margin = templates = 0;
    trained = false;
    samples.clear();
    sampleMid.clear();
    mask.release();
    lowest.release();
    highest.release();
    lowLimit.release();
    highLimit.release();
}

bool GrayMatch::Create(int w, int h, const cv::Mat& m, int extra)
{
    if (!imaging::fitsTemplate(w, h, m))
        return false;
    return imaging::guarded(false, [&] {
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
    return imaging::guarded(false, [&] {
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
    return imaging::guarded(false, [&] {
        const int base = std::clamp(sensitivity, 0, 255) * std::clamp(percent, 0, 1000) / 100;
        const int mult = std::clamp(multiplier, 0, 16);
        const int top = std::clamp(cap, 0, 255);

        const int r = 1 + margin;
        const cv::Mat k = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(2 * r + 1, 2 * r + 1));
        cv::Mat lo, hi;
        cv::erode(lowest, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(highest, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);

        lowLimit.create(height, width, CV_8UC1);
        highLimit.create(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y) {
            const uchar* a = lowest.ptr<uchar>(y);
            const uchar* b = highest.ptr<uchar>(y);
            const uchar* l = lo.ptr<uchar>(y);
            const uchar* h = hi.ptr<uchar>(y);
            const uchar* m = mask.ptr<uchar>(y);
            uchar* ol = lowLimit.ptr<uchar>(y);
            uchar* oh = highLimit.ptr<uchar>(y);
            for (int x = 0; x < width; ++x) {
                if (!m[x]) {
                    ol[x] = 0;
                    oh[x] = 255;
                    continue;
                }
                const int tol = std::min(top, base + mult * (b[x] - a[x]) / 2);
                // Misalignment room: kShiftShare of the step to the darkest /
                // brightest neighbour.
                const int down = a[x] - ((a[x] - l[x]) * kShiftShare + 50) / 100;
                const int up = b[x] + ((h[x] - b[x]) * kShiftShare + 50) / 100;
                ol[x] = cv::saturate_cast<uchar>(down - tol);
                oh[x] = cv::saturate_cast<uchar>(up + tol);
            }
        }
        // Lighting fit samples: a grid over the mask.
        samples.clear();
        sampleMid.clear();
        const int inside = cv::countNonZero(mask);
        const int step = std::max(1, int(std::sqrt(double(inside) / kLightSamples)));
        for (int y = step / 2; y < height && inside >= kMinLightArea; y += step) {
            const uchar* m = mask.ptr<uchar>(y);
            const uchar* a = lowest.ptr<uchar>(y);
            const uchar* b = highest.ptr<uchar>(y);
            for (int x = step / 2; x < width; x += step)
                if (m[x]) {
                    samples.emplace_back(x, y);
                    sampleMid.push_back(0.5f * (a[x] + b[x]));
                }
        }
        trained = true;
        return true;
    });
}

// Gain and offset of the region against the templates' middle, fitted twice:
// the second time without the samples far off the first line (defects,
// edges under misalignment). Identity when the fit is not trustworthy or the
// change is larger than the comparison should take out.
GrayMatch::Light GrayMatch::fitLight(const cv::Mat& region) const
{
    Light none;
    if (int(samples.size()) < kMinLightSamples)
        return none;
    std::vector<float> v(samples.size());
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
    }
    std::vector<unsigned char> use(samples.size(), 1);
    double gain = 1, offset = 0, rms = 0;
    if (!fitLine(sampleMid, v, use, &gain, &offset, &rms))
        return none;
    const double keep = std::max(3.0 * rms, 6.0);
    for (size_t i = 0; i < samples.size(); ++i)
        use[i] = std::abs(v[i] - (gain * sampleMid[i] + offset)) <= keep;
    if (!fitLine(sampleMid, v, use, &gain, &offset, &rms))
        return none;
    if (!(gain >= kMinGain && gain <= kMaxGain))
        return none;
    // The change at the region's mean gray of the templates.
    double mean = 0;
    for (float m : sampleMid)
        mean += m;
    mean /= double(sampleMid.size());
    if (std::abs((gain - 1.0) * mean + offset) > kMaxLightShift)
        return none;
    Light l;
    l.gain = gain;
    l.offset = offset;
    return l;
}

bool GrayMatch::Match(const cv::Mat& region, cv::Mat& out) const
{
    if (!trained || !imaging::isGray8(region, width, height)) {
        if (imaging::isGray8(out))
            out.setTo(0); // nothing found rather than whatever the buffer held
        return false;
    }
    return imaging::guarded(false, [&] {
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
            const uchar* l = lowLimit.ptr<uchar>(y);
            const uchar* h = highLimit.ptr<uchar>(y);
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
