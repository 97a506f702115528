#pragma once
// Handles of the ROI shapes, in view pixels. Rectangles and circles have eight
// handles on their box, numbered 0 to 7: top-left, top, top-right, left,
// right, bottom-left, bottom, bottom-right. Polygons have one per point.

#include <QPoint>
#include <QRect>

class QPainter;

class ShapeHandles
{
public:
    // Half the side of a handle's touch square.
    static constexpr int kHalf = 8;
    // Half the side of a handle's drawn square.
    static constexpr int kDrawHalf = 3;
    // Smallest side that a resize leaves a box with.
    static constexpr int kMinSpan = 10;

    // The box two corners span, whatever their order (QRect::normalized would
    // treat reversed corners as a negative width and move them by one).
    static QRect ordered(const QRect& corners);
    // Centre of handle 0..7 of a box (ordered corners).
    static QPoint boxHandle(const QRect& box, int handle);
    // Whether a handle's square of the box holds p; the first such handle goes
    // to *handle (when given).
    static bool hitBox(const QRect& box, const QPoint& p, int* handle);
    // True when p lies in the touch square around c.
    static bool near(const QPoint& c, const QPoint& p);
    // The box with the edges of `handle` moved by delta; a moved edge stops
    // kMinSpan short of the opposite one (or where it was, if already closer).
    static QRect moveEdges(const QRect& box, int handle, const QPoint& delta);
    // Which edges a handle moves: -1 left/top, 1 right/bottom, 0 none.
    static int horizontal(int handle);
    static int vertical(int handle);

    static void drawSquare(QPainter& painter, const QPoint& c);
    static void drawBox(QPainter& painter, const QRect& box);
};
