/*
 * Builds the JSON body that describes the ROIs of one detection. The public function writes the
 * header members and walks the stored ROIs, and a helper turns each into an object. That helper
 * reduces rectangle, circle and polygon to one common form: a type number, a list of points and
 * two radii.
 */
#include "link/roireport.h"

#include "base/types.h"
#include "link/linkbodies.h"
#include "store/cammersingleton.h"

#include <QVector>
#include <QPoint>
#include <algorithm>
#include <cjson/cJSON.h>

namespace {

void num(cJSON* o, const char* name, long v)
{
    ccJSON_AddItemToObject(o, name, v);
}

cJSON* roiObject(const CammerSingleton& s, int d, int j)
{
    cJSON* o = cJSON_CreateObject();
    num(o, "roi_idx", j + 1);
    num(o, "min_size", s.roiParam1[d][j]);
    num(o, "sensibility", s.roiParam2[d][j]);
    num(o, "max_area", s.roiParam3[d][j]);
    num(o, "algorithm", s.roiFunction[d][j]);
    num(o, "output_point", s.roiCavity[j]);

    // These defaults stand for a kind without a case below: type -1, no points and zero radii. The
    // radius keys are thus written for every shape.
    QVector<QPoint> points;
    int type = -1;
    long inR = 0, outR = 0;
    switch (s.roiKind[d][j]) {
    case RoiKind::Rect: {
        const QRect& r = s.roiRect[d][j].rect;
        type = 0;
        // QRect counts its right and bottom edges as inside: left 10 with width 20 gives 29 for
        // the second x, not 30.
        points = {QPoint(r.left(), r.top()), QPoint(r.right(), r.bottom())};
        break;
    }
    case RoiKind::Circle: {
        const Circle& c = s.roiCircle[d][j];
        type = 1;
        points = {QPoint(c.cx, c.cy)};
        inR = c.innerR;
        outR = c.outerR;
        break;
    }
    case RoiKind::Polygon: {
        const RePolygon& p = s.roiPolygon[d][j];
        type = 2;
        // The clamp keeps the copy inside the fixed point array whatever count is stored.
        const int n = std::clamp<int>(p.count, 0, RePolygon::kMaxPoints);
        points = QVector<QPoint>(p.points, p.points + n);
        break;
    }
    default:
        break;
    }
    num(o, "roi_type", type);
    num(o, "top_point_count", points.size());
    for (int i = 0; i < points.size(); ++i) {
        // Point 0 gives "top_0_x" and "top_0_y". The temporary name lives until the call returns.
        num(o, QByteArray("top_" + QByteArray::number(i) + "_x").constData(), points[i].x());
        num(o, QByteArray("top_" + QByteArray::number(i) + "_y").constData(), points[i].y());
    }
    num(o, "in_r", inR);
    num(o, "out_r", outR);
    return o;
}

} // namespace

QByteArray RoiReportBody(const QString& deviceId, const CammerSingleton& store, int detect)
{
    // Keeps the store's per-detection arrays in range for any argument.
    const int d = std::clamp(detect, 0, CammerSingleton::kDetections - 1);
    cJSON* root = cJSON_CreateObject();
    ccJSON_AddItemToObject(root, "device_id", deviceId);
    ccJSON_AddItemToObject(root, "camera_id", QString::number(store.cameraIndex + 1));
    num(root, "detect", detect + 1);
    num(root, "count", store.roiCount[d]);
    cJSON* rois = cJSON_CreateArray();
    const int n = std::clamp<int>(store.roiCount[d], 0, CammerSingleton::kMaxRois);
    for (int j = 0; j < n; ++j)
        cJSON_AddItemToArray(rois, roiObject(store, d, j));
    cJSON_AddItemToObject(root, "roi", rois);
    return CNT_PrintJson(root);
}
