#pragma once
// The result pictures of the alarm records, without widgets or globals: the
// folders and file names, which old pictures a folder gives up, the
// overlay of outlines and labels drawn into a picture, and the stamp of the
// operator's way of clearing the alarm.
//
// Every geometry here is in image pixels.

#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

namespace ResultImages {

// "./alarmimage/camera<c + 1>/detect<d + 1>/NG" (which 0) or ".../OK" (which 1).
QString Folder(int camera, int detection, int which);

// The name stem of a picture written at `time`: "yyyy-MM-dd_hh.mm.ss".
QString Stem(const QDateTime& time);

// "<folder>/<stem>.jpg", or, while that exists, "<folder>/<stem>_1.jpg",
// "_2", ...: two pictures of one second are both kept.
QString FreePath(const QString& folder, const QString& stem, const std::function<bool(const QString&)>& exists);

// Of a folder's `count` pictures listed newest first, the index of the first
// to delete before one more is written so that the folder then holds
// `limit`: with count >= limit the entries limit - 1 .. count - 1 go; none
// (count) below that, all (0) for a limit of 0.
int FirstVictim(int count, int limit);

// Folder (0 NG, 1 OK) that request `which` goes to: an OK picture requested
// together with an NG picture of the same detection is its re-detection and
// goes beside it into the NG folder.
int TargetFolder(int which, bool ngRequestedToo);

// Height of the first text line: 70 on screens up to 1024 wide, else 80.
int TopLine(int screenWidth);

// One region as drawn on a result picture.
struct Region {
    int kind = 0;               // RoiKind
    bool ok = true;
    QRectF box;                 // rectangle: the region; circle: the box of the outer circle
    QPolygonF polygon;          // polygon points
    QPointF centre;             // circle
    QPointF outer, inner;       // circle radii in x and y (inner 0,0 for a full disc)
    std::vector<QRect> defects; // defect boxes (failed region only)
    QString label;              // ViewOverlay::label, as on the screen
};

// The anchor of a region's label: the top-left corner of its box for
// rectangles and circles, the first point for polygons, else (5, topLine).
QPointF LabelAnchor(const Region& region, int topLine);

// Draws the result into `picture` (32-bit): "OK" in green or "NG" in red,
// the safety-door line when `doorText` is not empty, then every region's
// defect boxes (failed only), outline and label, green when it passed, red
// when not.
void DrawResult(QImage& picture, bool ok, const QString& doorText, const std::vector<Region>& regions, int topLine);

// The stamp of the way an alarm was cleared for result state `state`: the
// heading and decision text ids (0 = none) and the state that follows;
// false for a state that takes no stamp.
struct Stamp {
    int heading = 0;
    int decision = 0;
    int next = 0;
};
bool StampFor(int state, Stamp* stamp);
// The stamp of an NG picture kept on disk while it waits for the operator
// (result state 3): text 120 with "Not lifted". It stays on the picture only
// when no lift replaced it.
Stamp NotLiftedStamp();

// Paints "<heading><decision>" in red at (55, topLine).
void DrawStamp(QImage& picture, const QString& text, int topLine);

} // namespace ResultImages
