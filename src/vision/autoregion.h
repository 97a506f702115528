#pragma once
// Automatic region proposal: where the base templates of the product check
// (detection 0) and of the mould-cavity check (detection 1) differ, one convex
// polygon around all the differences becomes a defect ROI of the detection
// being set up, in the view's edit store. Nothing is saved; the user keeps,
// edits or drops the proposal and commits it with the end of set-up.

#include <opencv2/core.hpp>

#include <vector>

class ViewBuffers;

struct AutoRegion {
    std::vector<cv::Point> polygon; // image pixels, at most 8096 points
    cv::Rect box;                   // bounding box of the polygon
    int param1 = 0;                 // filter size
    int param2 = 0;                 // sensitivity: a fifth of the mean difference of the differing pixels
    int param3 = 0;                 // alarm area
};

// The proposal from two 8-bit base templates of equal size; false when they
// do not differ beyond isolated pixels and small specks (or do not fit).
bool ProposeAutoRegion(const cv::Mat& productTemplate, const cv::Mat& cavityTemplate, int filterSize,
                       int alarmArea, AutoRegion* out);

// Writes the proposal as ROI 0 of `detection` into the view's edit store
// (polygon, selected, defect function, parameters, count 1) and its edit mask,
// and deselects the view's ROI. Refused (false, nothing changed) when the
// detection already has an ROI in the edit store.
bool ApplyAutoRegion(ViewBuffers& view, int detection, const AutoRegion& region);

// The whole action of the main window's AutogenerationRegion for the shown
// camera view: base templates of detections 0 and 1 (in colour mode their
// inspected conversion), filterSize and alarmArea of gpWPara. True when an ROI
// was made; the view is asked to repaint. Only then does the caller reset its
// drawing tool.
bool AutogenerateRegion(ViewBuffers& view, int detection);
