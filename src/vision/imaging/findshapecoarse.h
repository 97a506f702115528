#pragma once
// Coarse stage of the positioning search: a masked, normalised
// cross-correlation of a set of rotated templates over the whole window at
// one search level, the peaks picked from its score maps, and the places
// kept from them, refined level by level down to full resolution (on a
// repeating surface also the places one period, or one node of its lattice,
// away).

#include "vision/imaging/findshapelevel.h"

namespace imaging::shape {

constexpr int kKeep = 2;       // poses carried down a level, one place ...
constexpr int kKeepPlaces = 8; // ... or several

struct Rotation {
    double phi;     // radians
    cv::Mat zeroed; // rotated template minus its mean over the common mask, 0 outside
    double energy;  // sum of squares of zeroed
};

// The rotated templates of one pyramid level for the coarse search.
struct Coarse {
    int level = 0;
    double highPass = 0;    // sigma of the blur taken out of template and window (0: none)
    bool slopeFree = false; // the window's slope across and down is taken out (without high-pass)
    std::vector<Rotation> rotations;
    cv::Mat commonMask; // float 0/1: pixels inside the model at every angle
    double commonCount = 0;
    // For correlating windows of one size (rebuilt when it changes): the
    // spectra of the model; what depends on the window's size alone (the
    // model pixels inside the window at every position and, where the model
    // may hang out of the window, each rotation's correlation with the
    // window's extent); and the buffers of a search.
    mutable cv::Size spectraFor;
    mutable cv::Size dftSize;
    mutable cv::Mat maskSpectrum;
    mutable std::vector<cv::Mat> rotationSpectra;
    mutable cv::Mat count;               // model pixels inside, per position
    mutable bool partial = false;        // some position counts with part of the model out
    mutable std::vector<cv::Mat> inside; // per rotation, when partial
    mutable cv::Mat window, window2;     // padded window and its square, zero outside it
    mutable cv::Mat spectrumW, spectrumW2, sums, sums2, meanW, base;
    mutable std::vector<cv::Mat> products; // per rotation, the score maps live here
};

// The coarse search levels from `first` up, the finer first, as long as
// each still has rotated templates.
std::vector<Coarse> searchLevels(const std::vector<Level>& levels, int first, double angleCentre, double angleRange,
                                 double highPass);

// The search level for a window of this size: the finer one, unless the
// window holds so many positions there that the deeper one pays.
const Coarse& searchLevelFor(const std::vector<Coarse>& coarse, const std::vector<Level>& levels, cv::Size window);

// Score maps of the coarse search: masked normalised correlation of every
// rotation at every position where at least kMinOverlap of the model lies
// inside the window (a part near the frame edge may hang out of it). The
// window is padded with invalid pixels for that; map pixel (0, 0) puts the
// template's corner at (-padX, -padY) of the window.
struct CoarseMaps {
    std::vector<cv::Mat> maps; // one per rotation of the search level
    int padX = 0, padY = 0;
};

struct Peak {
    float v;
    int x, y, k; // map position and rotation index
};

// What the coarse search of a window leaves: its score maps, the peaks
// picked from them (best first), and whether those hold more than one place
// that fits nearly alike.
struct CoarseFind {
    CoarseMaps maps;
    std::vector<Peak> peaks;
    bool places = false;
};

// The window at the search level (wt) correlated with every rotation of cs
// (tl: the template level of cs); the peaks of at least floorScore.
CoarseFind coarseSearch(const Coarse& cs, const Level& tl, const cv::Mat& wt, float floorScore);

// The peaks as poses at the top search level (parabolic sub-pixel and
// sub-step vertex), refined there and then level by level down to full
// resolution; only poses close to the best one stay in the race, at most
// `keep` of them. On a repeating model the best pose's neighbours by each
// period join at the end. Pose coordinates are those of full resolution at
// the end; empty when every candidate was lost.
std::vector<Pose> refineCandidates(const CoarseFind& found, const Coarse& cs, const std::vector<Level>& levels,
                                   const std::vector<cv::Mat>& pyr, bool rotate, int keep,
                                   const std::vector<cv::Point>& periods, double hopeless);

// Every place of a lattice (a floor plate, a grate) that fits the window:
// the best pose moved by each whole number of the two periods, where at
// least kMinOverlap of the model stays inside. The coarse levels smooth the
// lattice away or alias it, so that any of its places may come out on top
// there; the surface's own irregularities, which tell the right one, show at
// the finer levels. Each place is taken a few steps at half resolution, and
// the best few of them down to full resolution.
void addLatticePlaces(std::vector<Pose>& poses, const std::vector<Level>& levels, const std::vector<cv::Mat>& pyr,
                      const std::vector<cv::Point2d>& lattice, bool rotate);

} // namespace imaging::shape
