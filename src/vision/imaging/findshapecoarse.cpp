#include "vision/imaging/findshapecoarse.h"

#include "vision/imaging/findshaperefine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace imaging::shape {

namespace {

constexpr int kCandidates = 4;         // coarse poses carried into refinement
constexpr int kPlaces = 8;             // ... and at most this many places in all
constexpr double kPlaceMargin = 0.06;  // other places within this of the best coarse score
constexpr double kPlacesSpread = 0.15; // poses carried down a level among several places: scores this close to the best
constexpr int kLatticeKeep = 4;        // lattice places refined to full resolution
constexpr int kLatticeNodes = 400;     // ... of at most this many tried
constexpr int kLatticeSeeds = 3;       // ... on the lattices through this many places
constexpr int kLatticeSteps = 3;       // ... each first taken this many steps at half resolution
constexpr double kDeepPositions = 96.0 * 96.0; // the deeper search level is used beyond this many positions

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

} // namespace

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

const Coarse& searchLevelFor(const std::vector<Coarse>& coarse, const std::vector<Level>& levels, cv::Size window)
{
    const Coarse* pick = &coarse.front();
    if (coarse.size() > 1) {
        const Level& lv = levels[size_t(pick->level)];
        const double px = (window.width >> pick->level) - lv.t8.cols * 0.5 + 1;
        const double py = (window.height >> pick->level) - lv.t8.rows * 0.5 + 1;
        if (px * py > kDeepPositions)
            pick = &coarse[1];
    }
    return *pick;
}

CoarseFind coarseSearch(const Coarse& cs, const Level& tl, const cv::Mat& wt, float floorScore)
{
    CoarseFind out;
    out.maps = coarseScores(cs, tl, wt);
    out.peaks = pickPeaks(out.maps.maps, floorScore, kPlaceSep, &out.places);
    return out;
}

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

std::vector<Pose> refineCandidates(const CoarseFind& found, const Coarse& cs, const std::vector<Level>& levels,
                                   const std::vector<cv::Mat>& pyr, bool rotate, int keep,
                                   const std::vector<cv::Point>& periods, double hopeless)
{
    const CoarseMaps& cm = found.maps;
    const std::vector<cv::Mat>& maps = cm.maps;
    const int top = cs.level;
    const Level& tl = levels[size_t(top)];
    const double step = cs.rotations.size() > 1 ? cs.rotations[1].phi - cs.rotations[0].phi : 0.0;
    std::vector<Pose> poses;
    for (const Peak& pk : found.peaks) {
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

} // namespace imaging::shape
