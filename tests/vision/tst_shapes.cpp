/*
 * Tests the region shapes that the user draws on the view and that inspection uses as masks on the
 * camera image. Geometry is held in view pixels; setImageRect() converts it to an image box with
 * the global frame size and scales, and UpdateMask() then draws the mask for that box, so the two
 * must be called in this order. Editing runs the other way: PtInCtrl() finds a handle, Resize()
 * moves it, CheckInRange() brings the result back into the picture, and a circle is then rebuilt
 * from its box. The last tests cover the pixel format conversions, which use none of those
 * globals.
 */
#include "base/globals.h"
#include "vision/imaging/checkinrange.h"
#include "vision/imaging/circle.h"
#include "vision/imaging/clustomrect.h"
#include "vision/imaging/pixelconvert.h"
#include "vision/imaging/repolygon.h"
#include "vision/imaging/shapehandles.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QtTest>

#include <memory>
#include <type_traits>

// The shapes must stay copyable as raw bytes. A virtual function or a member that owns memory,
// such as a QPolygon or std::vector, stops the build here.
static_assert(std::is_trivially_copyable_v<ClustomRect>);
static_assert(std::is_trivially_copyable_v<Circle>);
static_assert(std::is_trivially_copyable_v<RePolygon>);

namespace {
// Passed through the data tables as int, so the enum needs no registration with Qt's meta-type
// system.
enum Kind { KRect, KCircle, KPolygon };

// Mask of a shape of the given kind built from `geo` (view pixels):
// rectangle: two corners; circle: centre, (outer, inner); polygon: points.
cv::Mat maskOf(int kind, const QPolygon& geo, cv::Rect* box)
{
    cv::Mat m;
    if (kind == KRect) {
        ClustomRect r;
        r.rect = QRect(geo.at(0), geo.at(1));
        // UpdateMask() works from the image box, not from rect, so the box has to be computed
        // first. The same holds for the other two shapes.
        r.setImageRect();
        m = r.UpdateMask();
        *box = r.imageBox();
    } else if (kind == KCircle) {
        Circle c;
        c.cx = geo.at(0).x();
        c.cy = geo.at(0).y();
        c.outerR = geo.at(1).x();
        c.innerR = geo.at(1).y();
        c.setImageRect();
        m = c.UpdateMask();
        *box = c.imageBox();
    } else {
        auto p = std::make_unique<RePolygon>(geo.size(), geo.constData());
        // The box is taken around the points after scaling, and the mask is drawn relative to it.
        p->setImageRect();
        m = p->UpdateMask();
        *box = p->imageBox();
    }
    return m;
}
} // namespace

class TestShapes : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so tests that change the
    // frame size or scales do not affect the next one.
    void init()
    {
        // A 200 x 100 frame shown at 400 x 150: view pixels are 2 x 1.5 image pixels.
        gImageW = 200;
        gImageH = 100;
        // View pixels per image pixel: view coordinates are divided by these to get image
        // coordinates. The two differ on purpose, so a mix-up of x and y shows.
        gShowAW = 2.0f;
        gShowAH = 1.5f;
    }

    void masks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPolygon>("geo");
        QTest::addColumn<QRect>("box"); // expected image box
        QTest::addColumn<QPolygon>("in"); // image pixels inside the shape
        QTest::addColumn<QPolygon>("out"); // image pixels of the box outside it

        // (40, 30) to (120, 90) divided by 2 and 1.5 gives (20, 20) to (60, 60). Both corners
        // belong to the shape, hence 41 pixels a side and not 40.
        QTest::newRow("rectangle") << int(KRect) << QPolygon({{40, 30}, {120, 90}}) << QRect(20, 20, 41, 41)
                                   << QPolygon({{20, 20}, {60, 60}, {40, 40}}) << QPolygon();
        // The same corners in the opposite order must give the same box and a full mask.
        QTest::newRow("rectangle drawn backwards") << int(KRect) << QPolygon({{120, 90}, {40, 30}})
                                                   << QRect(20, 20, 41, 41) << QPolygon({{20, 60}, {60, 20}}) << QPolygon();
        // Centre (100, 50) image; outer axes 30 x 40, inner 15 x 20 (non-square scales make ellipses).
        QTest::newRow("ring") << int(KCircle) << QPolygon({{200, 75}, {60, 30}}) << QRect(70, 10, 61, 81)
                              << QPolygon({{122, 50}, {78, 50}, {100, 85}, {100, 15}})
                              << QPolygon({{100, 50}, {110, 55}, {70, 10}, {129, 89}, {125, 80}});
        // Inner radius 0 means no hole, so the centre pixel is set, unlike in the ring above.
        QTest::newRow("disc") << int(KCircle) << QPolygon({{200, 75}, {60, 0}}) << QRect(70, 10, 61, 81)
                              << QPolygon({{100, 50}, {128, 50}}) << QPolygon({{71, 11}, {129, 89}});
        // In the image the corners are (20, 10), (180, 10) and (20, 90). The slanted side passes x
        // = 100 at y = 50, so (100, 89) is in the box but outside the shape.
        QTest::newRow("triangle") << int(KPolygon) << QPolygon({{40, 15}, {360, 15}, {40, 135}})
                                  << QRect(20, 10, 161, 81) << QPolygon({{20, 10}, {180, 10}, {20, 90}, {30, 20}})
                                  << QPolygon({{170, 80}, {100, 89}});
        // The notch reaches up to (100, 30) in the image: (100, 15) above it is inside, (100, 40)
        // just below it is not. A mask of the convex hull would fail here.
        QTest::newRow("concave") << int(KPolygon) << QPolygon({{40, 15}, {360, 15}, {360, 135}, {200, 45}, {40, 135}})
                                 << QRect(20, 10, 161, 81) << QPolygon({{100, 15}, {25, 80}, {175, 80}})
                                 << QPolygon({{100, 80}, {100, 40}});
        // Two points enclose no area, yet the outline itself is part of the mask: a column one
        // pixel wide and 81 high.
        QTest::newRow("two-point polygon keeps its line") << int(KPolygon) << QPolygon({{40, 15}, {40, 135}})
                                                          << QRect(20, 10, 1, 81) << QPolygon({{20, 10}, {20, 50}})
                                                          << QPolygon();
    }
    void masks()
    {
        QFETCH(int, kind);
        QFETCH(QPolygon, geo);
        QFETCH(QRect, box);
        QFETCH(QPolygon, in);
        QFETCH(QPolygon, out);
        cv::Rect b;
        const cv::Mat m = maskOf(kind, geo, &b);
        QCOMPARE(QRect(b.x, b.y, b.width, b.height), box);
        // The mask has the size of the shape's box, not of the frame.
        QCOMPARE(m.type(), CV_8UC1);
        QCOMPARE(m.cols, box.width());
        QCOMPARE(m.rows, box.height());
        // Points are given in image coordinates while the mask starts at the corner of the box, so
        // the box origin is subtracted.
        for (const QPoint& p : in)
            QVERIFY2(m.at<uchar>(p.y() - box.top(), p.x() - box.left()) == 255, qPrintable(QString("in %1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : out)
            QVERIFY2(m.at<uchar>(p.y() - box.top(), p.x() - box.left()) == 0, qPrintable(QString("out %1,%2").arg(p.x()).arg(p.y())));
        // Only 0 and 255.
        QCOMPARE(cv::countNonZero(m) + cv::countNonZero(m == 0), int(m.total()));
    }

    // UpdateMask() answers with an empty matrix when it has nothing valid to draw, so callers have
    // to check for empty() before using the result.
    void noMaskWithoutGeometry()
    {
        ClustomRect r; // never placed
        QVERIFY(r.UpdateMask().empty());
        RePolygon* p = new RePolygon;
        p->setImageRect();
        QVERIFY(p->UpdateMask().empty());
        // One more than the points array can hold: setImageRect(), UpdateMask() and Contains()
        // must check the count before they walk the points.
        p->count = RePolygon::kMaxPoints + 1; // as if corrupted
        p->setImageRect();
        QVERIFY(p->UpdateMask().empty());
        QVERIFY(!p->Contains(QPoint(0, 0)));
        delete p;
        // A box left over from a larger frame is refused, not drawn out of bounds.
        r.rect = QRect(QPoint(40, 30), QPoint(120, 90));
        // The box is computed for the 200-pixel frame and reaches x = 60. The frame then shrinks
        // to 50 without a new setImageRect(), and UpdateMask() has to notice this by comparing the
        // stored box with the current size.
        r.setImageRect();
        gImageW = 50;
        QVERIFY(r.UpdateMask().empty());
    }

    void imageBoxFollowsScales()
    {
        // 1280 x 1024 camera on a 1024 x 768 screen: the float scales 0.8 and 0.75
        // must not lose a pixel to rounding.
        gImageW = 1280;
        gImageH = 1024;
        gShowAW = 1024.0f / 1280;
        gShowAH = 768.0f / 1024;
        ClustomRect r;
        // 800 / 0.8 is 1000, but 0.8 as a float is slightly too large, so a truncated quotient
        // could be 999. At the far end 1023 / 0.8 = 1278.75 has to become 1279 and 767 / 0.75 =
        // 1022.67 has to become 1023, the last column and row of the frame. That gives 280 x 224
        // pixels.
        r.rect = QRect(QPoint(800, 600), QPoint(1023, 767));
        r.setImageRect();
        QCOMPARE(QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1), QRect(1000, 800, 280, 224));
    }

    // With move set the shape is shifted back and keeps its size; without it just the edges that
    // lie outside are cut. Valid coordinates run from 0 to 399 and from 0 to 149.
    void checkInRange_data()
    {
        QTest::addColumn<QRect>("shape");
        QTest::addColumn<bool>("move");
        QTest::addColumn<QRect>("expected");
        // setCoords() stores the corners as given, also when they are unordered, which some rows
        // rely on.
        auto c = [](int x1, int y1, int x2, int y2) { QRect r; r.setCoords(x1, y1, x2, y2); return r; };
        // The picture is 400 x 150 view pixels.
        QTest::newRow("inside stays") << c(10, 10, 50, 50) << true << c(10, 10, 50, 50);
        // The right edge is 21 past 399, so both x values drop by 21: 380 to 359 and 420 to 399.
        QTest::newRow("moved off right") << c(380, 10, 420, 50) << true << c(359, 10, 399, 50);
        QTest::newRow("moved off top-left") << c(-5, -10, 35, 30) << true << c(0, 0, 40, 40);
        QTest::newRow("moved off bottom") << c(10, 140, 50, 160) << true << c(10, 129, 50, 149);
        // The same shift of 21 as for ordered corners. They are not swapped, so the corner being
        // dragged stays the same one.
        QTest::newRow("moved, unordered corners") << c(420, 50, 380, 10) << true << c(399, 50, 359, 10);
        // No shift can make it fit, so the width is cut to the picture after all, while the y
        // values stay.
        QTest::newRow("moved, wider than picture") << c(-10, 0, 500, 20) << true << c(0, 0, 399, 20);
        // The same rectangle as in "moved off right", but here the left edge stays at 380 and the
        // width shrinks.
        QTest::newRow("resized off right") << c(380, 10, 420, 50) << false << c(380, 10, 399, 50);
        QTest::newRow("resized, unordered corners") << c(420, 60, 380, -5) << false << c(399, 60, 380, 0);
    }
    void checkInRange()
    {
        QFETCH(QRect, shape);
        QFETCH(bool, move);
        QFETCH(QRect, expected);
        CheckInRange(&shape, move);
        QCOMPARE(shape, expected);
    }

    // isX chooses the limit: the picture's width when it is 1, its height when it is 0.
    void checkInRangeValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("isX");
        QTest::addColumn<int>("expected");
        QTest::newRow("x below") << -1 << 1 << 0;
        QTest::newRow("x last") << 399 << 1 << 399;
        QTest::newRow("x past") << 400 << 1 << 399;
        QTest::newRow("y past") << 150 << 0 << 149;
        // 200 would be a valid x, so this row fails if y is held against the width.
        QTest::newRow("y past the height, inside the width") << 200 << 0 << 149;
        QTest::newRow("x inside") << 200 << 1 << 200;
    }
    void checkInRangeValue()
    {
        QFETCH(int, value);
        QFETCH(int, isX);
        QFETCH(int, expected);
        CheckInRange(&value, isX);
        QCOMPARE(value, expected);
        // The cast selects the overload for a single value. There is no result to compare: the
        // check is that a null pointer is not dereferenced.
        CheckInRange(static_cast<int*>(nullptr), isX); // ignored
    }

    // Handles are numbered row by row from the top-left, and the middle row has just two. A corner
    // handle moves two edges, a side handle one, so handle 1 ignores the 5 pixels across and
    // handle 3 the 7 down.
    void rectHandles_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QRect>("expected");
        auto c = [](int x1, int y1, int x2, int y2) { QRect r; r.setCoords(x1, y1, x2, y2); return r; };
        // (100, 50)-(200, 120) dragged by (5, 7)
        QTest::newRow("0 top-left") << 0 << c(105, 57, 200, 120);
        QTest::newRow("1 top") << 1 << c(100, 57, 200, 120);
        QTest::newRow("2 top-right") << 2 << c(100, 57, 205, 120);
        QTest::newRow("3 left") << 3 << c(105, 50, 200, 120);
        QTest::newRow("4 right") << 4 << c(100, 50, 205, 120);
        QTest::newRow("5 bottom-left") << 5 << c(105, 50, 200, 127);
        QTest::newRow("6 bottom") << 6 << c(100, 50, 200, 127);
        QTest::newRow("7 bottom-right") << 7 << c(100, 50, 205, 127);
    }
    void rectHandles()
    {
        QFETCH(int, handle);
        QFETCH(QRect, expected);
        ClustomRect r;
        r.rect.setCoords(100, 50, 200, 120);
        const QPoint at = ShapeHandles::boxHandle(r.box(), handle);
        int h = -1;
        // Pressed slightly beside the handle, as a finger would: the hit test has a tolerance and
        // must still name the right handle.
        QVERIFY(r.PtInCtrl(at + QPoint(2, -2), &h));
        QCOMPARE(h, handle);
        // Resize() applies the difference between the two points, not the new position itself, so
        // an off-centre press does not make the edge jump.
        r.Resize(h, at, at + QPoint(5, 7));
        QCOMPARE(r.rect, expected);
    }

    void resizeKeepsShapesInside()
    {
        // A rectangle's edge stops short of the opposite one.
        ClustomRect r;
        r.rect.setCoords(100, 50, 200, 120);
        // The drag would put the corner at (400, 300), beyond the opposite one at (200, 120). It
        // stops kMinSpan before it, so the rectangle cannot turn inside out.
        r.Resize(0, QPoint(100, 50), QPoint(400, 300));
        QCOMPARE(r.rect.left(), 200 - ShapeHandles::kMinSpan);
        QCOMPARE(r.rect.top(), 120 - ShapeHandles::kMinSpan);
        QVERIFY(r.rect.isValid());
        // Dragged past the picture edge, the editor's clamp brings it back.
        r.rect.setCoords(100, 50, 200, 120);
        // Resize() does not have to respect the picture's border for a rectangle. That is left to
        // CheckInRange() with move false, which keeps the fixed corner where it is.
        r.Resize(7, QPoint(200, 120), QPoint(700, 500));
        CheckInRange(&r.rect, false);
        QCOMPARE(r.rect, QRect(QPoint(100, 50), QPoint(399, 149)));

        // Circle dragged by its right handle: the diameter grows, the left side stays.
        Circle c;
        c.cx = 100;
        c.cy = 70;
        c.outerR = 30;
        c.innerR = 10;
        // Resize() needs a box that matches the centre and radius, so it is refreshed after they
        // are set by hand.
        c.UpdateRect();
        // The box runs from x = 70 to 130, and 20 more on the right makes the diameter 80: radius
        // 40, centre x 110. Fitting a circle into the stretched box would have left the radius at
        // 30, limited by the height.
        c.Resize(4, QPoint(130, 70), QPoint(150, 70));
        QCOMPARE(c.outerR, 40);
        QCOMPARE(c.cx - c.outerR, 70);
        QCOMPARE(c.cy, 70);
        QCOMPARE(c.innerR, 10);
        // Its top handle pulled far up: clamped into the picture, then the circle
        // is the largest one inside the clamped box.
        c.Resize(1, QPoint(110, 30), QPoint(110, -200));
        // The order matters: the box is clamped first, then UpdateAll() derives centre and radius
        // from it. The other way round the circle would still reach outside the picture.
        CheckInRange(&c.box, false);
        c.UpdateAll();
        QVERIFY(c.cy - c.outerR >= 0 && c.cy + c.outerR <= 149);
        QVERIFY(c.cx - c.outerR >= 0 && c.cx + c.outerR <= 399);
        QVERIFY(c.innerR < c.outerR);

        // Moved past the bottom-right corner: shifted back whole, radius kept.
        c.cx = 100;
        c.cy = 70;
        c.outerR = 30;
        c.UpdateRect();
        // The box becomes (470, 440) to (530, 500) and is shifted back to (339, 89) to (399, 149).
        // Its size is unchanged, so UpdateAll() finds the old radius of 30 and the centre (369,
        // 119).
        c.box.translate(400, 400);
        CheckInRange(&c.box, true);
        c.UpdateAll();
        QCOMPARE(c.outerR, 30);
        QCOMPARE(QPoint(c.cx, c.cy), QPoint(399 - 30, 149 - 30));

        // A polygon point dragged out of the picture stops at its edge.
        const QPoint pts[] = {{10, 10}, {100, 10}, {50, 80}};
        auto p = std::make_unique<RePolygon>(3, pts);
        int h = -1;
        // For a polygon the handle number is the index of the point: the press is 3 and 2 pixels
        // away from points[1].
        QVERIFY(p->PtInCtrl(QPoint(103, 8), &h));
        QCOMPARE(h, 1);
        // Unlike the rectangle, a polygon point is clamped inside Resize() itself, with the scales
        // passed in giving the size of the view: (600, -40) ends at (399, 0).
        p->Resize(h, QPoint(100, 10), QPoint(600, -40), gShowAW, gShowAH);
        QCOMPARE(p->points[1], QPoint(399, 0));
        p->Resize(7, QPoint(0, 0), QPoint(5, 5), gShowAW, gShowAH); // no such point
        QCOMPARE(p->points[2], QPoint(50, 80));
    }

    void rubberCircle()
    {
        // The box drawn by the finger (any direction) gives the largest circle inside it.
        Circle c;
        // Top-left is set below and to the right of bottom-right, so the box has a negative width
        // and height, and the circle must be found from the corners in either order.
        c.box.setTopLeft(QPoint(200, 100));
        c.box.setBottomRight(QPoint(100, 40));
        c.innerR = 500;
        // The box spans 100 by 60, so the radius is half the shorter side, 30, around the middle
        // (150, 70). The inner radius of 500 is cut to 29, one less than the outer, so the ring
        // does not vanish.
        c.UpdateAll();
        QCOMPARE(QPoint(c.cx, c.cy), QPoint(150, 70));
        QCOMPARE(c.outerR, 30);
        QCOMPARE(c.innerR, 29);
        QCOMPARE(c.box.topLeft(), QPoint(200, 100)); // the drag corners stay as set
    }

    void contains_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inside");
        QTest::newRow("rect corner") << int(KRect) << QPoint(100, 50) << true;
        QTest::newRow("rect past corner") << int(KRect) << QPoint(99, 50) << false;
        // A point in the hole counts as inside, although the mask is 0 there: Contains() tells
        // whether the shape is touched, not which pixels are inspected.
        QTest::newRow("ring hole") << int(KCircle) << QPoint(100, 70) << true;
        QTest::newRow("ring edge") << int(KCircle) << QPoint(130, 70) << true;
        // 28 pixels off in both directions: 28² + 28² = 1568 is more than 30² = 900, so the point
        // is in the box but not in the circle.
        QTest::newRow("ring box corner") << int(KCircle) << QPoint(128, 98) << false;
        QTest::newRow("polygon vertex") << int(KPolygon) << QPoint(200, 50) << true;
        QTest::newRow("polygon edge") << int(KPolygon) << QPoint(150, 50) << true;
        // The notch has its tip at (150, 80), and this point lies below it, within the bounds but
        // outside the outline.
        QTest::newRow("polygon notch") << int(KPolygon) << QPoint(150, 110) << false;
        QTest::newRow("polygon arm") << int(KPolygon) << QPoint(110, 110) << true;
    }
    void contains()
    {
        QFETCH(int, kind);
        QFETCH(QPoint, point);
        QFETCH(bool, inside);
        // Contains() works on the view geometry, so no setImageRect() is needed before it.
        if (kind == KRect) {
            ClustomRect r;
            r.rect.setCoords(200, 120, 100, 50); // corners in any order
            QCOMPARE(r.Contains(point), inside);
        } else if (kind == KCircle) {
            Circle c;
            c.cx = 100;
            c.cy = 70;
            c.outerR = 30;
            c.innerR = 20;
            QCOMPARE(c.Contains(point), inside);
        } else {
            // A "U": notch from the top of the bottom edge.
            const QPoint pts[] = {{100, 50}, {200, 50}, {200, 150}, {150, 80}, {100, 150}};
            auto p = std::make_unique<RePolygon>(5, pts);
            QCOMPARE(p->Contains(point), inside);
        }
    }

    void drawsInViewPixels()
    {
        QImage img(400, 150, QImage::Format_RGB32);
        img.fill(Qt::black);
        ClustomRect r;
        r.rect.setCoords(100, 50, 200, 120);
        // Being selected must not fill the rectangle: the corners are still green and the middle
        // at (150, 85) still black.
        r.SetSelected(true);
        const QPoint pts[] = {{300, 20}, {390, 20}, {390, 100}};
        auto p = std::make_unique<RePolygon>(3, pts);
        {
            // The inner block ends the painter before the pixels are read, so its drawing is
            // complete by then.
            QPainter painter(&img);
            painter.setPen(Qt::green);
            r.Draw(painter);
            p->Draw(painter);
        }
        const QRgb g = qRgb(0, 255, 0);
        QCOMPARE(img.pixel(100, 50), g);
        QCOMPARE(img.pixel(200, 120), g);
        QCOMPARE(img.pixel(150, 85), qRgb(0, 0, 0)); // outline only
        QCOMPARE(img.pixel(390, 60), g);
        // Inside the triangle, close to its top-right corner: still black, so the polygon is drawn
        // as an outline too.
        QCOMPARE(img.pixel(380, 30), qRgb(0, 0, 0));
    }

    void pixelConversions_data()
    {
        QTest::addColumn<QList<uint>>("pixels"); // 32-bit, 0xAARRGGBB
        QTest::addColumn<QByteArray>("gray");
        QTest::addColumn<QByteArray>("hue");
        // The explicit length is needed because the tables contain zero bytes, at which a plain
        // string literal would end.
        QTest::newRow("primaries") << QList<uint>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}
                                   << QByteArray("\x4C\x96\x1D", 3) << QByteArray("\x00\x55\xAB", 3);
        // Pixels with equal channels have no hue, and the conversion reports 0 for them, the same
        // value as for pure red.
        QTest::newRow("grays") << QList<uint>{0xFF000000, 0xFF808080, 0xFFFFFFFF}
                               << QByteArray("\x00\x80\xFF", 3) << QByteArray("\x00\x00\x00", 3);
        // The three alpha values differ, and neither gray nor hue may depend on them.
        QTest::newRow("alpha ignored") << QList<uint>{0x00FFFF00, 0x7F00FFFF, 0xFFFF00FF}
                                       << QByteArray("\xE2\xB3\x69", 3) << QByteArray("\x2B\x80\xD5", 3);
    }
    void pixelConversions()
    {
        QFETCH(QList<uint>, pixels);
        QFETCH(QByteArray, gray);
        QFETCH(QByteArray, hue);
        const int w = pixels.size();
        QByteArray out(w, '\x01');
        QVERIFY(RGBA2Gray(reinterpret_cast<uchar*>(out.data()), pixels.constData(), w, 1));
        // One level of difference is allowed for rounding. The casts to uchar matter where char is
        // signed: values from 128 up would otherwise turn negative.
        for (int i = 0; i < w; ++i)
            QVERIFY2(qAbs(uchar(out[i]) - uchar(gray[i])) <= 1, qPrintable(QString("gray %1: %2").arg(i).arg(uchar(out[i]))));
        QVERIFY(RGBA2Hue(reinterpret_cast<uchar*>(out.data()), pixels.constData(), w, 1));
        for (int i = 0; i < w; ++i)
            QVERIFY2(qAbs(uchar(out[i]) - uchar(hue[i])) <= 1, qPrintable(QString("hue %1: %2").arg(i).arg(uchar(out[i]))));
        // Camera RGB bytes give the same 32-bit pixels, opaque.
        QByteArray rgb;
        // Three bytes per pixel in the order red, green, blue, without padding.
        for (uint p : pixels)
            rgb.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
        QList<uint> back(w, 0);
        QVERIFY(RGB2RGBA(back.data(), reinterpret_cast<const uchar*>(rgb.constData()), w, 1));
        // The input has no alpha, so the result is set opaque: 0x7F00FFFF comes back as
        // 0xFF00FFFF.
        for (int i = 0; i < w; ++i)
            QCOMPARE(back[i], pixels[i] | 0xFF000000u);
    }

    void grayRoundTripShowsAsImage()
    {
        // 16 x 16 gray ramp: to 32-bit (as the display image reads it) and back.
        QByteArray g(256, 0);
        for (int i = 0; i < 256; ++i)
            g[i] = char(i);
        // A row of 16 pixels takes 64 bytes, so QImage adds no padding and its bits can be passed
        // as one continuous block.
        QImage img(16, 16, QImage::Format_RGB32);
        QVERIFY(Gray2RGBA(reinterpret_cast<const uchar*>(g.constData()), img.bits(), 16, 16));
        // Column 5 of row 3 is entry 3 * 16 + 5 = 53 of the ramp, so this also checks the row
        // order.
        QCOMPARE(img.pixel(5, 3), qRgb(53, 53, 53));
        QCOMPARE(img.pixel(15, 15), qRgb(255, 255, 255));
        // Read from the raw memory, because pixel() reports this format as opaque whatever the
        // fourth byte holds.
        QCOMPARE(qAlpha(reinterpret_cast<const QRgb*>(img.constBits())[7]), 255);
        QByteArray back(256, 0);
        QVERIFY(RGBA2Gray(reinterpret_cast<uchar*>(back.data()), img.constBits(), 16, 16));
        // Compared without tolerance: a gray level has to survive the way to 32-bit and back
        // unchanged.
        QCOMPARE(back, g);
    }

    // The conversions answer bad arguments by returning false, and they must do so before writing
    // to the output.
    void conversionsRefuseBadArguments_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("nullIn");
        QTest::newRow("null input") << 2 << 2 << true;
        QTest::newRow("zero width") << 0 << 2 << false;
        QTest::newRow("negative height") << 2 << -1 << false;
        // The product is 2 to the power of 32, which wraps to 0 in 32-bit arithmetic, so the size
        // has to be checked in a wider type or before multiplying.
        QTest::newRow("overflowing size") << 65536 << 65536 << false;
    }
    void conversionsRefuseBadArguments()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, nullIn);
        uchar gray[16];
        uint rgba[16];
        // A known pattern in both buffers shows later whether a refused call wrote anything.
        // Filled bytewise with 7, each 32-bit entry reads 0x07070707.
        memset(gray, 7, sizeof gray);
        memset(rgba, 7, sizeof rgba);
        // Just the source becomes null; the destination stays valid, so the refusal comes from the
        // input pointer.
        const uchar* gin = nullIn ? nullptr : gray;
        const uint* rin = nullIn ? nullptr : rgba;
        QVERIFY(!Gray2RGBA(gin, rgba, w, h));
        QVERIFY(!RGBA2Gray(gray, rin, w, h));
        QVERIFY(!RGBA2Hue(gray, rin, w, h));
        QVERIFY(!RGB2RGBA(rgba, gin, w, h));
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(gray[i], uchar(7));
            QCOMPARE(rgba[i], 0x07070707u);
        }
    }
};

QTEST_MAIN(TestShapes)
#include "tst_shapes.moc"
