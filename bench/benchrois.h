#pragma once
// A rectangle ROI appended to detection d of a camera's applied store (box
// as given, mask all 255), for the benchmarks that drive the engine.

#include "base/types.h"
#include "store/cammersingleton.h"
#include "vision/viewbuffers.h"

#include <opencv2/core.hpp>

inline int addRectRoi(CammerSingleton& store, ViewBuffers& view, int d, int func, cv::Rect box, int p1, int p2,
                      int p3)
{
    const int j = store.roiCount[d]++;
    store.roiKind[d][j] = RoiKind::Rect;
    store.roiFunction[d][j] = func;
    store.roiParam1[d][j] = p1;
    store.roiParam2[d][j] = p2;
    store.roiParam3[d][j] = p3;
    ClustomRect& r = store.roiRect[d][j];
    r.left = box.x;
    r.top = box.y;
    r.right = box.x + box.width - 1;
    r.bottom = box.y + box.height - 1;
    view.roiMask[d][j] = cv::Mat(box.size(), CV_8UC1, cv::Scalar(255));
    return j;
}
