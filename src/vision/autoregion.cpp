/*
 * Turns the difference of two templates into one convex polygon and stores it as a detection's
 * first ROI. AutogenerateRegion gathers the two base images, ProposeAutoRegion computes polygon
 * and parameters from them, and ApplyAutoRegion scales the points into the edit store. The view is
 * written only once a complete proposal exists, and a detection that already has an ROI is turned
 * away before any image work.
 */
#include "vision/autoregion.h"

#include "base/globals.h"
#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/imaging/imagingguard.h"
#include "vision/imaging/pixelconvert.h"
#include "vision/imaging/viewscale.h"
#include "vision/viewbuffers.h"

#include <opencv2/imgproc.hpp>

#include <QPoint>

#include <cmath>

namespace {

constexpr int kMaxPoints = 8096;
// Sensitivity of a new defect ROI (the editor's default) when the box holds
// no differing pixel to take it from.
constexpr int kDefaultSensitivity = 70;

bool propose(const cv::Mat& a, const cv::Mat& b, int filterSize, int alarmArea, AutoRegion* out)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat work;
    // This caps differences at 50 and leaves smaller ones as they are (200 becomes 50, 20 stays
    // 20); it does not make a binary image. findContours later takes every non-zero pixel as
    // foreground.
    cv::threshold(diff, work, 50.0, 255.0, cv::THRESH_TRUNC);
    const cv::Mat k1 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(30, 30));
    const cv::Mat k2 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(50, 50));
    const cv::Mat k3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    const cv::Point anchor(-1, -1);
    const cv::Scalar border = cv::morphologyDefaultBorderValue();
    // The order matters: the 3x3 opening removes specks before the closing could join them into
    // larger patches. The closing then bridges nearby differences, the large opening drops what is
    // too small for the 30-pixel ellipse, and the dilation adds a margin of about 25 pixels.
    cv::morphologyEx(work, work, cv::MORPH_OPEN, k3, anchor, 1, cv::BORDER_CONSTANT, border);
    cv::morphologyEx(work, work, cv::MORPH_CLOSE, k1, anchor, 1, cv::BORDER_CONSTANT, border);
    cv::morphologyEx(work, work, cv::MORPH_OPEN, k1, anchor, 1, cv::BORDER_CONSTANT, border);
    cv::morphologyEx(work, work, cv::MORPH_DILATE, k2, anchor, 1, cv::BORDER_CONSTANT, border);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(work, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    // Points of all contours go into one set, so the hull spans differences that lie apart.
    std::vector<cv::Point> pooled;
    for (const auto& c : contours)
        pooled.insert(pooled.end(), c.begin(), c.end());
    if (pooled.empty())
        return false;
    std::vector<cv::Point> hull, polygon;
    cv::convexHull(pooled, hull, false, true);
    // Drops hull vertices that deviate by less than about 10 pixels, which keeps the polygon short
    // enough to edit.
    cv::approxPolyDP(hull, polygon, 10.0, true);
    if (polygon.empty())
        return false;
    if (polygon.size() > size_t(kMaxPoints))
        polygon.resize(size_t(kMaxPoints));

    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, diff.cols, diff.rows);
    if (box.empty())
        return false;
    // Measured on the raw difference, not on the capped and dilated image, so strong differences
    // count in full.
    const cv::Mat region = diff(box);
    const int64_t nz = cv::countNonZero(region);
    const int64_t mean = int64_t(cv::mean(region)[0]);
    out->polygon = polygon;
    out->box = box;
    out->param1 = filterSize;
    // Mean times box area restores roughly the sum of differences; dividing by the non-zero count
    // gives the mean of the differing pixels alone. For a 100 x 100 box with mean 12 and 2000
    // differing pixels: 12 * 10000 / 2000 = 60, and a fifth of it is 12.
    out->param2 = nz > 0 ? int(double(mean * box.width * box.height / nz) * 0.2) : kDefaultSensitivity;
    out->param3 = alarmArea;
    return true;
}

} // namespace

bool ProposeAutoRegion(const cv::Mat& productTemplate, const cv::Mat& cavityTemplate, int filterSize,
                       int alarmArea, AutoRegion* out)
{
    if (!out || !imaging::isGray8(productTemplate) || !imaging::isGray8(cavityTemplate)
        || productTemplate.size() != cavityTemplate.size())
        return false;
    return imaging::guarded("auto region", false, [&] {
        // Filled locally first, so the caller's region stays untouched when no proposal comes out.
        AutoRegion r;
        if (!propose(productTemplate, cavityTemplate, filterSize, alarmArea, &r))
            return false;
        *out = std::move(r);
        return true;
    });
}

bool ApplyAutoRegion(ViewBuffers& view, int detection, const AutoRegion& region)
{
    CammerSingleton* edit = view.pSingletonEdit;
    if (!edit || detection < 0 || detection >= ViewBuffers::kDetections || edit->roiCount[detection] != 0
        || region.polygon.empty() || region.polygon.size() > size_t(kMaxPoints))
        return false;
    // The store keeps view pixels of the full-size view.
    std::vector<QPoint> points;
    points.reserve(region.polygon.size());
    for (const cv::Point& p : region.polygon)
        points.emplace_back(int(std::lround(p.x * ViewScale::sx())), int(std::lround(p.y * ViewScale::sy())));
    const int d = detection;
    RePolygon& poly = edit->roiPolygon[d][0];
    poly = RePolygon(int(points.size()), points.data());
    poly.setImageRect();
    view.roiMaskEdit[d][0] = poly.UpdateMask();
    edit->roiKind[d][0] = RoiKind::Polygon;
    poly.SetSelected(true);
    edit->roiFunction[d][0] = RoiFunc::Defect;
    edit->roiParam1[d][0] = region.param1;
    edit->roiParam2[d][0] = region.param2;
    edit->roiParam3[d][0] = region.param3;
    edit->roiCount[d] = 1;
    view.selectedRoi = -1;
    return true;
}

namespace {

bool autogenerate(ViewBuffers& view, int detection)
{
    if (!view.pSingletonEdit || detection < 0 || detection >= ViewBuffers::kDetections
        || view.pSingletonEdit->roiCount[detection] != 0 || !view.BuffersFitGeometry())
        return false;
    // Both base templates are needed, whichever detection is being set up.
    for (int d : {0, 1})
        if (view.pTemplate[d].empty() || !view.pTemplate[d][0])
            return false;
    cv::Mat base[2];
    for (int d : {0, 1}) {
        if (!gisColor) {
            // Wraps the template's own memory without copying, so this image must only be read and
            // must not outlive the buffer.
            base[d] = cv::Mat(gImageH, gImageW, CV_8UC1, view.pTemplate[d][0]);
            continue;
        }
        // Colour templates are compared on what the inspection sees.
        base[d].create(gImageH, gImageW, CV_8UC1);
        const bool ok = gisGrayHue == 0 ? RGBA2Hue(base[d].data, view.pTemplate[d][0], gImageW, gImageH)
                                        : RGBA2Gray(base[d].data, view.pTemplate[d][0], gImageW, gImageH);
        if (!ok)
            return false;
    }
    // Default parameters stand in while gpWPara is null.
    static const WizardPara fresh;
    const WizardPara& wp = gpWPara ? *gpWPara : fresh;
    AutoRegion region;
    if (!ProposeAutoRegion(base[0], base[1], wp.filterSize, wp.alarmArea, &region))
        return false;
    if (!ApplyAutoRegion(view, detection, region))
        return false;
    view.RequestRepaint();
    return true;
}

} // namespace

bool AutogenerateRegion(ViewBuffers& view, int detection)
{
    return imaging::guarded("auto region", false, [&] { return autogenerate(view, detection); });
}
