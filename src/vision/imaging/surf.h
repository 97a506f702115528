#pragma once
// Similarity scorer of one region against its good templates.
//
// The score (0..100) is the best, over all templates and over shifts of up to
// shiftRadius pixels, of a masked structural similarity of the lightly
// smoothed region and template:
//     100 * (2 cov + C) / (var_t + var_r + C) * (1 - |m_t - m_r| / 96) ^ (C / (var_t + C))
// with C = 20^2: it follows the texture (correlation) and its contrast; the
// brightness counts in full on a flat template and less the more texture it
// has, so flat regions compare by their gray level while a change of light
// over a textured one costs little. The out
// image marks with 255 the pixels (after a 3 x 3 opening) where the region,
// brought to the best template's brightness and contrast, leaves that
// template's band (3 x 3 minimum to maximum) by more than diffLevel gray
// levels: its blobs outline where the region differs.
//
// No call throws; bad sizes or types are refused (false, score 0).

#include <opencv2/core.hpp>

#include <vector>

class SURF
{
public:
    // Starts a new model for w x h regions; mask (8-bit w x h, non-zero =
    // compare) may be empty for the whole region.
    bool Create(int w, int h, const cv::Mat& mask);

    // Adds one good template (8-bit w x h). shiftRadius (0..4) is the
    // misalignment searched, diffLevel (1..255) the gray difference the out
    // image marks, minScore the caller's pass mark (kept for MinScore()).
    bool AddTemp(const cv::Mat& region, int shiftRadius, int diffLevel, int minScore);

    // Prepares the templates; the arguments are not used (pass 0). Fails
    // without a template or when the mask leaves nothing to compare.
    bool Train(int, int, int, int);

    bool IsValid() const { return trained; }
    void Clear();

    // Scores an 8-bit w x h region (0..100) and fills out (8-bit w x h,
    // 255 = differs). Returns 0 and clears out when the model is not trained
    // or the region does not fit.
    float Match(const cv::Mat& region, cv::Mat& out) const;

    int MinScore() const { return minScore; }
    int TemplateCount() const { return int(temps.size()); }

private:
    struct Temp {
        cv::Mat smooth;  // smoothed template
        cv::Mat low;     // 3 x 3 minimum of smooth
        cv::Mat high;    // 3 x 3 maximum of smooth
        cv::Mat masked;  // inner part of smooth, 0 outside the mask (Train)
        double sum = 0, sumSquares = 0;
    };
    int width = 0, height = 0;
    int radius = 1, diffLevel = 50, minScore = 0;
    int inner = 0;       // shift radius in use (Train)
    double count = 0;    // compared pixels of the inner part
    bool trained = false;
    cv::Mat mask;        // 255 = compare
    std::vector<Temp> temps;
};
