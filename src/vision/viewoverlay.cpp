/*
 * Paints masks into the display image, formats label and status texts, and shifts labels down
 * until they stand clear. The functions share no state and work on their arguments alone:
 * paintMasked() relies on clipToFrame() for its bounds, and placeLabels() settles each label
 * through clearBelow().
 */
#include "vision/viewoverlay.h"

#include "base/types.h"

#include <algorithm>

QRect ViewOverlay::clipToFrame(const QRect& box, int w, int h)
{
    const int l = std::max(0, box.left()), t = std::max(0, box.top());
    // The edges are inclusive: with w = 640, a box from 600 to 700 is cut to 600..639.
    const int r = std::min(w - 1, box.right()), b = std::min(h - 1, box.bottom());
    if (w <= 0 || h <= 0 || l > r || t > b)
        return QRect();
    QRect out;
    out.setCoords(l, t, r, b);
    return out;
}

int ViewOverlay::paintMasked(uint32_t* image, int w, int h, const unsigned char* mask, const QRect& box,
                             uint32_t colour)
{
    if (!image || !mask)
        return 0;
    const QRect c = clipToFrame(box, w, h);
    if (c.isEmpty())
        return 0;
    int n = 0;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        // Widened before multiplying, so the offset into a large image cannot overflow an int.
        const size_t row = size_t(y) * size_t(w);
        const unsigned char* m = mask + row;
        uint32_t* p = image + row;
        for (int x = c.left(); x <= c.right(); ++x) {
            if (m[x]) {
                p[x] = colour;
                ++n;
            }
        }
    }
    return n;
}

QString ViewOverlay::label(int j, int roiCount, const QString& limit, int value)
{
    if (roiCount <= 10)
        return QStringLiteral("%1: %2 / %3 ").arg(j + 1).arg(limit).arg(value);
    return QStringLiteral("%1: %2").arg(j + 1).arg(value);
}

QString ViewOverlay::limit(int function, int p2, int p3, int alarmArea, bool showAllParams)
{
    // An unknown function code counts as Defect, which shows alarmArea, or p3 when all parameters
    // are shown.
    const int f = function >= 0 && function <= 7 ? function : RoiFunc::Defect;
    if (f == RoiFunc::Defect && !showAllParams)
        return QString::number(alarmArea);
    if (f == RoiFunc::Similarity)
        return QString::number(p2);
    if (f == RoiFunc::Spot)
        return QStringLiteral("%1--%2").arg(p2).arg(p3);
    return QString::number(p3);
}

QString ViewOverlay::countDown(double seconds)
{
    // Negated so that a NaN gives the empty text too.
    if (!(seconds > 0.02))
        return QString();
    return QString::number(seconds, 'g', 3);
}

int ViewOverlay::detectionName(int machineType, int d)
{
    // For d = 5, TwoColor gives 372 + 3 = 375, MultiDetect 477 + 5 = 482 and the default 263 + 1 =
    // 264.
    const int k = std::clamp(d, 0, 7);
    switch (machineType) {
    case MachineType::TwoColor:
    case MachineType::Turntable: return 372 + std::min(k, 3);
    case MachineType::MultiDetect: return 477 + k;
    default: return 263 + std::min(k, 1);
    }
}

int ViewOverlay::clearBelow(const QRect& text, const QVector<QRect>& taken, int gap)
{
    int dy = 0;
    // Each move goes down past one rectangle; at most one move per rectangle.
    for (int pass = 0; pass <= taken.size(); ++pass) {
        // A move can land the text on a rectangle already passed, so the list is walked again
        // until a pass moves nothing.
        bool moved = false;
        for (const QRect& r : taken)
            if (r.intersects(text.translated(0, dy))) {
                // With text top 10, r.bottom() 24 and gap 2, dy becomes 17 and the text starts at
                // 27.
                dy = r.bottom() + 1 + gap - text.top();
                moved = true;
            }
        if (!moved)
            break;
    }
    return dy;
}

QVector<int> ViewOverlay::placeLabels(const QVector<QRect>& rule, const QVector<QRect>& header, int gap)
{
    const int n = int(rule.size());
    QVector<int> dy(n, 0);
    QVector<bool> moves(n, false);
    // Who moves is decided before anything is placed, so labels clear of the header keep their
    // position and the others go around them.
    for (int i = 0; i < n; ++i)
        moves[i] = clearBelow(rule[i], header, gap) != 0;
    for (int i = 0; i < n; ++i) {
        if (!moves[i])
            continue;
        // Clear of the header, of the labels that stay and of those placed before.
        QVector<QRect> taken = header;
        // Moving labels with a higher index have no place yet; they avoid this one when their turn
        // comes.
        for (int k = 0; k < n; ++k)
            if (k != i && (!moves[k] || k < i))
                taken << rule[k].translated(0, dy[k]);
        dy[i] = clearBelow(rule[i], taken, gap);
    }
    return dy;
}
