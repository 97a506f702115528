#pragma once
// Defect comparison of one region against its good templates.
//
// Training builds a per-pixel band of accepted gray values from all templates:
// every template is smoothed lightly (3 x 3 Gaussian, which takes most of the
// camera noise out), the band runs from the darkest to the brightest template
// at that pixel, widened for misalignment by a share of the step to the
// darkest / brightest of the four neighbours, and then by a tolerance
//     sensitivity * sensitivityPercent / 100 + multiplier * spread / 2
// (spread = brightest - darkest template at that pixel, so pixels whose good
// templates disagree, for example under changing light, get more room), at
// most toleranceCap gray levels. Match smooths the region the same way and
// marks every pixel outside its band with 255. Pixels outside the mask never
// report.
//
// Lighting and misalignment: before comparing, Match fits the region's gray
// values to the templates' middle (gain, offset and a residual shift along
// the templates' gradient, robustly, on a spread set of mask pixels). The
// share of the neighbour step follows the measured residual shift: 45 %
// while it stays within a quarter pixel, 75 % up to 0.6 pixel (a frame
// aligned to the nearest pixel), the whole step beyond (where the fit cannot
// tell, 75 %). The region is compared as if lit like the templates. Only a
// moderate change is taken out this way (gain 0.8..1.25, the region's mean
// moved by at most 24 gray levels); a larger one is compared as it is, so
// that a lamp failing or a covered lens still reports. Regions of fewer than
// 1000 mask pixels are compared as they are: a defect may fill them.
//
// No call throws; bad sizes or types are refused (false) and leave the object
// as it was.

#include <opencv2/core.hpp>

#include <vector>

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

    // Compares an 8-bit w x h region; out becomes 8-bit w x h, 255 = defect.
    // Returns false (an 8-bit out is cleared, whatever its size) when the model
    // is not trained or the region does not fit.
    bool Match(const cv::Mat& region, cv::Mat& out) const;

    int Width() const { return width; }
    int Height() const { return height; }
    int TemplateCount() const { return templates; }

private:
    int width = 0, height = 0, margin = 0, templates = 0;
    bool trained = false;
    cv::Mat mask;      // 255 = inspect
    cv::Mat lowest;    // running minimum of the smoothed templates
    cv::Mat highest;   // running maximum
    // Trained bands, inclusive, masked pixels 0 / 255; one per misalignment
    // room (kShiftShares).
    cv::Mat lowLimit[3];
    cv::Mat highLimit[3];
    std::vector<cv::Point> samples; // mask pixels of the lighting fit
    std::vector<float> sampleMid;   // the templates' middle there
    std::vector<float> sampleGx, sampleGy; // and its gradient
    cv::Matx44d sampleSums;                // sum of f f', f = (middle, 1, gx, gy)

    struct Light {
        double gain = 1.0, offset = 0.0; // region = gain * template + offset
        int band = 1;                    // band for the measured residual shift
    };
    Light fitLight(const cv::Mat& region) const;
};
