#include "vision/imaging/findshaperefine.h"

#include <algorithm>
#include <cmath>

namespace imaging::shape {

namespace {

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

} // namespace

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

double refine(const Level& lv, const cv::Mat& img, Pose& p, bool rotate, int iterations, double tolerance,
              double hopeless, bool sloped)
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

} // namespace imaging::shape
