#pragma once
// The ROI store of one camera: for each of its 8 detections up to 50 ROIs
// with their parameters, function, shape and output group, and the detection's
// own parameters; kept in table "cammer<camera>" of "PARAM.db".
//
// A plain fixed-size value (no pointers, no heap per ROI): copied by
// assignment and compared bytewise, slots past the counts and polygon points
// past the point count included. It is large (every polygon slot has room for
// 8096 points), so instances live on the heap: each in a mapping of its own
// (operator new), whose pages a new store hands back while they hold only
// zeros, so a store takes memory for the ROIs it really holds.

#include "vision/imaging/circle.h"
#include "vision/imaging/clustomrect.h"
#include "vision/imaging/repolygon.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>

class RoiMasks;

class CammerSingleton
{
public:
    static constexpr int kDetections = 8;
    static constexpr int kMaxRois = 50;
    static constexpr int kDetectParams = 8;
    static constexpr int kMaxCavity = 8; // largest output group loading accepts

    explicit CammerSingleton(int camera = 0);

    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes) noexcept;

    int32_t cameraIndex = 0;
    int32_t roiCount[kDetections] = {};
    int32_t roiParam1[kDetections][kMaxRois] = {};
    int32_t roiParam2[kDetections][kMaxRois] = {};
    int32_t roiParam3[kDetections][kMaxRois] = {};
    int32_t roiFunction[kDetections][kMaxRois] = {}; // RoiFunc
    ClustomRect roiRect[kDetections][kMaxRois];
    Circle roiCircle[kDetections][kMaxRois];
    RePolygon roiPolygon[kDetections][kMaxRois];
    int32_t roiKind[kDetections][kMaxRois] = {}; // RoiKind: which shape of the slot is in force
    int32_t roiCavity[kMaxRois] = {};             // output group of ROI index j, all detections
    int32_t detectParam[kDetections][kDetectParams] = {};

    // Fills the store from its table and puts the mask of every loaded ROI
    // into the view's roiMask (the view's other masks are cleared). `view` may
    // be null (no masks). The void* form takes a RoiMasks* only: a camera
    // view passing `this` binds to the typed form.
    // Returns the number of faults found, for each of which the caller shows
    // text 0 "Camera parameter file error!": a detection row with a bad ROI
    // count (loaded as none), a detection counting more ROIs than it has
    // rows (default ROIs put in), and a missing table (made anew, empty; a
    // record line names the camera).
    int LoadDatafromFile(RoiMasks* view);
    int LoadDatafromFile(void* view);
    // Writes all 8 detections into the table and reports each (StoreHost).
    void SaveDatatoFile();

    bool operator==(const CammerSingleton& other) const;
    bool operator!=(const CammerSingleton& other) const { return !(*this == other); }

    // Table of a camera: "cammer0" .. "cammer7".
    static QString TableName(int camera);
    // Stored value texts of a detection row and an ROI row.
    QString DetectRowText(int d) const;
    QString RoiRowText(int d, int j) const;
    // The ROI that stands in for a missing or unreadable row: rectangle
    // (50, 50)-(100, 100), defect function, parameters 3, 25, 100, group 0.
    void SetDefaultRoi(int d, int j);
    // Box (setImageRect) and mask of the shape in force for ROI j of d; an
    // unknown kind has no shape: empty mask.
    cv::Mat BuildMask(int d, int j);
    // Image box of the shape in force (x, y, width, height); empty for an
    // unknown kind or an index out of range, so such an ROI cannot be inspected.
    cv::Rect RoiBox(int d, int j) const;

private:
    // Reads an ROI row into slot [d][j]; false (slot untouched) when the row is
    // unreadable.
    bool ParseRoiRow(int d, int j, const QString& value);
};
