// Accuracy of positioning and defect inspection on real pictures: surface
// textures photographed for a game (metal, diamond and floor plate, a grate,
// concrete, stone, brick, wood, carpet, ground, a rubber floor; Debian's
// ufoai-textures), photographs (plasma-workspace-wallpapers and the sample
// pictures of opencv-doc), photographs of bright structures on a dark
// ground (a deep field of small bright galaxies, coins on black cloth; the
// sample pictures of python3-skimage) and three generated surfaces (a woven
// cloth, a checkerboard, stars), fetched by bench/fetch-pictures.sh into a
// cache folder. Each is made into 8-bit 1280 x 1024 frames of a part at known
// poses, under lighting changes, with camera noise and a slight blur, some
// with planted defects. Textures are tiled at their own scale (at least
// 512 pixels a tile), photographs scaled to cover the frame. The three
// templates are taken up to half a pixel apart on each axis (the camera's
// shake on a running machine).
//
// The scenes are split once, by a fixed rule, into a tuning half and a
// held-out half: within each kind, ordered by a hash (FNV-1a) of the name,
// every other one is held out. Settings are tuned on the first half only;
// every table shows both halves and all.
//
// Every frame goes through one camera's detection engine as the cycle drives
// it (CreateShape, VarTrain, ShapeMatch, Run) with the device's defect
// settings (filter size 3, alarm area 100, difference multiplier 2), and
// through a plain baseline on the same frames: the templates' mean, the
// frame aligned to it by a normalised correlation (matchTemplate) of the
// positioning box with a sub-pixel peak, the absolute difference less the
// region's mean difference (the global light offset), a fixed threshold, a
// 3 x 3 opening and the same alarm area. The baseline's threshold is the
// lowest that gives, on the tuning half, no more false NG than the engine at
// sensitivity 25 (or the aim of 0.5 %, whichever is more) on clean frames
// moved by up to 1 px under +-10 gray levels.
// Beside it the baseline at a fixed threshold of 24 (false NG not held).
// The baseline has no rotation: its rows are those without one. It counts
// every frame; the engine's figures leave out the frames its positioning
// misplaced (counted on their own) and scenes whose model was refused.
//
// Rows:
//  - positioning: poses within 0.5 px (at the model centre) and 0.2 degrees,
//    at random poses with rotation, and at shifted poses without (engine and
//    baseline), models refused, false finds in frames of other pictures;
//  - positioning on a part's straight edge: every picture beside a flat
//    background (40 or 210 gray, far from the picture's own mean) across a
//    sharp straight edge 8 degrees from upright through the positioning box
//    at 40 % of its width, the step one pixel wide: models refused, and the
//    same poses within 0.5 px and 0.2 degrees, engine against a plain
//    matcher (full-resolution matchTemplate of the templates' mean, an
//    angle sweep by whole degrees with a parabola through the best three,
//    and a parabola's sub-pixel step at the best angle);
//  - found (NG with a blob on the defect), frames within +-0.5 px of the
//    template, rotation off: one square defect (12 x 12 of 40 and 60 gray
//    levels, 20 x 20 of 40), brighter or darker (the way the picture leaves
//    room for), anywhere in the region, at sensitivities 10, 25, 40 and 70;
//  - NG at random poses (rotation on), engine only;
//  - false NG of clean frames: at random poses (rotation on), and moved by
//    up to 1 px under a uniform light change of +-10 and +-20 gray levels, a
//    vignette of 30 % and a gradient of 80 gray levels across the frame;
//  - without positioning (motion correction off), as such regions run on a
//    machine: the templates taken 1 px apart along an axis (the base, then
//    1 px either side of it) with the base itself 0.4-1 px off the nominal
//    place, every frame shaken 1 px along an axis and not blurred; found as
//    above, false NG of clean frames with no light change and under +-10,
//    overall and by the frame's distance from the base template, and under
//    +-20 and an 80-level gradient. Every frame counts (nothing positions
//    it); the baseline aligns as always.
//
//   ./accuracy [--quick] [--pictures DIR]
// --quick runs a few trials per case (the smoke test). DIR defaults to
// $MM_PICTURES, else ~/.cache/mouldmon/pictures (what fetch-pictures.sh
// fills); the photographs of opencv-doc are also read where the package is
// installed. Without any picture the generated scenes are measured alone.
// Set MM_POSONLY to measure the positioning rows alone (the inspection rows
// then stay empty), MM_OFFONLY to measure the rows without positioning alone
// (the baseline's threshold is then not set), MM_MISSES to print each
// misplaced pose to stderr, MM_SCENES to a list of scene names (separated
// by commas) to measure those alone, each as in the whole run.

#include "base/globals.h"
#include "base/types.h"
#include "benchrois.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "texturescenes.h"
#include "vision/cammerrecongnize.h"
#include "vision/viewbuffers.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int W = 1280, H = 1024;
const cv::Point2d kCentre(640, 512); // the positioning box's centre
const cv::Rect kPositionBox(320, 256, 640, 512);
const cv::Rect kDefectBox(200, 150, 880, 720);
constexpr int kMaxOffset = 80; // search window margin
constexpr double kMaxShift = 64, kMaxAngle = 10;
constexpr double kNoise = 2.0, kBlur = 0.6; // camera noise and optics
constexpr double kNearShift = 0.5;          // frames near the template: +- this, each axis
constexpr double kTemplateShake = 0.5;      // templates after the first: +- this, each axis
// Regions without positioning: the templates 1 px apart along an axis, the
// base template itself up to kOffBase px off the nominal place (kMinOffBase
// at least), the frames shaken 1 px along an axis, no blur.
constexpr double kOffStep = 1.0, kMinOffBase = 0.4, kOffBase = 1.0, kOffShake = 1.0;
// Their clean frames by the distance from the base template: bin edges, px.
constexpr int kDistBins = 5;
const std::array<double, kDistBins - 1> kDistEdges = {1.0, 1.25, 1.5, 1.75};
constexpr int kAlarmArea = 100;
constexpr int kSens = 4;
const std::array<int, kSens> kSensitivities = {10, 25, 40, 70};
constexpr int kMainSens = 1; // index of sensitivity 25
// Defects near the template: size and gray levels.
constexpr int kNearCases = 3;
const std::array<cv::Vec2i, kNearCases> kNear = {cv::Vec2i(12, 40), cv::Vec2i(20, 40), cv::Vec2i(12, 60)};
// Defects at random poses.
const std::array<int, 3> kSizes = {12, 20, 30};
const std::array<int, 4> kContrasts = {20, 40, 60, 80};
// The baseline's thresholds: kMinThreshold + kThresholdStep * i.
constexpr int kThresholds = 30, kMinThreshold = 6, kThresholdStep = 2;
// A second baseline column at a fixed threshold, as a plain set-up would take it.
constexpr int kFixedThreshold = 24;
constexpr int kFixed = (kFixedThreshold - kMinThreshold) / kThresholdStep;
constexpr int threshold(int i)
{
    return kMinThreshold + kThresholdStep * i;
}
// Clean rows: 0 random pose (rotation on), then rotation off and within 1 px:
// light +-10, +-20, a 30 % vignette, an 80-level gradient.
constexpr int kCleanRows = 5;
const char* const kCleanNames[kCleanRows]
    = {"  random pose, rotation on", "  <=1 px, light +-10", "  <=1 px, light +-20", "  <=1 px, vignette 30 %",
       "  <=1 px, gradient 80 levels"};

// Textures of ufoai-textures (fetch-pictures.sh picks them).
const char* const kTextures[]
    = {"metall007.png",      "metal002.png",   "metall012.png",     "metall023.png",    "9gratefloor01b.jpg",
       "tin_floor04ach.jpg", "conc01.png",     "concrete_g_10.jpg", "concrete_r_1.jpg", "floor005.png",
       "sidewalk01.png",     "rock004.png",    "rock008.png",       "pjrock6.png",      "desert006.png",
       "floor_se03.png",     "bricks_t_5.jpg", "wood001.png",       "wood006.png",      "floor036.png",
       "carpet010.png",      "carpet027.png",  "grass_g_7.jpg",     "ground_b_1.jpg",   "jungle002.png",
       "lab_floor002.png"};
// Bright structures on a dark ground: sample pictures of python3-skimage.
const char* const kDarkGround[] = {"hubble_deep_field.jpg", "coins.png"};
// Photographs: wallpapers, then the sample pictures of opencv-doc.
const char* const kPhotos[]
    = {"Autumn.jpg", "ColorfulCups.jpg", "EveningGlow.jpg", "Kite.jpg",    "OneStandsOut.jpg", "Path.jpg",
       "board.jpg",  "building.jpg",     "baboon.jpg",      "fruits.jpg",  "home.jpg",         "aero1.jpg",
       "graf1.png",  "butterfly.jpg",    "messi5.jpg",      "leuvenA.jpg", "starry_night.jpg", "orange.jpg"};
const char* const kOpencvDoc = "/usr/share/doc/opencv-doc/examples/data";

cv::Mat loadGray(const QString& path)
{
    QImage img(path);
    if (img.isNull())
        return {};
    img = img.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(img.height(), img.width(), CV_8UC1, img.bits(), size_t(img.bytesPerLine())).clone();
}

// A photograph scaled to cover the frame and cut to it.
cv::Mat coverFrame(const cv::Mat& src)
{
    const double s = std::max(double(W) / src.cols, double(H) / src.rows);
    cv::Mat big;
    cv::resize(src, big, cv::Size(int(std::ceil(src.cols * s)), int(std::ceil(src.rows * s))), 0, 0,
               s > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    return big(cv::Rect((big.cols - W) / 2, (big.rows - H) / 2, W, H)).clone();
}

// A tileable texture repeated at its own scale (tiles of at least 512
// pixels: the part's search never reaches a repeat) and cut to the frame.
cv::Mat tileFrame(const cv::Mat& src)
{
    cv::Mat t = src;
    const int side = std::min(src.cols, src.rows);
    if (side < 512) {
        const int k = (512 + side - 1) / side;
        cv::resize(src, t, cv::Size(src.cols * k, src.rows * k), 0, 0, cv::INTER_CUBIC);
    }
    cv::Mat big;
    cv::repeat(t, (H + t.rows - 1) / t.rows, (W + t.cols - 1) / t.cols, big);
    return big(cv::Rect(0, 0, W, H)).clone();
}

// The scene beside a flat background across a part's straight edge (see the
// head of the file): the background left of the edge.
cv::Mat besideEdge(const cv::Mat& scene)
{
    const double background = cv::mean(scene(kPositionBox))[0] < 128 ? 210 : 40;
    const double a = 8 * CV_PI / 180;
    const double x0 = kPositionBox.x + 0.4 * kPositionBox.width, y0 = kPositionBox.y + kPositionBox.height / 2.0;
    cv::Mat out = scene.clone();
    for (int y = 0; y < out.rows; ++y) {
        float* row = out.ptr<float>(y);
        for (int x = 0; x < out.cols; ++x) {
            const double part = std::clamp((x - x0) * std::cos(a) + (y - y0) * std::sin(a) + 0.5, 0.0, 1.0);
            row[x] = float(background + (row[x] - background) * part);
        }
    }
    return out;
}

uint32_t fnv1a(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (const unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

struct Pose {
    cv::Point2d shift;
    double angle = 0; // degrees about kCentre
    double gain = 1, offset = 0;
    double vignette = 0; // light falls by this share at the frame's corners
    double gradient = 0; // gray levels from one side of the frame to the other
    double gradientAngle = 0;
    bool sharp = false; // without the optics' blur
};

// What the camera sees: the scene (float) turned and moved, lit, blurred, noisy.
cv::Mat camera(const cv::Mat& scene, const Pose& p, cv::RNG& rng)
{
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(kCentre.x), float(kCentre.y)), p.angle, 1.0);
    m.at<double>(0, 2) += p.shift.x;
    m.at<double>(1, 2) += p.shift.y;
    cv::Mat f;
    cv::warpAffine(scene, f, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    if (!p.sharp)
        cv::GaussianBlur(f, f, cv::Size(0, 0), kBlur);
    cv::Mat n(f.size(), CV_32F);
    rng.fill(n, cv::RNG::NORMAL, 0.0, kNoise);
    f = f * p.gain + p.offset;
    if (p.vignette > 0 || p.gradient != 0) {
        const double r2 = double(W) * W / 4 + double(H) * H / 4;
        const double c = std::cos(p.gradientAngle), s = std::sin(p.gradientAngle);
        const double reach = std::abs(c) * W / 2 + std::abs(s) * H / 2;
        for (int y = 0; y < H; ++y) {
            float* row = f.ptr<float>(y);
            for (int x = 0; x < W; ++x) {
                const double dx = x - W / 2.0, dy = y - H / 2.0;
                const double light = 1.0 - p.vignette * (dx * dx + dy * dy) / r2;
                row[x] = float(row[x] * light + p.gradient / 2 * (dx * c + dy * s) / reach);
            }
        }
    }
    f += n;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

Pose randomPose(cv::RNG& rng, bool lighting, bool rotation = true)
{
    Pose p;
    p.shift = {rng.uniform(-kMaxShift, kMaxShift), rng.uniform(-kMaxShift, kMaxShift)};
    p.angle = rotation ? rng.uniform(-kMaxAngle, kMaxAngle) : 0.0;
    if (lighting) {
        p.gain = rng.uniform(0.7, 1.3);
        p.offset = rng.uniform(-30.0, 30.0);
    }
    return p;
}

Pose nearPose(cv::RNG& rng, double within)
{
    Pose p;
    p.shift = {rng.uniform(-within, within), rng.uniform(-within, within)};
    return p;
}

// The mean change that adding delta makes on d once clipped to 0 .. 255.
double keptChange(const cv::Mat& d, double delta)
{
    cv::Mat moved = d + delta;
    cv::min(cv::max(moved, 0.0), 255.0, moved);
    cv::Mat change;
    cv::absdiff(moved, d, change);
    return cv::mean(change)[0];
}

// A size x size defect of `level` gray levels anywhere in the defect region,
// brighter or darker at random; the other way where the scene leaves no room
// for the chosen one: where the patch's mean would pass 250 (or fall below
// 5), or where its pixels would clip so far that the defect keeps less than
// kKeptShare of its level on average and the other way keeps more. The scene
// with the defect; its place; the mean change it keeps (below the level only
// where neither way has room).
constexpr double kKeptShare = 0.95;

cv::Mat withDefect(const cv::Mat& scene, int size, int level, cv::RNG& rng, cv::Rect* spot, double* kept = nullptr)
{
    *spot = cv::Rect(rng.uniform(kDefectBox.x, kDefectBox.br().x - size + 1),
                     rng.uniform(kDefectBox.y, kDefectBox.br().y - size + 1), size, size);
    cv::Mat flawed = scene.clone();
    cv::Mat d = flawed(*spot);
    const double mean = cv::mean(d)[0];
    double delta = rng.uniform(0, 2) ? level : -level;
    if (mean + delta > 250)
        delta = -level;
    else if (mean + delta < 5)
        delta = level;
    double change = keptChange(d, delta);
    if (change < kKeptShare * level) {
        const double other = keptChange(d, -delta);
        if (other > change) {
            delta = -delta;
            change = other;
        }
    }
    d += delta;
    cv::min(cv::max(d, 0.0), 255.0, d);
    if (kept)
        *kept = change;
    return flawed;
}

struct Verdict {
    bool ng = false;
    bool onSpot = false; // a blob of the region touches the defect
};

cv::Rect grown(cv::Rect r, int by)
{
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The plain baseline: see the head of the file.
struct Baseline {
    cv::Mat mean;  // the templates' mean, float
    cv::Mat model; // its positioning box
    cv::Rect window;

    explicit Baseline(const std::vector<cv::Mat>& templates)
    {
        mean = cv::Mat(H, W, CV_32F, cv::Scalar(0));
        for (const cv::Mat& t : templates)
            cv::accumulate(t, mean);
        mean /= double(templates.size());
        model = mean(kPositionBox).clone();
        window = grown(kPositionBox, kMaxOffset) & cv::Rect(0, 0, W, H);
    }

    // The shift of the frame against the templates (frame = templates moved
    // by it); false when the correlation finds nothing.
    bool locate(const cv::Mat& frame, cv::Point2d* shift) const
    {
        cv::Mat w, r;
        frame(window).convertTo(w, CV_32F);
        cv::matchTemplate(w, model, r, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point p;
        cv::minMaxLoc(r, nullptr, &best, nullptr, &p);
        if (best < 0.5)
            return false;
        double dx = 0, dy = 0;
        if (p.x > 0 && p.x + 1 < r.cols)
            dx = vertex(r.at<float>(p.y, p.x - 1), r.at<float>(p.y, p.x), r.at<float>(p.y, p.x + 1));
        if (p.y > 0 && p.y + 1 < r.rows)
            dy = vertex(r.at<float>(p.y - 1, p.x), r.at<float>(p.y, p.x), r.at<float>(p.y + 1, p.x));
        *shift = {window.x + p.x + dx - kPositionBox.x, window.y + p.y + dy - kPositionBox.y};
        return true;
    }

    // The plain matcher with an angle sweep: the model centre's place in the
    // frame and the part's angle (degrees, as the pose turns it); false when
    // the correlation finds nothing. The frame around the window is turned
    // back by each whole degree of the range and one more, the model matched
    // in it; a parabola through the best angle's neighbours refines the
    // angle, and the match at that angle (with a parabola's sub-pixel step)
    // gives the place.
    bool locateTurned(const cv::Mat& frame, cv::Point2d* centre, double* angle) const
    {
        constexpr int kAround = 150; // frame beyond the window that turning brings in
        const cv::Rect around = grown(window, kAround) & cv::Rect(0, 0, W, H);
        cv::Mat f;
        frame(around).convertTo(f, CV_32F);
        const cv::Point2f pivot(float(f.cols / 2.0), float(f.rows / 2.0));
        const cv::Rect inner(window.tl() - around.tl(), window.size());
        const auto at = [&](double a, cv::Point2d* c) {
            const cv::Mat back = cv::getRotationMatrix2D(pivot, -a, 1.0);
            cv::Mat turned, r;
            cv::warpAffine(f, turned, back, f.size(), cv::INTER_LINEAR);
            cv::matchTemplate(turned(inner), model, r, cv::TM_CCOEFF_NORMED);
            double best = 0;
            cv::Point p;
            cv::minMaxLoc(r, nullptr, &best, nullptr, &p);
            double dx = 0, dy = 0;
            if (p.x > 0 && p.x + 1 < r.cols)
                dx = vertex(r.at<float>(p.y, p.x - 1), r.at<float>(p.y, p.x), r.at<float>(p.y, p.x + 1));
            if (p.y > 0 && p.y + 1 < r.rows)
                dy = vertex(r.at<float>(p.y - 1, p.x), r.at<float>(p.y, p.x), r.at<float>(p.y + 1, p.x));
            // The model centre in the turned frame, turned forward again.
            const cv::Point2d q(inner.x + p.x + dx + model.cols / 2.0, inner.y + p.y + dy + model.rows / 2.0);
            cv::Mat forward;
            cv::invertAffineTransform(back, forward);
            const cv::Matx23d m(forward);
            *c = cv::Point2d(m(0, 0) * q.x + m(0, 1) * q.y + m(0, 2) + around.x,
                             m(1, 0) * q.x + m(1, 1) * q.y + m(1, 2) + around.y);
            return best;
        };
        const int reach = int(kMaxAngle) + 1;
        std::vector<double> scores;
        cv::Point2d c;
        for (int a = -reach; a <= reach; ++a)
            scores.push_back(at(a, &c));
        const size_t b = size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
        double a = double(b) - reach;
        if (b > 0 && b + 1 < scores.size())
            a += vertex(float(scores[b - 1]), float(scores[b]), float(scores[b + 1]));
        if (at(a, centre) < 0.5)
            return false;
        *angle = a;
        return true;
    }

    static double vertex(float a, float b, float c)
    {
        const float d = a - 2 * b + c;
        return d < 0 ? 0.5 * double(a - c) / d : 0.0;
    }

    // The absolute difference of the aligned frame to the templates' mean over
    // the defect box, less the mean difference.
    cv::Mat residual(const cv::Mat& frame, cv::Point2d shift) const
    {
        cv::Mat f, aligned;
        frame.convertTo(f, CV_32F);
        const cv::Matx23d m(1, 0, shift.x + kDefectBox.x, 0, 1, shift.y + kDefectBox.y);
        cv::warpAffine(f, aligned, m, kDefectBox.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        aligned -= mean(kDefectBox);
        aligned -= cv::mean(aligned)[0];
        return cv::abs(aligned);
    }

    // NG at threshold t, and whether a blob of the alarm area touches spot
    // (defect box coordinates).
    static Verdict at(const cv::Mat& residual, int t, cv::Rect spot)
    {
        cv::Mat bin, labels, stats, centroids;
        cv::compare(residual, double(t), bin, cv::CMP_GT);
        cv::morphologyEx(bin, bin, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        const int n = cv::connectedComponentsWithStats(bin, labels, stats, centroids, 8, CV_32S);
        Verdict v;
        const cv::Rect near = grown(spot, 2);
        for (int i = 1; i < n; ++i) {
            if (stats.at<int>(i, cv::CC_STAT_AREA) < kAlarmArea)
                continue;
            v.ng = true;
            const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                               stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            v.onSpot = v.onSpot || (!spot.empty() && !(box & near).empty());
        }
        return v;
    }

    // The highest threshold index at which the frame is NG (found: NG with a
    // blob on the spot), -1 at none. Both fall as the threshold rises.
    int highest(const cv::Mat& frame, cv::Rect spot) const
    {
        cv::Point2d s;
        if (!locate(frame, &s))
            return spot.empty() ? kThresholds - 1 : -1; // not found: NG, the defect not shown
        const cv::Mat r = residual(frame, s);
        const cv::Rect local = spot.empty() ? spot : spot - kDefectBox.tl();
        const auto yes = [&](int i) {
            const Verdict v = at(r, threshold(i), local);
            return spot.empty() ? v.ng : v.onSpot;
        };
        int lo = -1, hi = kThresholds; // yes(lo) holds, yes(hi) does not
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (yes(mid) ? lo : hi) = mid;
        }
        return lo;
    }
};

// One camera with one detection: a positioning region, and four defect
// regions over one box, one per sensitivity; three templates.
struct Camera {
    std::unique_ptr<ViewBuffers> view;
    std::unique_ptr<CammerSingleton> store;
    std::unique_ptr<CammerRecong> engine;
    std::unique_ptr<Baseline> baseline;
    int firstDefect = 0;

    void addRect(int func, cv::Rect box, int p1, int p2, int p3)
    {
        addRectRoi(*store, *view, 0, func, box, p1, p2, p3);
    }

    // The templates' places (frame shifts) against the nominal place.
    std::vector<cv::Point2d> places;

    // unpositioned: the templates of a region without positioning (see
    // kOffStep), else a sub-pixel apart with the first at the nominal place.
    explicit Camera(const cv::Mat& scene, uint64_t seed, bool unpositioned = false)
    {
        view = std::make_unique<ViewBuffers>();
        view->AllocateEngineBuffers();
        store = std::make_unique<CammerSingleton>(0);
        view->pSingleton = store.get();
        cv::RNG rng(seed);
        std::vector<cv::Mat> templates;
        // The templates are taken a sub-pixel apart: the camera's shake on
        // a running machine.
        const cv::Point2d axis = rng.uniform(0, 2) ? cv::Point2d(1, 0) : cv::Point2d(0, 1);
        const double base = (rng.uniform(0, 2) ? 1 : -1) * rng.uniform(kMinOffBase, kOffBase);
        for (int t = 0; t < 3; ++t) {
            Pose p = t == 0 ? Pose{} : nearPose(rng, kTemplateShake);
            if (unpositioned) {
                p = Pose{};
                p.shift = axis * (base + (t == 0 ? 0.0 : t == 1 ? -kOffStep : kOffStep));
                p.sharp = true;
            }
            places.push_back(p.shift);
            templates.push_back(camera(scene, p, rng));
            templates.back().copyTo(cv::Mat(H, W, CV_8UC1, view->TemplateForWrite(0, t)));
            view->templateValid[0][size_t(t)] = 1;
        }
        view->validTemplates[0] = 3;
        baseline = std::make_unique<Baseline>(templates);
        addRect(RoiFunc::Position, kPositionBox, 10, 10, 10);
        firstDefect = store->roiCount[0];
        for (int s : kSensitivities)
            addRect(RoiFunc::Defect, kDefectBox, 3, s, kAlarmArea);
        engine = std::make_unique<CammerRecong>(store.get(), view.get());
        rebuild();
    }

    void rebuild()
    {
        engine->CreateShape(0);
        engine->VarTrain(0);
    }

    // Inspects the frame; the verdict of each sensitivity's region, with
    // whether one of its blobs touches `spot` (grown by 2 pixels).
    std::array<Verdict, kSens> inspect(const cv::Mat& frame, cv::Rect spot = {})
    {
        frame.copyTo(cv::Mat(H, W, CV_8UC1, view->WorkBufForWrite()));
        engine->ShapeMatch(0);
        engine->Run(0, 0);
        const cv::Rect near = grown(spot, 2);
        std::array<Verdict, kSens> out{};
        for (size_t i = 0; i < out.size(); ++i) {
            const int j = firstDefect + int(i);
            out[i].ng = !view->roiOk[0][j];
            const auto& rects = view->roiBlobRects[0][j];
            for (int b = 1; b <= rects[0][0] && !spot.empty(); ++b) {
                const cv::Rect box(rects[b][0], rects[b][1], rects[b][2] - rects[b][0], rects[b][3] - rects[b][1]);
                out[i].onSpot = out[i].onSpot || !(box & near).empty();
            }
        }
        return out;
    }

    // The engine's positioning call on its own window: true when found, with
    // the found frame shift and angle.
    bool find(const cv::Mat& frame, cv::Point2d* shift, double* angle) const
    {
        const cv::Rect& win = engine->searchRect[0];
        if (!engine->positionModel[0].IsValid() || win.empty())
            return false;
        double x = 0, y = 0, score = 0, a = 0;
        if (!engine->positionModel[0].Find(frame(win).clone(), 0, &x, &y, &score, &a))
            return false;
        *shift = {x - win.x, y - win.y};
        *angle = a;
        return true;
    }
};

// Whether the engine's positioning puts the frame of pose p within a pixel
// (and 0.2 degrees) of the template; frames it misplaces are left out of the
// inspection figures and counted on their own.
bool placed(const Camera& cam, const cv::Mat& frame, const Pose& p)
{
    cv::Point2d s;
    double a = 0;
    return cam.find(frame, &s, &a) && std::hypot(s.x + p.shift.x, s.y + p.shift.y) <= 1.0
           && std::abs(a + p.angle) <= 0.2;
}

// Trials and hits of one row, per sensitivity, and of the baseline per threshold.
// The baseline counts every frame; the engine those its positioning placed
// (of scenes whose model was built).
struct Row {
    int trials = 0, baseTrials = 0;
    std::array<int, kSens> hits{};
    std::array<int, kThresholds> base{};

    void addEngine(const Row& o)
    {
        trials += o.trials;
        for (int s = 0; s < kSens; ++s)
            hits[s] += o.hits[s];
    }
    void addBase(const Row& o)
    {
        baseTrials += o.baseTrials;
        for (int t = 0; t < kThresholds; ++t)
            base[t] += o.base[t];
    }
    // One frame the engine placed: its verdicts.
    void count(const std::array<bool, kSens>& engine)
    {
        ++trials;
        for (int s = 0; s < kSens; ++s)
            hits[s] += engine[size_t(s)] ? 1 : 0;
    }
    // One frame: the baseline's highest threshold index.
    void countBase(int highest)
    {
        ++baseTrials;
        for (int t = 0; t <= highest && t < kThresholds; ++t)
            ++base[t];
    }
};

// Positioning on a part's straight edge: the engine and the plain matcher
// with an angle sweep on the same poses (a refused model places none).
struct EdgeCounts {
    int scenes = 0, refused = 0, notFound = 0;
    int poses = 0, within = 0, plainWithin = 0;                // rotated
    int shiftPoses = 0, shiftWithin = 0, plainShiftWithin = 0; // shifted only

    void add(const EdgeCounts& o)
    {
        scenes += o.scenes;
        refused += o.refused;
        notFound += o.notFound;
        poses += o.poses;
        within += o.within;
        plainWithin += o.plainWithin;
        shiftPoses += o.shiftPoses;
        shiftWithin += o.shiftWithin;
        plainShiftWithin += o.plainShiftWithin;
    }
};

// Rows without positioning: clean, light +-10 (both also by the distance
// from the base), light +-20, an 80-level gradient.
constexpr int kOffRows = 4, kOffDistRows = 2;

struct Counts {
    int poses = 0, within = 0, notFound = 0, refused = 0;
    int shiftPoses = 0, shiftWithin = 0, baseWithin = 0; // shifted poses without rotation
    int wrongPairs = 0, falseFinds = 0;
    int inspected = 0, misplaced = 0;             // inspection frames, and those left out
    int planted = 0, short90 = 0;                 // defects near the template, and those keeping < 90 % of their level
    Row nearFound[kNearCases];                    // found: NG with a blob on the defect
    Row poseNg[kSizes.size()][kContrasts.size()]; // NG
    Row clean[kCleanRows];
    // Without positioning: found, and false NG of clean frames (no light
    // change, light +-10), overall and by the distance from the base template.
    Row offFound[kNearCases];
    Row offClean[kOffRows];
    Row offDist[kOffDistRows][kDistBins];
    EdgeCounts edge;

    void countPlanted(double kept, int level)
    {
        ++planted;
        short90 += kept < 0.9 * level ? 1 : 0;
    }

    // The engine's figures (not those of refused models), the baseline's.
    void add(const Counts& o, bool engine)
    {
        for (int c = 0; c < kNearCases; ++c)
            nearFound[c].addBase(o.nearFound[c]);
        for (int r = 0; r < kCleanRows; ++r)
            clean[r].addBase(o.clean[r]);
        for (int c = 0; c < kNearCases; ++c)
            offFound[c].addBase(o.offFound[c]);
        for (int r = 0; r < kOffRows; ++r)
            offClean[r].addBase(o.offClean[r]);
        for (int r = 0; r < kOffDistRows; ++r)
            for (int b = 0; b < kDistBins; ++b)
                offDist[r][b].addBase(o.offDist[r][b]);
        // Without positioning a refused model does not matter.
        for (int c = 0; c < kNearCases; ++c)
            offFound[c].addEngine(o.offFound[c]);
        for (int r = 0; r < kOffRows; ++r)
            offClean[r].addEngine(o.offClean[r]);
        for (int r = 0; r < kOffDistRows; ++r)
            for (int b = 0; b < kDistBins; ++b)
                offDist[r][b].addEngine(o.offDist[r][b]);
        edge.add(o.edge);
        shiftPoses += o.shiftPoses;
        planted += o.planted;
        short90 += o.short90;
        baseWithin += o.baseWithin;
        wrongPairs += o.wrongPairs;
        falseFinds += o.falseFinds;
        if (!engine) {
            refused += o.refused;
            return;
        }
        poses += o.poses;
        within += o.within;
        notFound += o.notFound;
        refused += o.refused;
        shiftWithin += o.shiftWithin;
        inspected += o.inspected;
        misplaced += o.misplaced;
        for (int c = 0; c < kNearCases; ++c)
            nearFound[c].addEngine(o.nearFound[c]);
        for (size_t a = 0; a < kSizes.size(); ++a)
            for (size_t b = 0; b < kContrasts.size(); ++b)
                poseNg[a][b].addEngine(o.poseNg[a][b]);
        for (int r = 0; r < kCleanRows; ++r)
            clean[r].addEngine(o.clean[r]);
    }
};

struct Plan {
    int poses = 30;       // positioning poses per picture, with rotation
    int shiftPoses = 20;  // and shifted only
    int wrongFrames = 1;  // frames of each other picture per model
    int nearTrials = 40;  // per picture and case near the template
    int poseTrials = 4;   // per picture, size and contrast at random poses
    int cleanTrials = 40; // per picture and row
};

void runPositioning(const std::vector<cv::Mat>& scenes, size_t i, const Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(1000 + i);
    if (!cam.engine->positionModel[0].IsValid())
        ++c.refused;
    for (int k = 0; k < plan.poses + plan.shiftPoses; ++k) {
        const bool rotated = k < plan.poses;
        const Pose p = randomPose(rng, true, rotated);
        const cv::Mat frame = camera(scenes[i], p, rng);
        cv::Point2d s, b;
        double a = 0;
        const bool found = cam.find(frame, &s, &a);
        const bool ok = found && std::hypot(s.x + p.shift.x, s.y + p.shift.y) <= 0.5 && std::abs(a + p.angle) <= 0.2;
        if (!ok && std::getenv("MM_MISSES"))
            std::fprintf(stderr, "miss: scene %zu, %s pose %d, found %d, off by (%.2f, %.2f) px, %.2f deg\n", i,
                         rotated ? "rotated" : "shifted", k, int(found), s.x + p.shift.x, s.y + p.shift.y, a + p.angle);
        if (rotated) {
            ++c.poses;
            c.notFound += found ? 0 : 1;
            c.within += ok ? 1 : 0;
        } else {
            ++c.shiftPoses;
            c.shiftWithin += ok ? 1 : 0;
            // The baseline reports where the templates lie in the frame.
            if (cam.baseline->locate(frame, &b) && std::hypot(b.x - p.shift.x, b.y - p.shift.y) <= 0.5)
                ++c.baseWithin;
        }
    }
    for (size_t j = 0; j < scenes.size(); ++j) {
        if (j == i)
            continue;
        for (int k = 0; k < plan.wrongFrames; ++k) {
            const cv::Mat frame = camera(scenes[j], randomPose(rng, true), rng);
            cv::Point2d s;
            double a = 0;
            ++c.wrongPairs;
            if (cam.find(frame, &s, &a))
                ++c.falseFinds;
        }
    }
}

std::array<bool, kSens> verdicts(const std::array<Verdict, kSens>& v, bool found)
{
    std::array<bool, kSens> out{};
    for (size_t s = 0; s < out.size(); ++s)
        out[s] = found ? (v[s].ng && v[s].onSpot) : v[s].ng;
    return out;
}

// Rotation correction on: defects and clean frames at random poses.
void runPoses(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(2000 + i);
    for (size_t a = 0; a < kSizes.size(); ++a)
        for (size_t b = 0; b < kContrasts.size(); ++b)
            for (int k = 0; k < plan.poseTrials; ++k) {
                cv::Rect spot;
                const cv::Mat flawed = withDefect(scene, kSizes[a], kContrasts[b], rng, &spot);
                const Pose p = randomPose(rng, false);
                const cv::Mat frame = camera(flawed, p, rng);
                ++c.inspected;
                if (!placed(cam, frame, p)) {
                    ++c.misplaced;
                    continue;
                }
                c.poseNg[a][b].count(verdicts(cam.inspect(frame), false));
            }
    for (int k = 0; k < plan.cleanTrials; ++k) {
        const Pose p = randomPose(rng, false);
        const cv::Mat frame = camera(scene, p, rng);
        ++c.inspected;
        if (!placed(cam, frame, p)) {
            ++c.misplaced;
            continue;
        }
        c.clean[0].count(verdicts(cam.inspect(frame), false));
    }
}

// Rotation correction off: defects on frames near the template; clean frames
// moved by up to a pixel on each axis under the light of each clean row.
void runNear(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(3000 + i);
    for (int n = 0; n < kNearCases; ++n)
        for (int k = 0; k < plan.nearTrials; ++k) {
            cv::Rect spot;
            double kept = 0;
            const cv::Mat flawed = withDefect(scene, kNear[n][0], kNear[n][1], rng, &spot, &kept);
            c.countPlanted(kept, kNear[n][1]);
            const Pose p = nearPose(rng, kNearShift);
            const cv::Mat frame = camera(flawed, p, rng);
            c.nearFound[n].countBase(cam.baseline->highest(frame, spot));
            ++c.inspected;
            if (!placed(cam, frame, p)) {
                ++c.misplaced;
                continue;
            }
            c.nearFound[n].count(verdicts(cam.inspect(frame, spot), true));
        }
    for (int row = 1; row < kCleanRows; ++row)
        for (int k = 0; k < plan.cleanTrials; ++k) {
            Pose p = nearPose(rng, 1.0);
            const double sign = rng.uniform(0, 2) ? 1.0 : -1.0;
            if (row <= 2)
                p.offset = (row == 1 ? 10.0 : 20.0) * sign;
            else if (row == 3)
                p.vignette = 0.3;
            else {
                p.gradient = 80 * sign;
                p.gradientAngle = rng.uniform(0.0, CV_PI);
            }
            const cv::Mat frame = camera(scene, p, rng);
            c.clean[row].countBase(cam.baseline->highest(frame, {}));
            ++c.inspected;
            if (!placed(cam, frame, p)) {
                ++c.misplaced;
                continue;
            }
            c.clean[row].count(verdicts(cam.inspect(frame), false));
        }
}

// Positioning off: the frame goes to the inspection as it came. Defects and
// clean frames (no light change, light +-10) shaken 1 px along an axis, no
// blur; every frame counts.
void runOff(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(4000 + i);
    const auto shaken = [&rng] {
        Pose p;
        const double sign = rng.uniform(0, 2) ? 1.0 : -1.0;
        p.shift = rng.uniform(0, 2) ? cv::Point2d(sign * kOffShake, 0) : cv::Point2d(0, sign * kOffShake);
        p.sharp = true;
        return p;
    };
    for (int n = 0; n < kNearCases; ++n)
        for (int k = 0; k < plan.nearTrials; ++k) {
            cv::Rect spot;
            double kept = 0;
            const cv::Mat flawed = withDefect(scene, kNear[n][0], kNear[n][1], rng, &spot, &kept);
            c.countPlanted(kept, kNear[n][1]);
            const cv::Mat frame = camera(flawed, shaken(), rng);
            c.offFound[n].countBase(cam.baseline->highest(frame, spot));
            c.offFound[n].count(verdicts(cam.inspect(frame, spot), true));
        }
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < plan.cleanTrials; ++k) {
            Pose p = shaken();
            if (row == 1)
                p.offset = rng.uniform(0, 2) ? 10.0 : -10.0;
            const cv::Mat frame = camera(scene, p, rng);
            const double d = std::hypot(p.shift.x - cam.places[0].x, p.shift.y - cam.places[0].y);
            const int bin = int(std::upper_bound(kDistEdges.begin(), kDistEdges.end(), d) - kDistEdges.begin());
            const int highest = cam.baseline->highest(frame, {});
            const std::array<bool, kSens> v = verdicts(cam.inspect(frame), false);
            for (Row* r : {&c.offClean[row], &c.offDist[row][bin]}) {
                r->countBase(highest);
                r->count(v);
            }
        }
    for (int row = kOffDistRows; row < kOffRows; ++row)
        for (int k = 0; k < plan.cleanTrials; ++k) {
            Pose p = shaken();
            const double sign = rng.uniform(0, 2) ? 1.0 : -1.0;
            if (row == 2) {
                p.offset = 20.0 * sign;
            } else {
                p.gradient = 80 * sign;
                p.gradientAngle = rng.uniform(0.0, CV_PI);
            }
            const cv::Mat frame = camera(scene, p, rng);
            c.offClean[row].countBase(cam.baseline->highest(frame, {}));
            c.offClean[row].count(verdicts(cam.inspect(frame), false));
        }
}

// Positioning on the scene beside a flat background across a part's
// straight edge: the engine and the plain matcher on the same poses, with
// rotation and shifted only.
void runEdge(const cv::Mat& scene, size_t i, const Plan& plan, EdgeCounts& e)
{
    const cv::Mat edged = besideEdge(scene);
    const Camera cam(edged, 800 + i);
    cv::RNG rng(5000 + i);
    e.scenes = 1;
    e.refused = cam.engine->positionModel[0].IsValid() ? 0 : 1;
    for (int k = 0; k < plan.poses + plan.shiftPoses; ++k) {
        const bool rotated = k < plan.poses;
        const Pose p = randomPose(rng, true, rotated);
        const cv::Mat frame = camera(edged, p, rng);
        cv::Point2d s, b;
        double a = 0, pa = 0;
        const bool found = cam.find(frame, &s, &a);
        const bool ok = found && std::hypot(s.x + p.shift.x, s.y + p.shift.y) <= 0.5 && std::abs(a + p.angle) <= 0.2;
        e.notFound += found ? 0 : 1;
        if (rotated) {
            ++e.poses;
            e.within += ok ? 1 : 0;
            if (cam.baseline->locateTurned(frame, &b, &pa)
                && std::hypot(b.x - kCentre.x - p.shift.x, b.y - kCentre.y - p.shift.y) <= 0.5
                && std::abs(pa - p.angle) <= 0.2)
                ++e.plainWithin;
        } else {
            ++e.shiftPoses;
            e.shiftWithin += ok ? 1 : 0;
            if (cam.baseline->locate(frame, &b) && std::hypot(b.x - p.shift.x, b.y - p.shift.y) <= 0.5)
                ++e.plainShiftWithin;
        }
    }
}

double pct(int n, int of)
{
    return of > 0 ? 100.0 * n / of : 0.0;
}

template <typename F>
void eachPicture(size_t n, F&& f)
{
    std::vector<std::thread> threads;
    const size_t workers = std::max<size_t>(1, std::min<size_t>(n, std::thread::hardware_concurrency()));
    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (size_t i = w; i < n; i += workers)
                f(i);
        });
    for (std::thread& t : threads)
        t.join();
}

constexpr int kGroups = 3; // tuning, held out, all
const char* const kGroupNames[kGroups] = {"tuning half", "held-out half", "all"};

// One row: per group the engine at each sensitivity, then the baseline at its
// threshold (or "-" where it has no figure).
void printRow(const std::string& label, const Row (&rows)[kGroups], int t, bool base)
{
    std::printf("%-30s", label.c_str());
    for (int g = 0; g < kGroups; ++g) {
        std::printf(" |");
        for (int s = 0; s < kSens; ++s)
            std::printf(" %5.1f", pct(rows[g].hits[s], rows[g].trials));
        if (base)
            std::printf(" %6.1f %5.1f", pct(rows[g].base[t], rows[g].baseTrials),
                        pct(rows[g].base[kFixed], rows[g].baseTrials));
        else
            std::printf("      -     -");
    }
    std::printf("  (%d/%d)\n", rows[0].trials, rows[1].trials);
}

struct Scene {
    std::string name, kind;
    cv::Mat f; // float
    bool tuning = true;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Plan plan;
    QString dir = qEnvironmentVariable("MM_PICTURES");
    if (dir.isEmpty())
        dir = QDir::home().filePath(QStringLiteral(".cache/mouldmon/pictures"));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            plan = Plan{3, 2, 1, 2, 1, 3};
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
    }
    std::vector<Scene> all;
    const auto addScene = [&](const cv::Mat& f, const std::string& name, const char* kind) {
        Scene s;
        f.convertTo(s.f, CV_32F);
        s.name = name;
        s.kind = kind;
        all.push_back(std::move(s));
    };
    int pictures = 0;
    for (const char* name : kTextures) {
        const cv::Mat g = loadGray(QDir(dir).filePath(QStringLiteral("textures/") + QString::fromLatin1(name)));
        if (!g.empty()) {
            addScene(tileFrame(g), name, "texture");
            ++pictures;
        }
    }
    for (const char* name : kPhotos) {
        cv::Mat g = loadGray(QDir(dir).filePath(QStringLiteral("photos/") + QString::fromLatin1(name)));
        if (g.empty())
            g = loadGray(QDir(QString::fromLatin1(kOpencvDoc)).filePath(QString::fromLatin1(name)));
        if (!g.empty()) {
            addScene(coverFrame(g), name, "photo");
            ++pictures;
        }
    }
    uint64_t seed = 700;
    for (const scenes::Generated& g : scenes::generated())
        addScene(g.make(cv::Size(W, H), seed++), g.name, "generated");
    for (const char* name : kDarkGround) {
        const cv::Mat g = loadGray(QDir(dir).filePath(QStringLiteral("photos/") + QString::fromLatin1(name)));
        if (!g.empty()) {
            addScene(coverFrame(g), name, "dark ground");
            ++pictures;
        }
    }
    if (pictures == 0)
        std::printf("accuracy: no pictures in %s (bench/fetch-pictures.sh fetches them) nor in %s: generated "
                    "scenes only\n",
                    qPrintable(dir), kOpencvDoc);

    // The halves: within each kind, by the hash of the name, every other one
    // held out.
    for (const char* kind : {"texture", "photo", "generated", "dark ground"}) {
        std::vector<Scene*> of;
        for (Scene& s : all)
            if (s.kind == kind)
                of.push_back(&s);
        std::sort(of.begin(), of.end(), [](const Scene* a, const Scene* b) {
            return std::make_pair(fnv1a(a->name), a->name) < std::make_pair(fnv1a(b->name), b->name);
        });
        for (size_t k = 0; k < of.size(); ++k)
            of[k]->tuning = k % 2 == 0;
    }
    std::vector<cv::Mat> scenes;
    for (const Scene& s : all)
        scenes.push_back(s.f);
    // The scenes measured (every one unless MM_SCENES names some).
    std::vector<bool> wanted(all.size(), true);
    if (const char* only = std::getenv("MM_SCENES")) {
        const QStringList names = QString::fromLocal8Bit(only).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (size_t i = 0; i < all.size(); ++i)
            wanted[i] = names.contains(QString::fromStdString(all[i].name));
    }

    cv::setNumThreads(1);
    gImageW = W;
    gImageH = H;
    gImageLen = W * H;
    gColorLen = gImageLen;
    gisColor = false;
    gTempNum = 3;
    WizardPara params;
    gpWPara = &params;
    params.motionCorrection = 0;
    params.maxOffset = kMaxOffset;
    params.rotationAngle = int(kMaxAngle);
    params.filterSize = 3;
    params.alarmArea = kAlarmArea;
    params.diffMultiplier = 2;
    params.minSpot = 3;

    std::vector<std::unique_ptr<Camera>> cams(scenes.size());
    std::vector<Counts> per(scenes.size());
    const bool positionsOnly = std::getenv("MM_POSONLY") != nullptr;
    const bool offOnly = std::getenv("MM_OFFONLY") != nullptr;
    if (!offOnly)
        eachPicture(scenes.size(), [&](size_t i) {
            if (!wanted[i])
                return;
            cams[i] = std::make_unique<Camera>(scenes[i], 500 + i);
            runPositioning(scenes, i, *cams[i], plan, per[i]);
            if (!positionsOnly)
                runPoses(scenes[i], i, *cams[i], plan, per[i]);
        });
    // The pictures beside a part's straight edge (the generated surfaces are
    // no pictures).
    if (!offOnly)
        eachPicture(scenes.size(), [&](size_t i) {
            if (wanted[i] && all[i].kind != "generated")
                runEdge(scenes[i], i, plan, per[i].edge);
        });
    if (positionsOnly)
        plan.nearTrials = 0;
    params.rotationAngle = 0;
    if (!offOnly)
        eachPicture(scenes.size(), [&](size_t i) {
            if (!wanted[i])
                return;
            cams[i]->rebuild();
            runNear(scenes[i], i, *cams[i], plan, per[i]);
            cams[i].reset(); // room for the cameras without positioning
        });
    // Positioning off, on cameras of their own (their templates lie apart).
    params.motionCorrection = -1;
    if (!positionsOnly)
        eachPicture(scenes.size(), [&](size_t i) {
            if (!wanted[i])
                return;
            Camera off(scenes[i], 600 + i, true);
            runOff(scenes[i], i, off, plan, per[i]);
        });
    gpWPara = nullptr;

    // Pictures whose positioning model was refused (reported when built and
    // at every frame) are left out of the inspection figures: their frames
    // are not aligned, and the record says so.
    Counts group[kGroups];
    std::string refused;
    for (size_t i = 0; i < per.size(); ++i) {
        for (const int g : {all[i].tuning ? 0 : 1, 2})
            group[g].add(per[i], !per[i].refused);
        if (per[i].refused)
            refused += " " + all[i].name;
    }
    // The baseline's threshold: the lowest whose false NG on the tuning
    // half's clean frames within 1 px under +-10 is no more than the
    // engine's at sensitivity 25 there, or than the aim of 0.5 %, whichever
    // is more.
    const Row& calib = group[0].clean[1];
    const double allowed = std::max(pct(calib.hits[kMainSens], calib.trials), 0.5);
    int t = kThresholds - 1;
    for (int k = 0; k < kThresholds; ++k)
        if (pct(calib.base[k], calib.baseTrials) <= allowed) {
            t = k;
            break;
        }

    int counts[4] = {0, 0, 0, 0};
    for (const Scene& s : all)
        ++counts[s.kind == "texture" ? 0 : s.kind == "photo" ? 1 : s.kind == "generated" ? 2 : 3];
    std::printf("Accuracy on %zu scenes, %d x %d frames: %d photographed textures, %d photographs, %d of bright "
                "structures on a dark ground, %d generated (pictures from %s); tuning half %zu, held-out half %zu\n",
                all.size(), W, H, counts[0], counts[1], counts[3], counts[2], qPrintable(dir),
                size_t(std::count_if(all.begin(), all.end(), [](const Scene& s) { return s.tuning; })),
                size_t(std::count_if(all.begin(), all.end(), [](const Scene& s) { return !s.tuning; })));
    std::printf("baseline: matchTemplate alignment, |difference - light offset| > %d, 3x3 opening, area %d "
                "(threshold set on the tuning half)\n",
                threshold(t), kAlarmArea);
    for (int g = 0; g < kGroups; ++g) {
        const Counts& c = group[g];
        std::printf("positioning, %-13s: rotated %d of %d poses within 0.5 px / 0.2 deg (%.1f %%), %d not found; "
                    "shifted: engine %d, baseline %d of %d within 0.5 px; false finds %d of %d wrong-picture "
                    "frames; models refused %d\n",
                    kGroupNames[g], c.within, c.poses, pct(c.within, c.poses), c.notFound, c.shiftWithin, c.baseWithin,
                    c.shiftPoses, c.falseFinds, c.wrongPairs, c.refused);
    }
    for (int g = 0; g < kGroups; ++g) {
        const EdgeCounts& e = group[g].edge;
        std::printf("straight edge, %-13s: models refused %d of %d; rotated poses within 0.5 px / 0.2 deg: engine %d "
                    "(%.1f %%), plain matcher %d (%.1f %%) of %d; shifted within 0.5 px: engine %d, plain matcher %d "
                    "of %d; not found %d\n",
                    kGroupNames[g], e.refused, e.scenes, e.within, pct(e.within, e.poses), e.plainWithin,
                    pct(e.plainWithin, e.poses), e.poses, e.shiftWithin, e.plainShiftWithin, e.shiftPoses, e.notFound);
    }
    std::printf("inspection frames that the positioning placed more than 1 px / 0.2 deg off (left out of the "
                "inspection figures): %d of %d\n",
                group[2].misplaced, group[2].inspected);
    std::printf("models refused (reported when built): %d of %zu:%s\n", group[2].refused, all.size(),
                refused.empty() ? " none" : refused.c_str());
    std::printf("defects near the template (with and without positioning) that keep less than 90 %% of their "
                "level, where neither way leaves room: %d of %d\n",
                group[2].short90, group[2].planted);

    std::printf("\n%-30s |", "% of frames");
    for (const char* g : kGroupNames)
        std::printf(" %-37s |", g);
    std::printf("\n%-30s", "engine by sensitivity, base");
    for (int g = 0; g < kGroups; ++g) {
        std::printf(" |");
        for (int s : kSensitivities)
            std::printf(" %5d", s);
        std::printf("   base  b%3d", kFixedThreshold);
    }
    std::printf("\nfound (NG, blob on the defect), frames within +-%.1f px, rotation off\n", kNearShift);
    const auto rowsOf = [&](auto pick) {
        std::array<Row, kGroups> r;
        for (int g = 0; g < kGroups; ++g)
            r[size_t(g)] = pick(group[g]);
        return r;
    };
    const auto print = [&](const std::string& label, const std::array<Row, kGroups>& r, bool base) {
        const Row rows[kGroups] = {r[0], r[1], r[2]};
        printRow(label, rows, t, base);
    };
    for (int n = 0; n < kNearCases; ++n)
        print("  " + std::to_string(kNear[n][0]) + "x" + std::to_string(kNear[n][0]) + ", "
                  + std::to_string(kNear[n][1]) + " levels",
              rowsOf([n](const Counts& c) { return c.nearFound[n]; }), true);
    std::printf("NG, random poses, rotation on\n");
    for (size_t a = 0; a < kSizes.size(); ++a)
        for (size_t b = 0; b < kContrasts.size(); ++b)
            print("  " + std::to_string(kSizes[a]) + "x" + std::to_string(kSizes[a]) + ", "
                      + std::to_string(kContrasts[b]) + " levels",
                  rowsOf([a, b](const Counts& c) { return c.poseNg[a][b]; }), false);
    std::printf("false NG of clean frames\n");
    for (int r = 0; r < kCleanRows; ++r)
        print(kCleanNames[r], rowsOf([r](const Counts& c) { return c.clean[r]; }), r > 0);

    std::printf("without positioning (motion correction off): templates %.0f px apart along an axis, the base "
                "%.1f-%.1f px off the nominal place; frames shaken %.0f px along an axis, no blur\n",
                kOffStep, kMinOffBase, kOffBase, kOffShake);
    for (int n = 0; n < kNearCases; ++n)
        print("  found " + std::to_string(kNear[n][0]) + "x" + std::to_string(kNear[n][0]) + ", "
                  + std::to_string(kNear[n][1]) + " levels",
              rowsOf([n](const Counts& c) { return c.offFound[n]; }), true);
    const char* const offNames[kOffRows]
        = {"false NG, clean", "false NG, light +-10", "false NG, light +-20", "false NG, gradient 80 levels"};
    for (int r = 0; r < kOffRows; ++r) {
        print(std::string("  ") + offNames[r], rowsOf([r](const Counts& c) { return c.offClean[r]; }), true);
        if (r >= kOffDistRows)
            continue;
        for (int b = 0; b < kDistBins; ++b) {
            char label[64];
            if (b == 0)
                std::snprintf(label, sizeof label, "    from the base < %.2f px", kDistEdges[0]);
            else if (b == kDistBins - 1)
                std::snprintf(label, sizeof label, "    from the base >= %.2f px", kDistEdges[size_t(b - 1)]);
            else
                std::snprintf(label, sizeof label, "    from the base %.2f-%.2f px", kDistEdges[size_t(b - 1)],
                              kDistEdges[size_t(b)]);
            print(label, rowsOf([r, b](const Counts& c) { return c.offDist[r][b]; }), true);
        }
    }

    std::printf("\ndistance between the halves at sensitivity 25 (held-out - tuning, points), engine / baseline:\n");
    const auto distance = [&](const std::string& label, const Row& a, const Row& b) {
        std::printf("  %-28s %+6.1f / %+6.1f\n", label.c_str(),
                    pct(b.hits[kMainSens], b.trials) - pct(a.hits[kMainSens], a.trials),
                    pct(b.base[t], b.baseTrials) - pct(a.base[t], a.baseTrials));
    };
    for (int n = 0; n < kNearCases; ++n)
        distance("found " + std::to_string(kNear[n][0]) + "x" + std::to_string(kNear[n][0]) + "/"
                     + std::to_string(kNear[n][1]),
                 group[0].nearFound[n], group[1].nearFound[n]);
    for (int r = 1; r < kCleanRows; ++r)
        distance(std::string("false NG") + (kCleanNames[r] + 1), group[0].clean[r], group[1].clean[r]);
    for (int n = 0; n < kNearCases; ++n)
        distance("off: found " + std::to_string(kNear[n][0]) + "x" + std::to_string(kNear[n][0]) + "/"
                     + std::to_string(kNear[n][1]),
                 group[0].offFound[n], group[1].offFound[n]);
    for (int r = 0; r < kOffRows; ++r)
        distance(std::string("off: ") + offNames[r], group[0].offClean[r], group[1].offClean[r]);

    std::printf("\nby scene, at sensitivity 25, engine / baseline: positioning within 0.5 px (rotated; shifted "
                "engine/base), found 12x12/40, 20x20/40, 12x12/60; false NG light 10, light 20, vignette, "
                "gradient; frames misplaced; the baseline at the fixed threshold: found 12x12/40, false NG light 10\n");
    for (size_t i = 0; i < per.size(); ++i) {
        if (!wanted[i])
            continue;
        const Counts& c = per[i];
        std::printf("  %-21s %-11s %-4s %s %2d/%-2d %2d/%2d/%-2d", all[i].name.c_str(), all[i].kind.c_str(),
                    all[i].tuning ? "tune" : "held", c.refused ? "REFUSED" : "       ", c.within, c.poses,
                    c.shiftWithin, c.baseWithin, c.shiftPoses);
        for (int n = 0; n < kNearCases; ++n)
            std::printf("  %5.1f/%5.1f", pct(c.nearFound[n].hits[kMainSens], c.nearFound[n].trials),
                        pct(c.nearFound[n].base[t], c.nearFound[n].baseTrials));
        for (int r = 1; r < kCleanRows; ++r)
            std::printf("  %5.1f/%5.1f", pct(c.clean[r].hits[kMainSens], c.clean[r].trials),
                        pct(c.clean[r].base[t], c.clean[r].baseTrials));
        std::printf("  %d   b%d: %5.1f %5.1f\n", c.misplaced, kFixedThreshold,
                    pct(c.nearFound[0].base[kFixed], c.nearFound[0].baseTrials),
                    pct(c.clean[1].base[kFixed], c.clean[1].baseTrials));
    }
    std::printf("\nby scene without positioning, engine / baseline: found 12x12/40, 20x20/40, 12x12/60 at "
                "sensitivity 25; false NG clean, light +-10, light +-20, gradient 80, each at 10 and 25\n");
    for (size_t i = 0; i < per.size(); ++i) {
        if (!wanted[i])
            continue;
        const Counts& c = per[i];
        std::printf("  %-21s %-11s %-4s", all[i].name.c_str(), all[i].kind.c_str(), all[i].tuning ? "tune" : "held");
        for (int n = 0; n < kNearCases; ++n)
            std::printf("  %5.1f/%5.1f", pct(c.offFound[n].hits[kMainSens], c.offFound[n].trials),
                        pct(c.offFound[n].base[t], c.offFound[n].baseTrials));
        for (int r = 0; r < kOffRows; ++r)
            std::printf("  %5.1f %5.1f/%5.1f", pct(c.offClean[r].hits[0], c.offClean[r].trials),
                        pct(c.offClean[r].hits[kMainSens], c.offClean[r].trials),
                        pct(c.offClean[r].base[t], c.offClean[r].baseTrials));
        std::printf("\n");
    }
    std::printf("\nby scene beside a straight edge: model, rotated poses within 0.5 px / 0.2 deg engine/plain "
                "matcher, shifted poses engine/plain matcher, not found\n");
    for (size_t i = 0; i < per.size(); ++i) {
        const EdgeCounts& e = per[i].edge;
        if (!e.scenes)
            continue;
        std::printf("  %-21s %-11s %-4s %s %2d/%-2d of %-2d  %2d/%-2d of %-2d  %d\n", all[i].name.c_str(),
                    all[i].kind.c_str(), all[i].tuning ? "tune" : "held", e.refused ? "REFUSED" : "built  ", e.within,
                    e.plainWithin, e.poses, e.shiftWithin, e.plainShiftWithin, e.shiftPoses, e.notFound);
    }
    return 0;
}
