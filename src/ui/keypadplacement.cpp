/*
 * Finds the keypad's place by listing candidate rectangles in order of preference and taking the
 * first that passes the tests. No state is kept, so the result depends on the arguments alone. The
 * order in which candidates builds its list therefore decides the outcome whenever several places
 * would do.
 */
#include "ui/keypadplacement.h"

#include <algorithm>

namespace {

// A keypad larger than the area makes high smaller than low, which std::clamp does not allow; the
// low edge wins then.
int clampInto(int v, int low, int high)
{
    return high < low ? low : std::clamp(v, low, high);
}

// The places to try, in order: below, above, right, left of the field; on
// each side first lined up with the field, then moved just past each
// rectangle to keep clear, then against the area's edges.
QVector<QRect> candidates(const QRect& field, const QSize& pad, const QRect& area, const QVector<QRect>& keepClear)
{
    // maxX and maxY are the furthest origins that keep the keypad inside. They use x plus width
    // because QRect::right() is one less than that.
    const int pw = pad.width(), ph = pad.height();
    const int maxX = area.x() + area.width() - pw, maxY = area.y() + area.height() - ph;
    QVector<int> xs{field.x(), field.x() + field.width() - pw};
    QVector<int> ys{field.y(), field.y() + field.height() - ph};
    for (const QRect& k : keepClear) {
        xs << k.x() + k.width() + KeypadPlacement::kGap << k.x() - KeypadPlacement::kGap - pw;
        ys << k.y() + k.height() + KeypadPlacement::kGap << k.y() - KeypadPlacement::kGap - ph;
    }
    xs << maxX << area.x();
    ys << maxY << area.y();

    QVector<QRect> out;
    // Only the coordinate along the field's side is clamped. The other stays as computed, so a
    // side without room fails the inside test instead of being pushed over the field. In an area
    // 480 high, a field at y 400 of height 40 with a keypad of height 200 gives 445 below, which
    // fails, and 195 above, which fits.
    const int below = field.y() + field.height() + KeypadPlacement::kGap;
    const int above = field.y() - KeypadPlacement::kGap - ph;
    for (int y : {below, above})
        for (int x : xs)
            out << QRect(QPoint(clampInto(x, area.x(), maxX), y), pad);
    const int right = field.x() + field.width() + KeypadPlacement::kGap;
    const int left = field.x() - KeypadPlacement::kGap - pw;
    for (int x : {right, left})
        for (int y : ys)
            out << QRect(QPoint(x, clampInto(y, area.y(), maxY)), pad);
    return out;
}

} // namespace

QRect KeypadPlacement::place(const QRect& field, const QSize& pad, const QRect& area, const QVector<QRect>& keepClear)
{
    const QVector<QRect> tries = candidates(field, pad, area, keepClear);
    const auto inside = [&](const QRect& r) { return area.contains(r); };
    const auto clearOf = [&](const QRect& r) {
        return std::none_of(keepClear.begin(), keepClear.end(), [&](const QRect& k) { return r.intersects(k); });
    };
    for (const QRect& r : tries)
        if (inside(r) && !r.intersects(field) && clearOf(r))
            return r;
    // The second pass gives up the keepClear rectangles before the field itself.
    for (const QRect& r : tries)
        if (inside(r) && !r.intersects(field))
            return r;
    // The last resort may cover the field, since staying inside the area comes first here.
    const int maxX = area.x() + area.width() - pad.width(), maxY = area.y() + area.height() - pad.height();
    return QRect(QPoint(clampInto(field.x(), area.x(), maxX),
                        clampInto(field.y() + field.height() + kGap, area.y(), maxY)),
                 pad);
}
