#include "vision/imaging/alignwarp.h"

#include "vision/imaging/imagingguard.h"
#include "vision/imaging/rectparts.h"

#include <opencv2/imgproc.hpp>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MM_ALIGNWARP_AVX2 1
#include <immintrin.h>
#endif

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

namespace {

// One destination row of the warp: pixels [x, w) of `d`, whose source
// positions are ((x0 + ad[x]) >> 5, (y0 + bd[x]) >> 5) in 1/32 pixel. The
// positions are cv::warpAffine's (integer pixel and a 5-bit fraction per
// axis); they are sampled as cv::remap's bilinear code samples an 8-bit
// image with a transparent border: a pixel whose 2 x 2 neighbourhood is not
// wholly inside the source keeps its value; the others get the weights
// (32 - fy)(32 - fx), (32 - fy) fx, fy (32 - fx) and fy fx over the four
// neighbours, rounded to nearest at 1/1024 (remap's table holds these
// weights times 32 and rounds at 1/32768: the same bytes).
struct RowWarp {
    const uchar* src;
    size_t step;
    unsigned lastX, lastY; // the source's width and height less one
    const int* ad;
    const int* bd;
    int x0, y0;

    void plain(uchar* d, int x, int w) const
    {
        for (; x < w; ++x) {
            const int X = (x0 + ad[x]) >> (kAbBits - kInterBits);
            const int Y = (y0 + bd[x]) >> (kAbBits - kInterBits);
            const int sx = X >> kInterBits, sy = Y >> kInterBits;
            if (unsigned(sx) >= lastX || unsigned(sy) >= lastY)
                continue;
            const int fx = X & (kInterTab - 1), fy = Y & (kInterTab - 1);
            const uchar* s = src + size_t(sy) * step + size_t(sx);
            const int top = s[0] * (kInterTab - fx) + s[1] * fx;
            const int bottom = s[step] * (kInterTab - fx) + s[step + 1] * fx;
            d[x] = uchar((top * (kInterTab - fy) + bottom * fy + (1 << (2 * kInterBits - 1))) >> (2 * kInterBits));
        }
    }

#ifdef MM_ALIGNWARP_AVX2
    // The same, eight pixels at a time with gathers; gives the pixels it did
    // not do (the row's last w % 8) to plain().
    __attribute__((target("avx2"))) void wide(uchar* d, int w) const
    {
        const __m256i vx0 = _mm256_set1_epi32(x0), vy0 = _mm256_set1_epi32(y0);
        const __m256i frac = _mm256_set1_epi32(kInterTab - 1), one = _mm256_set1_epi32(kInterTab);
        const __m256i below = _mm256_set1_epi32(-1);
        const __m256i endX = _mm256_set1_epi32(int(lastX)), endY = _mm256_set1_epi32(int(lastY));
        const __m256i vstep = _mm256_set1_epi32(int(step));
        const __m256i round = _mm256_set1_epi32(1 << (2 * kInterBits - 1));
        // Bytes 0, 1 of each lane to its two 16-bit halves; bytes 2, 3 likewise.
        const __m256i lowPair = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1,
                                                 -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
        const __m256i highPair = _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2, -1,
                                                  3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
        // The neighbourhood's rows: bytes sx, sx + 1 of row sy at the bottom
        // of a 4-byte read, of row sy + 1 at its top. Both reads stay inside
        // the image for a pixel that is inside (sx <= width - 2,
        // sy <= height - 2); the others read at the image's first bytes.
        const int* top = reinterpret_cast<const int*>(src);
        const int* bottom = reinterpret_cast<const int*>(src + step - 2);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const __m256i X = _mm256_srai_epi32(
                _mm256_add_epi32(vx0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ad + x))),
                kAbBits - kInterBits);
            const __m256i Y = _mm256_srai_epi32(
                _mm256_add_epi32(vy0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bd + x))),
                kAbBits - kInterBits);
            const __m256i sx = _mm256_srai_epi32(X, kInterBits), sy = _mm256_srai_epi32(Y, kInterBits);
            const __m256i inside = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(sx, below), _mm256_cmpgt_epi32(endX, sx)),
                _mm256_and_si256(_mm256_cmpgt_epi32(sy, below), _mm256_cmpgt_epi32(endY, sy)));
            if (_mm256_testz_si256(inside, inside))
                continue;
            const __m256i at = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(sy, vstep), sx), inside);
            const __m256i t = _mm256_i32gather_epi32(top, at, 1);
            const __m256i b = _mm256_i32gather_epi32(bottom, at, 1);
            const __m256i fx = _mm256_and_si256(X, frac), fy = _mm256_and_si256(Y, frac);
            const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(one, fx), _mm256_slli_epi32(fx, 16));
            const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(one, fy), _mm256_slli_epi32(fy, 16));
            const __m256i rowTop = _mm256_madd_epi16(_mm256_shuffle_epi8(t, lowPair), wx);
            const __m256i rowBottom = _mm256_madd_epi16(_mm256_shuffle_epi8(b, highPair), wx);
            const __m256i v = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_or_si256(rowTop, _mm256_slli_epi32(rowBottom, 16)), wy),
                                 round),
                2 * kInterBits);
            const __m128i v16 = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            const __m128i v8 = _mm_packus_epi16(v16, v16);
            const __m128i in16 =
                _mm_packs_epi32(_mm256_castsi256_si128(inside), _mm256_extracti128_si256(inside, 1));
            const __m128i in8 = _mm_packs_epi16(in16, in16);
            __m128i* out = reinterpret_cast<__m128i*>(d + x);
            _mm_storel_epi64(out, _mm_blendv_epi8(_mm_loadl_epi64(out), v8, in8));
        }
        plain(d, x, w);
    }
#endif
};

#ifdef MM_ALIGNWARP_AVX2
// Asked once, on first use: not in a static initializer, which could run
// before the processor's features are read.
bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

} // namespace

// Row by row, without maps, and without the per-call buffers of cv::remap,
// which cost more than the sampling for the small boxes of the regions.
// Runs on several threads at once for one warp, and allocates nothing.
void AlignWarp::applyRows(const cv::Mat& src, cv::Mat& out, cv::Point at, cv::Rect part) const
{
    RowWarp row{src.data,
                src.step,
                unsigned(std::max(src.cols - 1, 0)),
                unsigned(std::max(src.rows - 1, 0)),
                m_adelta.data() + part.x,
                m_bdelta.data() + part.x,
                0,
                0};
#ifdef MM_ALIGNWARP_AVX2
    const bool wide = hasAvx2();
#endif
    for (int y = part.y; y < part.br().y; ++y) {
        row.x0 = cv::saturate_cast<int>((m_map[1] * y + m_map[2]) * kAbScale) + kRoundDelta;
        row.y0 = cv::saturate_cast<int>((m_map[4] * y + m_map[5]) * kAbScale) + kRoundDelta;
        uchar* d = out.ptr<uchar>(at.y + y - part.y) + at.x;
#ifdef MM_ALIGNWARP_AVX2
        if (wide) {
            row.wide(d, part.width);
            continue;
        }
#endif
        row.plain(d, 0, part.width);
    }
}

// Large parts in bands of rows on OpenCV's threads, as warpAffine runs.
bool AlignWarp::applyBands(const cv::Mat& src, cv::Mat& out, cv::Point at, cv::Rect part) const
{
    return guarded("AlignWarp", false, [&] {
        const int bands = std::clamp(int(part.area() / (1 << 16)), 1, part.height);
        if (bands == 1) {
            applyRows(src, out, at, part);
        } else {
            cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
                const int y0 = part.y + part.height * r.start / bands;
                const int y1 = part.y + part.height * r.end / bands;
                applyRows(src, out, cv::Point(at.x, at.y + y0 - part.y), cv::Rect(part.x, y0, part.width, y1 - y0));
            });
        }
        return true;
    });
}

void AlignWarp::apply(const cv::Mat& src, cv::Mat& dst, cv::Rect part) const
{
    if (!isSet() || !isGray8(src, m_size.width, m_size.height) || !isGray8(dst, m_size.width, m_size.height))
        return;
    part &= cv::Rect(cv::Point(0, 0), m_size);
    if (part.empty())
        return;
    applyBands(src, dst, part.tl(), part);
}

bool AlignWarp::applyInto(const cv::Mat& src, cv::Mat& out, cv::Rect part) const
{
    if (!isSet() || !isGray8(src, m_size.width, m_size.height) || part.empty()
        || (part & cv::Rect(cv::Point(0, 0), m_size)) != part || !isGray8(out, part.width, part.height))
        return false;
    return applyBands(src, out, cv::Point(0, 0), part);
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

bool DeferredAlign::alignedCopy(cv::Rect part, cv::Mat& out) const
{
    if (!m_open)
        return false;
    part &= cv::Rect(0, 0, m_dst.cols, m_dst.rows);
    if (part.empty())
        return false;
    return guarded("DeferredAlign", false, [&] {
        // The destination's pixels first: those the warp leaves are what
        // the part keeps.
        m_dst(part).copyTo(out);
        return m_warp.applyInto(m_source, out, part);
    });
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
