#pragma once
// Positioning model: finds a trained part in a search window, with shift and
// rotation, to sub-pixel and sub-degree accuracy.
//
// Coordinates: the model is built from a template region whose centre in the
// frame is (centreX, centreY). Find() reports x, y such that, with the
// window's top-left corner (left, top) in frame coordinates,
// (x - left, y - top) is the shift that moves the frame's part centre onto
// the model centre, and angle is the rotation (degrees, counter-clockwise as
// shown on screen, about the model centre) that then turns it onto the
// template. TransformImage(frame, aligned, shift, centre, angle) applies
// exactly this pair.
//
// Search: a Gaussian pyramid of template and window; at the coarsest level a
// masked, normalised cross-correlation of a set of rotated templates over the
// whole window; the best few candidates are refined level by level down to
// full resolution by a gradient-based (inverse compositional) alignment that
// also absorbs gain and offset changes of the lighting (and, at full
// resolution, a light that changes evenly across the part); the winner is
// scored by a dense masked normalised correlation, with the light as a gain,
// an offset and a slope across the region, and accepted when it reaches the
// minimum score.
//
// Repeating surfaces: candidates at other places that score nearly as well
// as the best stay in the race, and a template that matches itself when
// shifted by some period also tries the found pose moved by each period;
// the best score wins. Places that score nearly alike are scored again at
// full resolution, where a surface's own slight irregularities tell them
// apart; a place that shows notably less of the model (hanging out of the
// window) does not outweigh one that shows all of it. When two places still
// score alike (the surface has no outline that tells them apart), Find
// reports the part as not found and logs why, rather than returning a pose
// that may be a period off.
//
// No call throws; bad sizes or types make CreateShape fail (IsValid false)
// and Find return false. One thread at a time per object: Find keeps the
// model's spectra for the last window size.
//
// A part near the edge of the frame may hang out of the window: it is still
// found while at least 60 % of the model lies inside (and half of it scores).

#include <opencv2/core.hpp>

#include <memory>

class FindShape
{
public:
    FindShape();
    ~FindShape();
    FindShape(const FindShape&) = delete;
    FindShape& operator=(const FindShape&) = delete;

    // Free word of the owner; the engine writes 0 after construction. The
    // model never reads it.
    int tag = 0;

    // Builds the model.
    //  templ       8-bit one-channel template region (a view into the base
    //              template is fine; it is copied)
    //  angleCentre centre of the searched angle range, degrees (usually 0.0)
    //  levels      pyramid levels above full resolution; 0 chooses them from
    //              the template size
    //  angleRange  the part may turn by up to +-angleRange degrees (0..180;
    //              0 searches shift only and reports angle 0)
    //  centreX/Y   the template region's centre in frame pixels
    //  reserved    pass false
    //  maskLevel   mask pixels at or above this value belong to the model
    //              (255 for a 0/255 mask)
    //  mask        8-bit mask of the template's size; empty = whole template
    //  searchParam least match of the positioning region, 1..100: the
    //              minimum score is 0.30 + 0.05 * searchParam up to 10 (5
    //              gives 0.55, 10 gives 0.80), then rises evenly to 0.95 at
    //              100; values below 0 count as 0, above 100 as 100
    //  reserved2   pass 0
    // Returns IsValid(). The primary search level is the coarsest (by the
    // template size) whose structure survives: where a shift of two pixels
    // of that level changes the template clearly. A template that carries no
    // structure even at full resolution is refused (it could not be found
    // reliably), and so is one that fits itself moved by one of its periods
    // as well as in place (two places would fit alike). A part's straight
    // edge moved along itself is judged by what the move changes beside the
    // edge: texture there makes a model, nothing there does not.
    bool CreateShape(const cv::Mat& templ, double angleCentre, int levels, int angleRange,
                     int centreX, int centreY, bool reserved, int maskLevel, const cv::Mat& mask,
                     int searchParam, int reserved2);

    bool IsValid() const;

    // Why the last CreateShape gave no model (None after a model was built,
    // and before any CreateShape).
    enum class Refusal {
        None,
        TooSmall,    // the region (or its mask) is too small, also when turned
        NoStructure, // the region is too smooth even at full resolution
        Ambiguous,   // the region fits itself moved by a period as well as in place
        Unusable     // not an 8-bit region, a mask of another size, a bad angle
    };
    Refusal refusal() const { return m_refusal; }

    // Searches the window (8-bit one-channel, any size that holds the
    // template). minScore overrides the model's minimum score when above 0
    // (0..1). On success x, y and angle are as described above and score is
    // the normalised correlation (0..1) of the found pose; returns true.
    // Returns false, leaving the outputs unchanged, when nothing reaches the
    // minimum score, or when two places of a repeating surface fit alike
    // (a warning in the log).
    bool Find(const cv::Mat& window, double minScore, double* x, double* y, double* score,
              double* angle) const;

    double MinScore() const;

private:
    struct Model;
    std::unique_ptr<Model> m;
    Refusal m_refusal = Refusal::None;
};
