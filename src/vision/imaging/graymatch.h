#pragma once
// Defect comparison of one region against its good templates.
//
// Training builds a per-pixel band of accepted gray values from all templates:
// every template is smoothed lightly (3 x 3 binomial, which takes most of the
// camera noise out) and the band runs from the darkest to the brightest
// template at that pixel, widened by a tolerance
//     sensitivity * sensitivityPercent / 100 + multiplier * spread / 2
// (spread = brightest - darkest template at that pixel, so pixels whose good
// templates disagree, for example under changing light, get more room), at
// most toleranceCap gray levels. Match smooths the region the same way and
// marks every pixel outside its band with 255. The smoothing leaves only
// three quarters of a defect's step on its edge pixels: a pixel beside a
// marked one (four neighbours) is marked too where it lies outside its band
// narrowed by a quarter of the tolerance, and from it the next one, up to
// three pixels out, so that a small defect keeps its size also where its
// step fades (a bright part meeting white, a soft edge). Pixels outside the
// mask never report.
//
// Lighting and residual misalignment are measured on the frame itself, not
// assumed: before comparing, Match fits the region's gray values to the
// templates' middle on a spread set of mask pixels, robustly (iteratively
// reweighted, so that a defect, or an edge that does not fit, carries no
// weight): gain and offset of the lighting, the residual shift (constant
// and varying linearly across the region, as a small turn leaves it) and the
// softening that an interpolated frame shows (second derivatives). The band
// then follows the templates moved and softened by what was measured, and
// the region is compared as if lit like the templates. Only a moderate
// lighting change is taken out this way (gain 0.8..1.25, the region's mean
// moved by at most 24 gray levels); a larger one is compared as it is, so
// that a lamp failing or a covered lens still reports. Light that varies
// smoothly across the region (a vignette, a gradient) is part of the fit
// too, in regions of at least 40000 mask pixels, as an offset and a gain
// that are low-order polynomials of the place (bounded: a gain of 0.3 and
// an offset of 40 gray levels per term), and the band follows it instead of
// being widened for it. Where the lighting is taken out, a pixel whose
// smoothing reads a clipped gray (255 or 0) is only known to be at least (at
// most) that bright: it is not reported as too dark (too bright). In the fit
// such a sample (where no template's smoothing read a clipped gray) is a
// bound, not a measure: a dark ground that a dimmer light clips to black
// tells only that the light took at least its gray away.
//
// What the fit cannot explain decides the room left for misalignment: the
// band is widened by a share of the step to the darkest / brightest of the
// four neighbours, from none up to the whole step, and the share is the
// misfit per neighbour step that the frame shows where the templates have
// strong structure, beyond what the camera noise explains: per cell of a
// grid over the region the misfit that nine tenths of its samples stay
// within, and of the cells the median, so that a defect, which sits in one
// or two cells, does not widen the room for itself. A well-aligned frame so
// keeps (almost) no room beside an edge and a small defect there shows; a
// frame that really is off, or whose texture the fit cannot follow, gets the
// room it shows it needs.
// Templates taken on a running machine differ by the camera's shake: the
// trainer registers every template to the base template (RegisterShift,
// Registered) before it adds them, so that the band's spread is the part's
// own variation and not a sub-pixel shift on sharp texture. The band so
// lies at the base template's place: with positioning every frame is put
// there; a region without positioning first finds its own place (Match,
// unplaced) anywhere around the places the templates were taken at
// (SetPlaces), since the base itself may lie a pixel off where the part
// usually stands and a frame a pixel off the other way.
//
// Regions of fewer than 1000 mask pixels are compared without the fit,
// with three quarters of the neighbour step as room: a defect may fill them.
//
// No call throws; bad sizes or types are refused (false) and leave the object
// as it was.

#include <opencv2/core.hpp>

#include <array>
#include <vector>

// The terms one fit of GrayMatch solves for (graymatch.cpp).
struct FitTerms;

class GrayMatch
{
public:
    // Starts a new model for w x h regions; mask (8-bit w x h, non-zero =
    // inspect) may be empty for the whole region. margin widens the
    // misalignment neighbourhood by that many further pixels (0: one pixel).
    bool Create(int w, int h, const cv::Mat& mask, int margin);

    // Adds one good template (8-bit w x h; a view into a larger image is fine).
    bool AddTemp(const cv::Mat& region);

    // Builds the band from the templates added since Create. sensitivity is
    // the gray tolerance (lower finds fainter defects), multiplier (0..4)
    // scales the template spread, sensitivityPercent scales the sensitivity
    // (100 = as given) and toleranceCap bounds the whole tolerance. Without a
    // template nothing can be compared: the model stays invalid.
    bool Train(int sensitivity, int multiplier, int sensitivityPercent, int toleranceCap);

    bool IsValid() const { return trained; }
    void Clear();

    // The places the templates were taken at, as frame shifts against the
    // base template (what RegisterShift measured; the base at 0). Without a
    // call all lie at the base's place.
    void SetPlaces(const std::vector<cv::Point2d>& places);

    // Compares an 8-bit w x h region; out becomes 8-bit w x h, 255 = defect.
    // Returns false (an 8-bit out is cleared, whatever its size) when the model
    // is not trained or the region does not fit.
    // unplaced: nothing put the frame onto the base template's place (no
    // positioning). Match then first finds the region's place among the
    // whole-pixel shifts around the templates' places (kPlaceReach beyond
    // their hull, at most kMaxPlace): the shift whose pixels fit the
    // templates' middle best, lit as the fit finds the region lit (gain,
    // offset, the smooth light across a large region). The region is compared where it lies (a view
    // into the frame beside a region's box reads the frame's own pixels; what
    // the shift takes from outside the image is not judged), the fraction
    // left is followed by the fit, and out is in the region's own pixels.
    bool Match(const cv::Mat& region, cv::Mat& out, bool unplaced = false) const;
    // The whole-pixel shift at which Match(region, out, true) compares the
    // region: its p + shift shows what the templates show at p. (0, 0) where
    // Match finds no place (an untrained model, a region too small for the
    // fit, one that does not fit).
    cv::Point Place(const cv::Mat& region) const;
    static constexpr double kPlaceReach = 1.5;
    static constexpr int kMaxPlace = 4;

    int Width() const { return width; }
    int Height() const { return height; }
    int TemplateCount() const { return templates; }

    // The shift of `moved` against `base` (8-bit gray images of one size)
    // measured over `area`, to a small fraction of a pixel: moved at p + shift
    // shows what base shows at p. Lighting may differ by an offset. False,
    // with a shift of 0, when the area holds too little structure to tell,
    // the images do not match or the shift is larger than kMaxRegister pixels.
    static bool RegisterShift(const cv::Mat& base, const cv::Mat& moved, cv::Rect area, cv::Point2d* shift);
    // `moved` resampled onto the base: out(p) = moved(p + shift) (bicubic,
    // edges repeated).
    static cv::Mat Registered(const cv::Mat& moved, cv::Point2d shift);
    static constexpr double kMaxRegister = 6.0;

    // Terms of the fit: gain, offset, then the corrections of the templates'
    // middle in template gray levels per unit of gx, gy (shift), of gx and gy
    // times the position across / down the region (-1..1; turn and scale),
    // and of gxx, gyy, gxy (softening); then the light that varies smoothly
    // across the region (a vignette, a gradient): an offset per unit of x,
    // y, x^2, y^2 and x y, and a gain per unit of x, y and x^2 + y^2 (times
    // the templates' middle).
    static constexpr int kTerms = 19;
    static constexpr int kLightTerms = 8; // the last ones

private:
    // What Match measures on a region, and the room it leaves.
    struct Light {
        double gain = 1.0, offset = 0.0;             // region = gain * template + offset
        std::array<double, kTerms - 2> correction{}; // in template gray levels, see kTerms
        double share = 0.75;                         // of the neighbour step the band is widened by
        bool fitted = false;                         // false: compared as it is, with the default room
    };
    Light measure(const cv::Mat& region) const;
    Light fitLight(const cv::Mat& region, bool lightOnly, std::vector<float>& v, std::vector<uchar>& clipped,
                   double (&beta)[kTerms]) const;
    bool compare(const cv::Mat& region, cv::Mat& out) const;
    std::vector<float> litMiddle(const cv::Mat& region) const;
    cv::Point placeOf(const cv::Mat& region, cv::Mat& outer, cv::Point& at) const;
    cv::Point wholePlace(const cv::Mat& outer, cv::Point at, const std::vector<float>& lit) const;
    // The steps of measure: the smoothed region at the samples, the robust
    // fit, the misfit the camera noise explains, and the room left.
    std::vector<float> valuesAtSamples(const cv::Mat& region, std::vector<uchar>& clipped) const;
    bool fitRobust(const std::vector<float>& v, const std::vector<uchar>& clipped, const FitTerms& set, int rounds,
                   double (&beta)[kTerms]) const;
    FitTerms fitSet() const;
    FitTerms lightSet() const;
    double allowedMisfit(const std::vector<float>& v, const std::vector<uchar>& clipped,
                         const double (&beta)[kTerms]) const;
    double roomShare(const std::vector<float>& v, const std::vector<uchar>& clipped, const Light& l,
                     double allowed) const;

    // The steps of Train: the band, then the samples.
    void trainBand(int base, int mult, int top);
    void clearSamples();
    void pickSamples();
    void prepareFit();
    void addSample(const cv::Mat& middle2, int x, int y);

    int width = 0, height = 0, margin = 0, templates = 0;
    cv::Rect2d placeHull; // of the templates' places, the base's included
    bool trained = false;
    cv::Mat mask;    // 255 = inspect
    cv::Mat lowest;  // running minimum of the smoothed templates
    cv::Mat highest; // running maximum
    cv::Mat clipSeen; // where a template's smoothing read a clipped gray (white 1, black 2); empty: nowhere
    // Trained: the tolerance of each pixel, and the steps to the darkest /
    // brightest neighbour.
    cv::Mat tolerance;
    cv::Mat stepDown, stepUp;
    // Samples: place, terms (kTerms rows of one value per sample), band and
    // steps there; the first fitCount spread over the region for the fit,
    // the others on strong structure for the room.
    int fitCount = 0;
    bool smoothTerms = false; // the smooth light is fitted (large regions)
    int fitTerms = 0;         // the terms the fit uses: kTerms, or without the smooth light
    bool flatMiddle = false;  // the templates' middle is flat at the grid: the gain is held at 1
    double middleMean = 0;    // the templates' middle over the grid
    cv::Mat firstNormal;      // normal matrix of the unweighted fit (with its ridge)
    std::vector<cv::Point> samples;
    std::vector<unsigned char> sampleCell; // cell of the grid of the room
    std::vector<float> terms[kTerms];
    std::vector<float> sampleLow, sampleHigh, sampleDown, sampleUp;
    std::vector<unsigned char> sampleClip; // clipSeen at the samples
};
