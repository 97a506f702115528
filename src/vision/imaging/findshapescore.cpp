#include "vision/imaging/findshapescore.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace imaging::shape {

namespace {

constexpr double kContest = 0.03;    // places this close to the best are scored again at full resolution
constexpr double kCoverMargin = 0.1; // ... where one showing this much less of the model drops out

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

Pose atLevel(const Pose& p, int l)
{
    Pose q = p;
    q.mx = p.mx / (1 << l);
    q.my = p.my / (1 << l);
    return q;
}

} // namespace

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

double selfScore(const Level& l0, const Pose& at, const Pose& other, double sigma)
{
    // `other` in the template's frame as `at` sees it: template pixel t goes
    // to R(dphi) (t - centre) + centre + R(-phi) (other - at).
    const double c = std::cos(at.phi), s = std::sin(at.phi);
    const double dx = other.mx - at.mx, dy = other.my - at.my;
    Pose moved;
    moved.mx = l0.cx + c * dx - s * dy;
    moved.my = l0.cy + s * dx + c * dy;
    moved.phi = other.phi - at.phi;
    return smoothScore(l0, l0.t8, moved, sigma);
}

Scoring finalPose(const std::vector<Pose>& poses, const std::vector<Level>& levels, const std::vector<cv::Mat>& pyr,
                  int denseLevel, int gradientLevel, bool rotate, double angleCentre, double angleRange)
{
    const double limitPhi = (angleRange + 1.0) * kPi / 180.0;
    const double centrePhi = angleCentre * kPi / 180.0;
    const size_t dl = size_t(denseLevel), gl = size_t(gradientLevel);
    Scoring out;
    for (Pose p : poses) {
        if (rotate && std::abs(p.phi - centrePhi) > limitPhi)
            continue;
        p.score = std::min(denseScore(levels[dl], pyr[dl], atLevel(p, denseLevel)),
                           gradientScore(levels[gl], pyr[gl], atLevel(p, gradientLevel)));
        out.scored.push_back(p);
        if (p.score > out.best.score)
            out.best = p;
    }
    for (const Pose& p : out.scored)
        if (std::hypot(p.mx - out.best.mx, p.my - out.best.my) >= kDistinct && p.score > out.rival.score)
            out.rival = p;
    return out;
}

void settleContest(Scoring& s, const Level& l0, const cv::Mat& img)
{
    struct Entry {
        Pose p;
        double full, cover;
    };
    std::vector<Entry> entries;
    double mostCover = 0;
    for (const Pose& p : s.scored) {
        if (p.score < s.best.score - kContest)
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
    s.best = win->p;
    s.full = win->full;
    s.rival = Pose();
    s.rivalFull = -1;
    for (const Entry& e : entries)
        if (e.cover >= mostCover - kCoverMargin && std::hypot(e.p.mx - s.best.mx, e.p.my - s.best.my) >= kDistinct
            && e.full > s.rivalFull) {
            s.rival = e.p;
            s.rivalFull = e.full;
        }
}

} // namespace imaging::shape
