#pragma once
// Analysis stage of the positioning model: what a template is made into
// before any search. Its pyramid (each level with its refinement samples),
// the levels the coarse search runs on (chosen by the structure that
// survives there), the levels the poses are scored at, and the periods and
// lattice of a surface that repeats; a template that carries no structure,
// or fits itself moved by one of its periods as well as in place, is
// refused.

#include "vision/imaging/findshape.h"
#include "vision/imaging/findshapelevel.h"

namespace imaging::shape {

// What the analysis makes of a template.
struct ShapeAnalysis {
    std::vector<Level> levels; // 0 = full resolution, up to the deepest search level
    int primary = 0;           // the primary search level
    double highPass = 0;       // blur taken out of template and window when searched (0: none)
    int denseLevel = 0;        // level of the gray correlation score
    int gradientLevel = 0;     // level of the gradient score
    // Shifts of the template (template axes) under which it nearly matches
    // itself: the periods of a repeating surface; empty for most parts.
    std::vector<cv::Point> periods;
    // Two periods that span a lattice (a floor plate, a grate), to a
    // fraction of a pixel; empty unless the surface repeats across and
    // down.
    std::vector<cv::Point2d> lattice;
};

// Minimum score of the least-match setting: 0.30 + 0.05 per step up to 10,
// then evenly up to 0.95 at 100.
double minimumScore(int searchParam);

// The model's pixels: the whole template, or the mask's pixels at or above
// maskLevel.
cv::Mat modelMask(const cv::Mat& templ, int maskLevel, const cv::Mat& mask);

// Analyses the template (8-bit, at least 8 x 8) over the model's pixels
// (modelMask); levels as FindShape::CreateShape takes it. Returns
// Refusal::None with out filled, or why the template cannot be a model.
FindShape::Refusal analyseShape(const cv::Mat& templ, const cv::Mat& modelPixels, int levels, ShapeAnalysis& out);

} // namespace imaging::shape
