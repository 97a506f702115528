#pragma once
// The rules of the ROI editor, in view pixels of the full-size view: limits,
// the thresholds of drawing, closing and dragging, and the validity of shapes
// after a resize, nudge or move.

#include <QPoint>
#include <QRect>

class Circle;

class RoiEditRules
{
public:
    static constexpr int kMaxRois = 50;
    static constexpr int kPointRoom = 8096;  // points a polygon being drawn has room for
    static constexpr int kMaxPoints = 8095;  // points a stored outline keeps
    static constexpr int kMinSpan = 9;       // a new rectangle or circle spans more than this
    static constexpr int kCloseDistance = 9; // a press this near the first point closes a polygon
    static constexpr int kDragStep = 3;      // image pixels a drag must cover before it moves a shape
    static constexpr int kMinFreeHand = 6;   // points a free-hand line needs to be kept
    static constexpr int kMargin = 3;        // band a moved polygon keeps from the view's edges

    // A rubber band from `first` to `second` makes a shape: more than kMinSpan
    // to the right and more than kMinSpan down.
    static bool spanPasses(const QPoint& first, const QPoint& second);
    // p lies within kCloseDistance of `first` in both x and y.
    static bool closesPolygon(const QPoint& first, const QPoint& p);
    // A drag from `from` to `to` has covered kDragStep image pixels in x or y
    // (view distance over the display scales).
    static bool dragReached(const QPoint& from, const QPoint& to, double scaleX, double scaleY);
    // Every point shifted by delta keeps x, y >= kMargin, x <= width - 4 and
    // y <= height - 4 (width, height of the view).
    static bool polygonShiftFits(const QPoint* points, int count, const QPoint& delta, int width, int height);

    // Rectangle corners ordered, at least 1 px apart in x and y, inside the
    // picture (ViewScale).
    static void keepRectValid(QRect* corners);
    // Circle: centre inside the picture, outer radius at least 1 and no larger
    // than the picture allows around the centre, 0 <= inner <= outer; the box
    // becomes the circle's square box when it had to change.
    static void keepCircleValid(Circle* circle);
};
