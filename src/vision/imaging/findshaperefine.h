#pragma once
// Refinement stage of the positioning search: a pose at one pyramid level
// aligned on the window by a gradient-based (inverse compositional) method
// over the level's samples, absorbing the light's gain and offset (and, on
// request, an even slope across the part).

#include "vision/imaging/findshapelevel.h"

namespace imaging::shape {

// The refinement stops once a step moves the pose by less than this (pixels
// of the level): at full resolution, and at the coarser levels, whose poses
// the next level refines further.
constexpr double kSettleFull = 0.02;
constexpr double kSettleCoarse = 0.05;

// The level's refinement data from its samples (Level::ic).
void prepareRefinement(Level& lv);

// Inverse compositional alignment of one level; returns the sample
// correlation of the final pose (or -1 when too few samples fall inside).
// The Jacobian and, while every sample lands inside the image, the normal
// matrix are the model's; a step computes only what the window gives.
// Stops once a step moves the pose by less than `tolerance` pixels, or
// after the third step while the correlation is still below `hopeless` (a
// candidate at a wrong place: the right one is past it by then).
// A refinement that does not settle ends at the best pose it visited: on a
// surface that a coarse level aliases the steps may overshoot and set the
// pose swinging about (or away from) the right place. So does one whose
// step takes the pose out of the window, to where less than kMinOverlap of
// its samples (and fewer than at the start) land inside: the search covers
// only places that show that much of the model, and over the few samples
// left inside, a wrong place may fit better than the right one does.
// With `sloped`, the light may also change evenly across the part: the
// residual's slope over the samples is taken out of each step and out of the
// correlation (while every sample lands inside the image), so that it
// neither pulls the pose nor gives a faint surface up.
double refine(const Level& lv, const cv::Mat& img, Pose& p, bool rotate, int iterations, double tolerance,
              double hopeless, bool sloped = false);

// Best first; poses that converged onto one another (within a pixel at the
// template's rim) are kept once.
void sortDistinct(std::vector<Pose>& poses, const Level& lv);

} // namespace imaging::shape
