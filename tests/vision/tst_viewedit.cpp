// Drawing, selecting, moving and resizing ROIs by touch on a real camera view.

#include "viewrig.h"

#include "vision/roieditrules.h"

#include <QtTest>

// The tests send presses, moves and releases to the view and then check the edited ROI set, the
// masks and the chosen tool. In these tests editState is 0 when idle, 1 while a shape is being
// drawn, 2 while an ROI is moved and 3 while a handle is dragged. Each test starts with a new
// ViewRig.
class TestViewEdit : public QObject
{
    Q_OBJECT
private slots:
    void rubberBand_data();
    void rubberBand();
    void fiftyFirstRoiRefused();
    void polygonClosing_data();
    void polygonClosing();
    void nextPolygonStartsNearTheLast();
    void polygonPointLimit();
    void freeHand_data();
    void freeHand();
    void dragThreshold_data();
    void dragThreshold();
    void polygonMoveKeepsMargin();
    void stackedRoiSwitch();
    void pressOnHiddenSidePanel();
    void tiledLayoutPressPicksCamera();
    void newRoiDefaults_data();
    void newRoiDefaults();
    void resizeKeepsShapesValid();
};

void TestViewEdit::rubberBand_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("dragged");
    QTest::addColumn<bool>("stored");
    // A rectangle needs 10 pixels to the right and 10 down: 9 on either axis drops it, however
    // long the other side is. A drag to the left or upwards is dropped too and not turned round.
    QTest::newRow("rect 9 px right") << int(DrawTool::Rect) << QPoint(109, 200) << true << false;
    QTest::newRow("rect 10 px right, 11 down") << int(DrawTool::Rect) << QPoint(110, 111) << true << true;
    QTest::newRow("rect 9 px down") << int(DrawTool::Rect) << QPoint(200, 109) << true << false;
    QTest::newRow("rect leftwards") << int(DrawTool::Rect) << QPoint(50, 200) << true << false;
    QTest::newRow("rect upwards") << int(DrawTool::Rect) << QPoint(200, 50) << true << false;
    QTest::newRow("rect tap") << int(DrawTool::Rect) << QPoint(100, 100) << false << false;
    QTest::newRow("circle 9 px") << int(DrawTool::Circle) << QPoint(109, 200) << true << false;
    QTest::newRow("circle 10 px") << int(DrawTool::Circle) << QPoint(160, 160) << true << true;
    QTest::newRow("circle tap") << int(DrawTool::Circle) << QPoint(100, 100) << false << false;
}

void TestViewEdit::rubberBand()
{
    QFETCH(int, tool);
    QFETCH(QPoint, to);
    QFETCH(bool, dragged);
    QFETCH(bool, stored);
    ViewRig r;
    r.host.tool = tool;
    const QPoint from(100, 100);
    if (dragged) {
        r.drag(from, to);
    } else {
        // A tap is a press and a release on the same spot with no move between them, which differs
        // from a short drag.
        r.press(from);
        r.release(from);
    }
    QCOMPARE(r.count(), stored ? 1 : 0);
    QCOMPARE(r.host.tool, int(DrawTool::None)); // the tool is dropped in every case
    QCOMPARE(r.v->editState, 0);
    if (!stored)
        return;
    CammerSingleton& s = r.edit();
    QCOMPARE(r.v->selectedRoi, 0);
    const cv::Mat& m = r.v->roiMaskEdit[0][0];
    QVERIFY(!m.empty());
    if (tool == DrawTool::Rect) {
        QCOMPARE(s.roiKind[0][0], int(RoiKind::Rect));
        QCOMPARE(s.roiRect[0][0].rect, QRect(QPoint(100, 100), to));
        // Both corners belong to the shape, so a drag from 100 to 110 gives 11 columns and one
        // from 100 to 111 gives 12 rows. The mask of a rectangle has no unset pixel.
        QCOMPARE(m.cols, to.x() - 100 + 1);
        QCOMPARE(m.rows, to.y() - 100 + 1);
        QCOMPARE(cv::countNonZero(m), m.cols * m.rows);
    } else {
        QCOMPARE(s.roiKind[0][0], int(RoiKind::Circle));
        // The drag from (100, 100) to (160, 160) spans 60 pixels, which gives radius 30 and centre
        // (130, 130).
        QCOMPARE(s.roiCircle[0][0].outerR, 30);
        QCOMPARE(QPoint(s.roiCircle[0][0].cx, s.roiCircle[0][0].cy), QPoint(130, 130));
        // The mask starts at the corner of the circle's box, (100, 100), so its pixel (30, 30) is
        // the centre, and (0, 0) is a corner that the circle does not reach.
        QCOMPARE(int(m.at<uchar>(30, 30)), 255);
        QCOMPARE(int(m.at<uchar>(0, 0)), 0);
    }
    // The selection is held twice, as selectedRoi in the view and as a flag in the ROI's slot, and
    // both must agree.
    QVERIFY(RoiSlot(s, 0, 0).isSelected());
    QVERIFY(r.v->paramSlider2->isVisibleTo(r.v)); // the panel is laid out for the new ROI
}

void TestViewEdit::fiftyFirstRoiRefused()
{
    ViewRig r;
    for (int j = 0; j < 50; ++j)
        r.addRect(0, QRect(QPoint(10 + j, 10), QPoint(40 + j, 40)));
    // A copy of the whole set lets the comparison below catch a change in any field it covers, not
    // only in the count.
    const auto before = std::make_unique<CammerSingleton>(r.edit());
    r.host.tool = DrawTool::Rect;
    r.drag(QPoint(300, 300), QPoint(400, 400));
    QCOMPARE(r.count(), 50);
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(36)});
    QCOMPARE(r.host.tool, int(DrawTool::Rect)); // the tool stays chosen
    QCOMPARE(r.v->editState, 1);                // and the rubber band stays drawn
    QVERIFY(r.edit() == *before);
    // A polygon is refused the same way and stays open.
    r.host.tool = DrawTool::Polygon;
    for (QPoint p : {QPoint(500, 500), QPoint(600, 500), QPoint(600, 600)}) {
        r.press(p);
        r.release(p);
    }
    // No closing tap was made, so the save is called directly. The three points must survive the
    // refusal, and the second message is the one for this polygon.
    r.v->SavePolygon();
    QCOMPARE(r.count(), 50);
    QCOMPARE(r.v->polyCount, 3);
    QCOMPARE(BoxHook::messages().size(), 2);
}

void TestViewEdit::polygonClosing_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QPoint>("closing");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("pointsAfter");
    QTest::newRow("1 point, press near it") << 1 << QPoint(205, 195) << false << 1;
    // 9 pixels on both axes still count as near, though the straight distance is about 12.7, so
    // each axis is tested on its own. With fewer than three points such a press neither closes the
    // polygon nor adds a point.
    QTest::newRow("2 points, press near the first") << 2 << QPoint(209, 209) << false << 2;
    QTest::newRow("3 points, press near the first") << 3 << QPoint(191, 209) << true << 0;
    // At 10 pixels the press is an ordinary tap and becomes the fourth point.
    QTest::newRow("3 points, press 10 px away") << 3 << QPoint(210, 200) << false << 4;
}

void TestViewEdit::polygonClosing()
{
    QFETCH(int, points);
    QFETCH(QPoint, closing);
    QFETCH(bool, stored);
    QFETCH(int, pointsAfter);
    ViewRig r;
    r.host.tool = DrawTool::Polygon;
    const QPoint taps[3] = {QPoint(200, 200), QPoint(400, 220), QPoint(300, 400)};
    for (int k = 0; k < points; ++k) {
        r.press(taps[k]);
        r.release(taps[k]);
    }
    QCOMPARE(r.v->polyCount, points);
    r.press(closing);
    r.release(closing);
    QCOMPARE(r.count(), stored ? 1 : 0);
    QCOMPARE(r.v->polyCount, pointsAfter);
    if (stored) {
        const RePolygon& poly = r.edit().roiPolygon[0][0];
        QCOMPARE(r.edit().roiKind[0][0], int(RoiKind::Polygon));
        // The closing tap only ends the polygon: the three earlier taps are stored exactly, and
        // the fourth is left out.
        QCOMPARE(int(poly.count), 3);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(poly.points[k], taps[k]);
        QCOMPARE(r.host.tool, int(DrawTool::None));
        QVERIFY(!r.v->roiMaskEdit[0][0].empty());
        // A mask pixel inside the triangle, one outside.
        const cv::Mat& m = r.v->roiMaskEdit[0][0];
        // The mask starts at the corner of the triangle's bounding box, (200, 200), and at() takes
        // the row first. The second check reads row 190, column 10, which is (210, 390) in the
        // view and lies left of the triangle.
        QCOMPARE(int(m.at<uchar>(100, 100)), 255); // (300, 300) in view pixels
        QCOMPARE(int(m.at<uchar>(190, 10)), 0);
    } else {
        QCOMPARE(r.host.tool, int(DrawTool::Polygon));
        QCOMPARE(r.v->editState, 1);
    }
}

void TestViewEdit::nextPolygonStartsNearTheLast()
{
    ViewRig r;
    r.host.tool = DrawTool::Polygon;
    for (QPoint p : {QPoint(200, 200), QPoint(400, 220), QPoint(300, 400), QPoint(202, 202)}) {
        r.press(p);
        r.release(p);
    }
    QCOMPARE(r.count(), 1);
    r.host.tool = DrawTool::Polygon;
    // (203, 203) lies within closing distance of the finished polygon's first point, (200, 200).
    // It must still be taken as the first point of a new polygon, so points of the last one may
    // not take part in the check.
    r.press(QPoint(203, 203));
    r.release(QPoint(203, 203));
    QCOMPARE(r.v->polyCount, 1);
    QCOMPARE(r.count(), 1);
}

void TestViewEdit::polygonPointLimit()
{
    ViewRig r;
    r.host.tool = DrawTool::Polygon;
    // The points are written straight into the array, 700 to a row and rows 40 pixels apart, which
    // saves thousands of taps.
    for (int k = 0; k < RoiEditRules::kPointRoom; ++k)
        r.v->polyPoints[size_t(k)] = QPoint(100 + k % 700, 100 + (k / 700) * 40);
    r.v->polyCount = RoiEditRules::kPointRoom;
    // This tap is far from the first point, (100, 100), so it cannot be taken as a closing tap.
    r.press(QPoint(900, 700)); // the 8097th tap: the last point goes, the warning shows
    r.release(QPoint(900, 700));
    QCOMPARE(r.v->polyCount, RoiEditRules::kMaxPoints);
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(35)});
    r.v->SavePolygon();
    // The warning does not spoil the polygon: with exactly kMaxPoints points it can still be
    // saved.
    QCOMPARE(r.count(), 1);
    QCOMPARE(int(r.edit().roiPolygon[0][0].count), RoiEditRules::kMaxPoints);
}

void TestViewEdit::freeHand_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("stored");
    // The limit for a free-hand line lies between these two rows: 5 points are dropped without a
    // stored ROI, 6 are kept.
    QTest::newRow("5 points dropped") << 5 << false;
    QTest::newRow("6 points kept") << 6 << true;
    QTest::newRow("200 points kept") << 200 << true;
}

void TestViewEdit::freeHand()
{
    QFETCH(int, points);
    QFETCH(bool, stored);
    ViewRig r;
    r.host.tool = DrawTool::Polygon;
    // With this flag the polygon tool collects points from the moves, and the release ends the
    // shape without a closing tap.
    r.host.free = true;
    r.press(QPoint(300, 300));
    QVector<QPoint> line;
    for (int k = 0; k < points; ++k) {
        // 6.283 is just under a full turn, so the points go once round a circle of radius 100
        // about (400, 300). With 200 points the last ones come within a few pixels of the first,
        // and that must not close the line early.
        const double a = 6.283 * k / points;
        line << QPoint(400 + int(100 * std::cos(a)), 300 + int(100 * std::sin(a)));
        r.move(line.back());
    }
    r.release(line.back());
    QCOMPARE(r.count(), stored ? 1 : 0);
    QCOMPARE(r.v->polyCount, 0);
    QCOMPARE(r.host.tool, int(DrawTool::None));
    QCOMPARE(r.v->editState, 0);
    if (stored) {
        // The count equals the number of moves, so neither the press at (300, 300) nor the release
        // on the last point adds one.
        QCOMPARE(int(r.edit().roiPolygon[0][0].count), points);
        QCOMPARE(r.edit().roiPolygon[0][0].points[points - 1], line.back());
    }
}

void TestViewEdit::dragThreshold_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("moves");
    QTest::newRow("rect, 2 px") << 1 << int(RoiKind::Rect) << 2 << false;
    QTest::newRow("rect, 3 px") << 1 << int(RoiKind::Rect) << 3 << true;
    QTest::newRow("polygon, 2 px") << 1 << int(RoiKind::Polygon) << 2 << false;
    QTest::newRow("polygon, 3 px") << 1 << int(RoiKind::Polygon) << 3 << true;
    QTest::newRow("circle, 3 px") << 1 << int(RoiKind::Circle) << 3 << true;
    // At scale 2 a shape starts to move at 6 view pixels, twice the 3 needed at scale 1.
    QTest::newRow("scale 2, rect, 5 view px") << 2 << int(RoiKind::Rect) << 5 << false;
    QTest::newRow("scale 2, rect, 6 view px") << 2 << int(RoiKind::Rect) << 6 << true;
    QTest::newRow("scale 2, polygon, 5 view px") << 2 << int(RoiKind::Polygon) << 5 << false;
    QTest::newRow("scale 2, polygon, 6 view px") << 2 << int(RoiKind::Polygon) << 6 << true;
}

void TestViewEdit::dragThreshold()
{
    QFETCH(int, scale);
    QFETCH(int, kind);
    QFETCH(int, step);
    QFETCH(bool, moves);
    ViewRig r(1024, 768, scale);
    if (kind == RoiKind::Rect)
        r.addRect(0, QRect(QPoint(300, 300), QPoint(400, 400)));
    else if (kind == RoiKind::Circle)
        r.addCircle(0, QPoint(350, 350), 50);
    else
        r.addPolygon(0, {QPoint(300, 300), QPoint(400, 300), QPoint(350, 400)});
    const auto before = std::make_unique<CammerSingleton>(r.edit());
    // This point lies inside all three shapes; the triangle spans columns 315 to 385 at row 330.
    // It is also well away from corners and edges, so the press starts a move and not a resize.
    const QPoint start(350, 330);
    r.press(start); // selects the ROI and starts moving it
    QCOMPARE(r.v->selectedRoi, 0);
    QCOMPARE(r.v->editState, 2);
    r.move(start + QPoint(step, 0));
    // The slot is read again after the next move, so it has to refer to the edited set. The start
    // position comes from the separate copy.
    const RoiSlot slot(r.edit(), 0, 0);
    QCOMPARE(slot.anchor(), RoiSlot(*before, 0, 0).anchor() + QPoint(moves ? step : 0, 0));
    // Small moves add up: a second small step moves the shape by both.
    if (!moves) {
        // A move below the threshold must not shift the reference point. If it did, a slow drag
        // made of small steps would never move the shape.
        r.move(start + QPoint(2 * step, 0));
        QCOMPARE(slot.anchor(), RoiSlot(*before, 0, 0).anchor() + QPoint(2 * step, 0));
    }
    r.release(start + QPoint(2 * step, 0));
    QCOMPARE(r.v->editState, 0);
    // The mask follows the shape at the release.
    const cv::Mat m = r.edit().BuildMask(0, 0);
    // The sizes are compared first, because the pixel comparison below needs matrices of equal
    // size. That comparison marks each differing pixel, so a count of 0 means the masks are
    // identical.
    QCOMPARE(r.v->roiMaskEdit[0][0].size(), m.size());
    QCOMPARE(cv::countNonZero(r.v->roiMaskEdit[0][0] != m), 0);
}

void TestViewEdit::polygonMoveKeepsMargin()
{
    ViewRig r;
    r.addPolygon(0, {QPoint(10, 300), QPoint(100, 300), QPoint(50, 400)});
    r.press(QPoint(50, 330));
    // The pointer moves by 43 - 50 = -7, which takes the first point from x 10 to 3.
    r.move(QPoint(43, 330)); // would put the first point at x 3: allowed
    QCOMPARE(r.edit().roiPolygon[0][0].points[0], QPoint(3, 300));
    // The whole distance is now -10, which would put the first point at x 0. The step is dropped
    // as a whole: the polygon is not pushed to the margin but keeps its last accepted place.
    r.move(QPoint(40, 330)); // x 0: refused, the polygon stays
    QCOMPARE(r.edit().roiPolygon[0][0].points[0], QPoint(3, 300));
    r.release(QPoint(40, 330));
}

void TestViewEdit::stackedRoiSwitch()
{
    ViewRig r;
    for (int k = 0; k < 3; ++k)
        r.addRect(0, QRect(QPoint(200 + 10 * k, 200), QPoint(400 + 10 * k, 400)));
    r.addRect(0, QRect(QPoint(600, 600), QPoint(700, 700))); // elsewhere
    const QPoint p(300, 300);
    r.press(p);
    r.release(p);
    QCOMPARE(r.v->selectedRoi, 0);
    QVector<int> seen;
    for (int k = 0; k < 4; ++k) {
        // The switch cycles through the ROIs under the last press and wraps round, so ROI 3, which
        // does not contain (300, 300), never turns up.
        r.v->SlotNextROI();
        seen << r.v->selectedRoi;
        int flagged = 0;
        for (int j = 0; j < 4; ++j)
            flagged += RoiSlot(r.edit(), 0, j).isSelected() ? 1 : 0;
        // Exactly one flag may be set, so each switch must also clear the flag of the ROI it
        // leaves.
        QCOMPARE(flagged, 1);
    }
    QCOMPARE(seen, (QVector<int>{1, 2, 0, 1}));
}

void TestViewEdit::pressOnHiddenSidePanel()
{
    ViewRig r;
    r.addRect(0, QRect(QPoint(200, 200), QPoint(400, 400)));
    r.host.show = ShowState::Live;
    r.host.panelShown = false;
    // While the panel is hidden, the first press only brings it back. The same press is repeated
    // below and then selects the ROI.
    r.press(QPoint(300, 300));
    r.release(QPoint(300, 300));
    QCOMPARE(r.host.sidePanelShows, 1);
    QCOMPARE(r.host.lastHideTimer, 120000);
    QCOMPARE(r.v->selectedRoi, -1); // this press did nothing else
    QVERIFY(!RoiSlot(r.edit(), 0, 0).isSelected());
    r.press(QPoint(300, 300));
    QCOMPARE(r.v->selectedRoi, 0);
    QCOMPARE(r.host.sidePanelShows, 1);
    // The hide timer starts again with the second press, although the panel is not shown a second
    // time.
    QCOMPARE(r.host.hideTimerStarts, 2);
}

void TestViewEdit::tiledLayoutPressPicksCamera()
{
    ViewRig r;
    r.addRect(0, QRect(QPoint(200, 200), QPoint(400, 400)));
    // Camera indices end at numCamera - 1, so this value stands for the tiled layout and not for a
    // single camera. The press picks camera 0 and rebuilds the layout once, and it does not reach
    // the ROI below the finger.
    r.host.shown = numCamera;
    r.press(QPoint(300, 300));
    QCOMPARE(r.host.shown, 0);
    QCOMPARE(r.host.layouts, 1);
    QCOMPARE(r.v->selectedRoi, -1);
}

void TestViewEdit::newRoiDefaults_data()
{
    QTest::addColumn<int>("enabled"); // bit per function
    QTest::addColumn<bool>("polygon");
    QTest::addColumn<int>("function");
    QTest::addColumn<QVector<int>>("params");
    QTest::newRow("defect, rect") << 1 << false << int(RoiFunc::Defect) << QVector<int>{3, 70, 100};
    QTest::newRow("defect, polygon") << 1 << true << int(RoiFunc::Defect) << QVector<int>{3, 25, 100};
    QTest::newRow("defect switched off") << 0 << false << int(RoiFunc::Defect) << QVector<int>{3, 70, 100};
    // Bit numbers follow the order of the switches array in the test: 1 is defect, 2 is spot and
    // 16 is black area. Spot wins here over both others, while defect is used only when none of
    // the others in these rows is on, or when nothing is.
    QTest::newRow("spot before black area") << (1 | 2 | 16) << false << int(RoiFunc::Spot) << QVector<int>{12800, 80, 500};
    QTest::newRow("white count, polygon") << (1 | 128) << true << int(RoiFunc::WhiteCount) << QVector<int>{5, 128, 1};
    QTest::newRow("similarity keeps p1, p3") << (1 | 64) << false << int(RoiFunc::Similarity) << QVector<int>{-7, 80, -9};
}

void TestViewEdit::newRoiDefaults()
{
    QFETCH(int, enabled);
    QFETCH(bool, polygon);
    QFETCH(int, function);
    QFETCH(QVector<int>, params);
    ViewRig r;
    int32_t* switches[8] = {&gpWPara->enableDefectAlgo, &gpWPara->enableSpotAlgo, &gpWPara->enableIgnoreArea,
                            &gpWPara->enableManualLocate, &gpWPara->enableBlackArea, &gpWPara->enableWhiteArea,
                            &gpWPara->enableSimilarity, &gpWPara->enableWhiteCount};
    // All eight switches are written for every row, because gpWPara is global and a switch left
    // alone would keep whatever it held before.
    for (int f = 0; f < 8; ++f)
        *switches[f] = (enabled >> f) & 1;
    CammerSingleton& s = r.edit();
    // No default uses -7 or -9, so finding them afterwards proves that the parameter was not
    // written. In the similarity row only the second parameter gets a default.
    s.roiParam1[0][0] = -7; // left in the slot: "kept" parameters keep it
    s.roiParam3[0][0] = -9;
    s.roiCavity[0] = 3;
    // The old measurement and the cavity number 3 above belong to an earlier use of the slot, and
    // a new ROI must reset both to 0.
    r.v->roiMeasure[0][0] = 55;
    auto draw = [&](QPoint o) {
        if (polygon) {
            r.host.tool = DrawTool::Polygon;
            for (QPoint p : {o, o + QPoint(100, 0), o + QPoint(50, 80), o})
                r.press(p), r.release(p);
        } else {
            r.host.tool = DrawTool::Rect;
            r.drag(o, o + QPoint(100, 80));
        }
    };
    draw(QPoint(100, 100));
    QCOMPARE(r.count(), 1);
    QCOMPARE(s.roiFunction[0][0], function);
    QCOMPARE(QVector<int>({s.roiParam1[0][0], s.roiParam2[0][0], s.roiParam3[0][0]}), params);
    QCOMPARE(s.roiCavity[0], 0);
    QCOMPARE(r.v->roiMeasure[0][0], 0);
    r.v->DeselectROI();
    // The second ROI copies the first one's function and parameters.
    s.roiParam1[0][0] = 4;
    // 4, 44 and 44 differ from the default at the same place in each row, so the second ROI can
    // only have them by copying.
    s.roiParam2[0][0] = 44;
    s.roiParam3[0][0] = 44;
    draw(QPoint(400, 400));
    QCOMPARE(r.count(), 2);
    QCOMPARE(s.roiFunction[0][1], function);
    QCOMPARE(QVector<int>({s.roiParam1[0][1], s.roiParam2[0][1], s.roiParam3[0][1]}), (QVector<int>{4, 44, 44}));
}

void TestViewEdit::resizeKeepsShapesValid()
{
    ViewRig r;
    r.addRect(0, QRect(QPoint(100, 100), QPoint(200, 200)));
    // The handles belong to the selected ROI, so without this the press on the corner would not
    // start a resize.
    r.select(0);
    // Drag the top-left handle past the bottom-right corner and out of the picture.
    r.press(QPoint(100, 100));
    QCOMPARE(r.v->editState, 3);
    // This goes beyond the opposite corner at (200, 200), where an unchecked resize would swap the
    // sides. The next move leaves the picture at the left and at the bottom.
    r.move(QPoint(500, 500));
    r.move(QPoint(-300, 2000));
    r.release(QPoint(-300, 2000));
    const QRect q = r.edit().roiRect[0][0].rect;
    // Both comparisons are strict, so the rectangle keeps at least two columns and two rows, and a
    // mask can still be built from it.
    QVERIFY(q.left() < q.right() && q.top() < q.bottom());
    QVERIFY(q.left() >= 0 && q.bottom() <= gShowH - 1);
    QVERIFY(!r.v->roiMaskEdit[0][0].empty());
}

QTEST_MAIN(TestViewEdit)
#include "tst_viewedit.moc"
