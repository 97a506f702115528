#include "vision/imaging/alignwarp.h"

#include "vision/imaging/rectparts.h"

#include "vision/imaging/imagingguard.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace imaging {

namespace {

// Fixed point of cv::warpAffine's source positions: 10 bits, of which the
// top 5 pick one of 32 x 32 bilinear weight sets.
constexpr int kAbBits = 10;
constexpr int kAbScale = 1 << kAbBits;
constexpr int kInterBits = cv::INTER_BITS;
constexpr int kInterTab = 1 << kInterBits;
constexpr int kRoundDelta = kAbScale / kInterTab / 2;
// Pixels per remap call: maps of this size stay in the first-level cache.
constexpr int kChunkPixels = 4096;
// Rows per band of border().
constexpr int kBandRows = 32;
// A source position this far inside the frame always has its 2 x 2
// neighbourhood inside (the fixed point is off by less than 1/16 pixel).
constexpr double kInside = 2.0;

// The columns x (as an interval [lo, hi] of reals) of row y whose source
// coordinate a x + b lies within [low, high].
void narrow(double a, double b, double low, double high, double* lo, double* hi)
{
    if (std::abs(a) < 1e-12) {
        if (b < low || b > high) {
            *lo = 1;
            *hi = 0;
        }
        return;
    }
    double p = (low - b) / a, q = (high - b) / a;
    if (p > q)
        std::swap(p, q);
    *lo = std::max(*lo, p);
    *hi = std::min(*hi, q);
}

} // namespace

cv::Matx23d alignInverseMap(cv::Point2d shift, cv::Point2d centre, double angle)
{
    const double a = angle * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return cv::Matx23d(c, -s, centre.x - c * centre.x + s * centre.y - shift.x,
                       s, c, centre.y - s * centre.x - c * centre.y - shift.y);
}

bool AlignWarp::set(cv::Size size, cv::Point2d shift, cv::Point2d centre, double angle)
{
    m_adelta.clear();
    m_bdelta.clear();
    if (size.width < 1 || size.height < 1 || !std::isfinite(shift.x) || !std::isfinite(shift.y)
        || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(angle))
        return false;
    const cv::Matx23d m = alignInverseMap(shift, centre, angle);
    for (int i = 0; i < 6; ++i)
        m_map[i] = m.val[i];
    m_size = size;
    m_adelta.resize(size_t(size.width));
    m_bdelta.resize(size_t(size.width));
    for (int x = 0; x < size.width; ++x) {
        m_adelta[size_t(x)] = cv::saturate_cast<int>(m_map[0] * x * kAbScale);
        m_bdelta[size_t(x)] = cv::saturate_cast<int>(m_map[3] * x * kAbScale);
    }
    return true;
}

// The source positions as cv::warpAffine makes them (integer pixel and a
// 5-bit fraction per axis), made with SIMD into maps of a few rows at a time
// that stay in the first-level cache, and sampled by cv::remap's bilinear
// code with a transparent border. The maps live on the stack: this runs on
// several threads at once for one warp, and allocates nothing.
void AlignWarp::applyRows(const cv::Mat& src, cv::Mat& dst, cv::Rect part) const
{
    const int w = part.width;
    const int rows = std::max(1, std::min(part.height, kChunkPixels / w));
    // A row wider than a chunk gets maps of its own width.
    std::vector<short> wideXy;
    std::vector<ushort> wideAlpha;
    short xyStack[2 * kChunkPixels];
    ushort alphaStack[kChunkPixels];
    short* xyData = xyStack;
    ushort* alphaData = alphaStack;
    if (size_t(rows) * size_t(w) > size_t(kChunkPixels)) {
        wideXy.resize(2 * size_t(rows) * size_t(w));
        wideAlpha.resize(size_t(rows) * size_t(w));
        xyData = wideXy.data();
        alphaData = wideAlpha.data();
    }
    cv::Mat xy(rows, w, CV_16SC2, xyData), alpha(rows, w, CV_16UC1, alphaData);
    for (int y0 = part.y; y0 < part.br().y; y0 += rows) {
        const int bh = std::min(rows, part.br().y - y0);
        for (int r = 0; r < bh; ++r) {
            const int y = y0 + r;
            const int X0 = cv::saturate_cast<int>((m_map[1] * y + m_map[2]) * kAbScale) + kRoundDelta;
            const int Y0 = cv::saturate_cast<int>((m_map[4] * y + m_map[5]) * kAbScale) + kRoundDelta;
            short* p = xy.ptr<short>(r);
            ushort* q = alpha.ptr<ushort>(r);
            const int* ad = m_adelta.data() + part.x;
            const int* bd = m_bdelta.data() + part.x;
            int x = 0;
#if CV_SIMD
            const int n = cv::v_int32::nlanes;
            const cv::v_int32 vx0 = cv::vx_setall_s32(X0), vy0 = cv::vx_setall_s32(Y0);
            const cv::v_int32 frac = cv::vx_setall_s32(kInterTab - 1);
            for (; x + 2 * n <= w; x += 2 * n) {
                const cv::v_int32 xa = (vx0 + cv::vx_load(ad + x)) >> (kAbBits - kInterBits);
                const cv::v_int32 xb = (vx0 + cv::vx_load(ad + x + n)) >> (kAbBits - kInterBits);
                const cv::v_int32 ya = (vy0 + cv::vx_load(bd + x)) >> (kAbBits - kInterBits);
                const cv::v_int32 yb = (vy0 + cv::vx_load(bd + x + n)) >> (kAbBits - kInterBits);
                cv::v_int16 lo, hi;
                cv::v_zip(cv::v_pack(xa >> kInterBits, xb >> kInterBits), cv::v_pack(ya >> kInterBits, yb >> kInterBits),
                          lo, hi);
                cv::v_store(p + 2 * x, lo);
                cv::v_store(p + 2 * x + 2 * n, hi);
                const cv::v_int32 aa = ((ya & frac) << kInterBits) + (xa & frac);
                const cv::v_int32 ab = ((yb & frac) << kInterBits) + (xb & frac);
                cv::v_store(reinterpret_cast<short*>(q) + x, cv::v_pack(aa, ab));
            }
#endif
            for (; x < w; ++x) {
                const int X = (X0 + ad[x]) >> (kAbBits - kInterBits);
                const int Y = (Y0 + bd[x]) >> (kAbBits - kInterBits);
                p[2 * x] = cv::saturate_cast<short>(X >> kInterBits);
                p[2 * x + 1] = cv::saturate_cast<short>(Y >> kInterBits);
                q[x] = ushort((Y & (kInterTab - 1)) * kInterTab + (X & (kInterTab - 1)));
            }
        }
        cv::Mat out = dst(cv::Rect(part.x, y0, w, bh));
        cv::remap(src, out, xy.rowRange(0, bh), alpha.rowRange(0, bh), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    }
}

void AlignWarp::apply(const cv::Mat& src, cv::Mat& dst, cv::Rect part) const
{
    if (!isSet() || !isGray8(src, m_size.width, m_size.height) || !isGray8(dst, m_size.width, m_size.height))
        return;
    part &= cv::Rect(cv::Point(0, 0), m_size);
    if (part.empty())
        return;
    guarded("AlignWarp", false, [&] {
        // Large parts in bands of rows on OpenCV's threads, as warpAffine runs.
        const int bands = std::clamp(int(part.area() / (1 << 16)), 1, part.height);
        if (bands == 1) {
            applyRows(src, dst, part);
        } else {
            cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
                const int y0 = part.y + part.height * r.start / bands;
                const int y1 = part.y + part.height * r.end / bands;
                applyRows(src, dst, cv::Rect(part.x, y0, part.width, y1 - y0));
            });
        }
        return true;
    });
}

void AlignWarp::border(std::vector<cv::Rect>& out) const
{
    out.clear();
    if (!isSet())
        return;
    const double lowX = kInside, highX = m_size.width - 1 - kInside;
    const double lowY = kInside, highY = m_size.height - 1 - kInside;
    for (int y0 = 0; y0 < m_size.height; y0 += kBandRows) {
        const int y1 = std::min(y0 + kBandRows, m_size.height);
        // Columns inside at the band's first and last row are inside on
        // every row between (the source moves linearly along x and y).
        double lo = 0, hi = m_size.width - 1;
        for (const int y : {y0, y1 - 1}) {
            narrow(m_map[0], m_map[1] * y + m_map[2], lowX, highX, &lo, &hi);
            narrow(m_map[3], m_map[4] * y + m_map[5], lowY, highY, &lo, &hi);
        }
        const int a = int(std::ceil(lo)), b = int(std::floor(hi));
        if (a > b) {
            out.emplace_back(0, y0, m_size.width, y1 - y0);
            continue;
        }
        if (a > 0)
            out.emplace_back(0, y0, a, y1 - y0);
        if (b < m_size.width - 1)
            out.emplace_back(b + 1, y0, m_size.width - 1 - b, y1 - y0);
    }
}

bool DeferredAlign::begin(const cv::Mat& src, const cv::Mat& dst, cv::Point2d shift, cv::Point2d centre,
                          double angle)
{
    if (!isGray8(src) || !isGray8(dst, src.cols, src.rows))
        return false;
    if (!m_next.set(src.size(), shift, centre, angle))
        return false;
    return guarded("DeferredAlign", false, [&] {
        if (m_open && m_dst.data == dst.data && m_dst.size() == dst.size()) {
            // Finish the open alignment where the new one keeps the pixels.
            m_next.border(m_pieces);
            for (const cv::Rect& r : m_pieces)
                m_warp.apply(m_source, m_dst, r);
        } else if (m_open) {
            complete();
        }
        // A source that shares bytes with the destination would be
        // overwritten by the alignment itself: that one is copied.
        const uchar* srcEnd = src.data + src.step * size_t(src.rows);
        const uchar* dstEnd = dst.data + dst.step * size_t(dst.rows);
        if (src.data < dstEnd && dst.data < srcEnd)
            m_source = src.clone();
        else
            m_source = src;
        m_dst = dst;
        std::swap(m_warp, m_next);
        m_done.clear();
        m_open = true;
        return true;
    });
}

void DeferredAlign::ensure(cv::Rect part)
{
    if (!m_open)
        return;
    part &= cv::Rect(0, 0, m_dst.cols, m_dst.rows);
    if (part.empty())
        return;
    m_left.assign(1, part);
    for (const cv::Rect& done : m_done) {
        m_pieces.clear();
        for (const cv::Rect& r : m_left)
            subtractRect(r, done, m_pieces);
        m_left.swap(m_pieces);
        if (m_left.empty())
            return;
    }
    for (const cv::Rect& r : m_left)
        m_warp.apply(m_source, m_dst, r);
    m_done.push_back(part);
}

void DeferredAlign::complete()
{
    if (!m_open)
        return;
    ensure(cv::Rect(0, 0, m_dst.cols, m_dst.rows));
    drop();
}

void DeferredAlign::drop()
{
    m_open = false;
    m_done.clear();
    m_source.release();
    m_dst.release();
}

} // namespace imaging
