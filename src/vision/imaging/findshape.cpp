#include "vision/imaging/findshape.h"

#include "vision/imaging/findshapeanalysis.h"
#include "vision/imaging/findshapecoarse.h"
#include "vision/imaging/findshaperefine.h"
#include "vision/imaging/findshapescore.h"
#include "vision/imaging/imagingguard.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace imaging::shape;

namespace {

constexpr double kRivalSpread = 0.02; // another place scoring within this of the best ...
constexpr double kAmbiguous = 0.005;  // ... and not told apart when within this (compared smoothed by kSmooth)
constexpr double kSelfShare = 0.5;    // ... or within this share of what the template changes between them

} // namespace

struct FindShape::Model {
    ShapeAnalysis shape;        // levels, scoring levels, periods
    std::vector<Coarse> coarse; // search levels, the finer first
    double angleCentre = 0;     // degrees
    double angleRange = 0;      // degrees
    double minScore = 0.55;
    int width = 0, height = 0;
    double frameCx = 0, frameCy = 0; // model centre in frame pixels
    // The window's pyramid of the last search (level 0 a header of the
    // window, cleared after each search).
    mutable std::vector<cv::Mat> pyramid;
};

FindShape::FindShape() = default;
FindShape::~FindShape() = default;

bool FindShape::IsValid() const
{
    return m != nullptr;
}

double FindShape::MinScore() const
{
    return m ? m->minScore : 0.0;
}

bool FindShape::CreateShape(const cv::Mat& templ, double angleCentre, int levels, int angleRange, int centreX,
                            int centreY, bool, int maskLevel, const cv::Mat& mask, int searchParam, int)
{
    m.reset();
    m_refusal = Refusal::Unusable;
    if (!imaging::isGray8(templ))
        return false;
    if (templ.cols < 8 || templ.rows < 8) {
        m_refusal = Refusal::TooSmall;
        return false;
    }
    if (!mask.empty() && !imaging::isGray8(mask, templ.cols, templ.rows))
        return false;
    if (!std::isfinite(angleCentre))
        return false;
    Refusal why = Refusal::Unusable; // also when the guard caught a failure
    const bool built = imaging::guarded("FindShape::CreateShape", false, [&] {
        auto model = std::make_unique<Model>();
        model->width = templ.cols;
        model->height = templ.rows;
        model->angleCentre = angleCentre;
        model->angleRange = std::clamp(angleRange, 0, 180);
        model->minScore = minimumScore(searchParam);
        // The model centre relative to the region: the region's left edge is
        // centreX - width / 2 in the frame.
        model->frameCx = centreX;
        model->frameCy = centreY;
        const Refusal refused = analyseShape(templ, modelMask(templ, maskLevel, mask), levels, model->shape);
        if (refused != Refusal::None) {
            why = refused;
            return false;
        }
        ShapeAnalysis& shape = model->shape;
        model->coarse = searchLevels(shape.levels, shape.primary, angleCentre, model->angleRange, shape.highPass);
        if (model->coarse.empty()) {
            why = Refusal::TooSmall; // no common part left once turned
            return false;
        }
        for (Level& lv : shape.levels)
            prepareRefinement(lv);
        // The dense score's light model where the poses are scored (at
        // full resolution only a close contest scores, the general way).
        prepareFlat(shape.levels[size_t(shape.denseLevel)]);
        m = std::move(model);
        return true;
    });
    m_refusal = built ? Refusal::None : why;
    return built;
}

// The stages of a search, in order: the coarse score maps of every rotation
// at the top search level, the peaks picked from them, the refinement of the
// peaks down to full resolution, and the scoring of the final pose.
bool FindShape::Find(const cv::Mat& window, double minScore, double* x, double* y, double* score, double* angle) const
{
    if (!m || !imaging::isGray8(window))
        return false;
    if (window.cols < m->width || window.rows < m->height)
        return false;
    const bool found = imaging::guarded("FindShape::Find", false, [&] {
        const Model& md = *m;
        const ShapeAnalysis& shape = md.shape;
        const Coarse& cs = searchLevelFor(md.coarse, shape.levels, window.size());
        const int top = cs.level;
        std::vector<cv::Mat>& pyr = md.pyramid; // its buffers serve the next search
        pyr.resize(size_t(std::max({top, shape.denseLevel, shape.gradientLevel}) + 1));
        pyr[0] = window;
        for (size_t l = 1; l < pyr.size(); ++l)
            cv::pyrDown(pyr[l - 1], pyr[l]);

        const double need = minScore > 0 ? minScore : md.minScore;
        const CoarseFind coarse
            = coarseSearch(cs, shape.levels[size_t(top)], pyr[size_t(top)], float(std::max(0.1, need - 0.35)));
        if (coarse.peaks.empty())
            return false;
        const bool rotate = md.angleRange > 0;
        const int keep = coarse.places || !shape.periods.empty() ? kKeepPlaces : kKeep;
        // Unless the surface repeats (where every place stays in the race),
        // a candidate whose samples correlate below half the minimum score
        // after three steps is given up.
        const double hopeless = keep == kKeep ? 0.5 * need : -1.0;
        std::vector<Pose> poses
            = refineCandidates(coarse, cs, shape.levels, pyr, rotate, keep, shape.periods, hopeless);
        if (poses.empty())
            return false;
        addLatticePlaces(poses, shape.levels, pyr, shape.lattice, rotate);
        Scoring sc = finalPose(poses, shape.levels, pyr, shape.denseLevel, shape.gradientLevel, rotate, md.angleCentre,
                               md.angleRange);
        const Pose& best = sc.best;
        const Pose& rival = sc.rival;
        if (best.score < need)
            return false;
        // Full-resolution scores of best and rival, once they compete.
        if (rival.score >= need && rival.score > best.score - kRivalSpread) {
            settleContest(sc, shape.levels[0], pyr[0]);
            if (best.score < need)
                return false;
        }
        if (rival.score >= need && rival.score > best.score - kRivalSpread && sc.rivalFull > sc.full - kRivalSpread) {
            // Another place fits nearly as well even at full resolution: a
            // surface that repeats itself. Unless its outline or its own
            // irregularities tell the places apart (compared smoothed, at
            // full resolution), a guess would misalign the frame in silence.
            const double sb = smoothScore(shape.levels[0], pyr[0], best, kSmooth);
            const double sr = smoothScore(shape.levels[0], pyr[0], rival, kSmooth);
            // Where the template itself hardly changes between the two
            // places (a straight edge moved along itself, the texture beside
            // it telling them apart), the frame tells them apart by less:
            // there the best must beat the other by a share of what the
            // template changes.
            const auto alike = [&] {
                const double changes = 1.0 - selfScore(shape.levels[0], best, rival, kSmooth);
                return sr > sb - std::min(kAmbiguous, kSelfShare * changes);
            };
            if (sr > sb - kAmbiguous && alike()) {
                LOG(WARNING) << "FindShape::Find: two places "
                             << std::lround(std::hypot(rival.mx - best.mx, rival.my - best.my))
                             << " px apart fit alike (scores " << sb << ", " << sr << "): part not found";
                return false;
            }
        }
        // Shift of the frame = model centre - found centre (frame pixels);
        // the caller subtracts the window corner from x, y.
        if (x)
            *x = md.frameCx - best.mx;
        if (y)
            *y = md.frameCy - best.my;
        if (score)
            *score = best.score;
        if (angle) {
            // Reported within +-180 degrees of the range centre.
            double deg = rotate ? -best.phi * 180.0 / kPi : 0.0;
            deg = md.angleCentre + std::remainder(deg - md.angleCentre, 360.0);
            *angle = deg;
        }
        return true;
    });
    if (!m->pyramid.empty())
        m->pyramid[0].release(); // the caller's window
    return found;
}
