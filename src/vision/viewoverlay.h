#pragma once
// What the camera view paints into the display image's pixels and the texts
// of its labels and status lines. The display image is 32-bit RGB
// (0xFFRRGGBB), w x h pixels; masks are 8-bit w x h.

#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>

class ViewOverlay
{
public:
    static constexpr uint32_t kRed = 0xFFFF0000u;
    static constexpr uint32_t kCyan = 0xFF00FFFFu;

    // The inclusive box (left, top, right, bottom) cut to the frame; empty
    // when nothing of it lies inside.
    static QRect clipToFrame(const QRect& box, int w, int h);
    // Every pixel inside the box whose mask byte is non-zero becomes `colour`.
    // Only pixels of the frame are touched; returns the pixels written.
    static int paintMasked(uint32_t* image, int w, int h, const unsigned char* mask, const QRect& box,
                           uint32_t colour);

    // Value label of ROI j (0-based) of a detection with `roiCount` ROIs:
    // "%1: %2 / %3 " (number, limit, value) for up to 10 ROIs, else "%1: %2".
    static QString label(int j, int roiCount, const QString& limit, int value);
    // The limit a label shows for a function and its parameters.
    static QString limit(int function, int p2, int p3, int alarmArea, bool showAllParams);
    // Count-down of a running detection delay: three significant digits,
    // empty at 0.02 seconds or less.
    static QString countDown(double seconds);
    // Text-table entry of detection d's name for a machine type.
    static int detectionName(int machineType, int d);

    // How far down `text` goes to stand on none of `taken`: 0 where it meets
    // none, else to `gap` below the lowest rectangle it would meet.
    static int clearBelow(const QRect& text, const QVector<QRect>& taken, int gap = 2);
    // Where the regions' labels go, as downward shifts of their texts drawn
    // where the label rule puts them (`rule`): a label that meets a line of
    // the header (`header`) goes down to the first place that meets neither
    // the header nor another label; the others stay.
    static QVector<int> placeLabels(const QVector<QRect>& rule, const QVector<QRect>& header, int gap = 2);
};
