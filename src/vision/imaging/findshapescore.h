#pragma once
// Scoring stage of the positioning search: the refined poses scored by a
// dense masked normalised correlation (the light as a gain, an offset and a
// slope across the region) and a correlation of gradients, the winner and
// the best pose at another place, and a close contest between places of a
// repeating surface settled at full resolution.

#include "vision/imaging/findshapelevel.h"

namespace imaging::shape {

// The dense score's light model of the level (see Flat).
void prepareFlat(Level& lv);

// The gray correlation of the pose with window and template both smoothed
// by a Gaussian of `sigma` pixels of the level, over the model's pixels that
// stay clear of the window's edge. On sharp repeating detail the sub-pixel
// phase at which the window is sampled weighs on the plain score as much as
// a faint outline does; smoothed, two places compare by what they show.
double smoothScore(const Level& lv, const cv::Mat& img, const Pose& p, double sigma);

// What a frame showing the part at pose `at` scores at pose `other` by the
// template alone: the template against itself moved and turned as `other`
// lies from `at`, both smoothed as smoothScore smooths them (full
// resolution). Near 1 where the template hardly changes between the two
// places: a straight edge moved along itself.
double selfScore(const Level& l0, const Pose& at, const Pose& other, double sigma);

// The poses as scored: the winner and the best pose at another place
// (kDistinct pixels or more away), each with score -1 when there is none;
// every pose that was scored; and the full-resolution scores of winner and
// rival once a close contest has been settled (1 until then).
struct Scoring {
    Pose best, rival;
    std::vector<Pose> scored;
    double full = 1, rivalFull = 1;
};

// The refined poses (full resolution) scored: the winner is the one with
// the best final score, the lower of the dense gray correlation and the
// gradient correlation at their scoring levels. Poses turned beyond the
// angle range (plus a degree) are out.
Scoring finalPose(const std::vector<Pose>& poses, const std::vector<Level>& levels, const std::vector<cv::Mat>& pyr,
                  int denseLevel, int gradientLevel, bool rotate, double angleCentre, double angleRange);

// A close contest between places of a repeating surface, settled at full
// resolution: the places scoring within kContest of the best are scored
// again there, where fine detail that the scoring level smooths away may
// tell them apart, and a place that shows notably less of the model than
// another (hanging out of the window) does not count against it. best and
// rival become the winner and the best other place (score -1 when none);
// the scores they carry stay those of finalPose; full and rivalFull are
// their full-resolution scores.
void settleContest(Scoring& s, const Level& l0, const cv::Mat& img);

} // namespace imaging::shape
