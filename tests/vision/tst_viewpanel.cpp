// The ROI parameter panel of the camera view: sliders by function, function
// cycling, output group, handles, nudges and moves.

#include "viewrig.h"

#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "vision/cammerrecongnize.h"
#include "vision/positioningtexts.h"

#include <opencv2/imgproc.hpp>

#include <QLabel>
#include <QtTest>

namespace {
// Switches off all eight functions and turns on just those listed. The place of a switch in the
// array is its function code, so the array order has to follow the codes, and a caller may pass
// only codes 0 to 7.
void enableOnly(std::initializer_list<int> functions)
{
    int32_t* switches[8] = {&gpWPara->enableDefectAlgo, &gpWPara->enableSpotAlgo, &gpWPara->enableIgnoreArea,
                            &gpWPara->enableManualLocate, &gpWPara->enableBlackArea, &gpWPara->enableWhiteArea,
                            &gpWPara->enableSimilarity, &gpWPara->enableWhiteCount};
    for (int32_t* s : switches)
        *s = 0;
    for (int f : functions)
        *switches[f] = 1;
}
} // namespace

class TestViewPanel : public QObject
{
    Q_OBJECT
private slots:
    void slidersByFunction();
    void spotGraySwitch();
    void functionCycling();
    void singleFunctionHidesTheButton();
    void outputGroup();
    void handleCaptions();
    void nudgesKeepShapesValid_data();
    void nudgesKeepShapesValid();
    void moveAllStopsAtAPolygon();
    void moveModeNeedsASelection();
    void cavityBoxes();
    void refusedPositioningRegionSaysWhy_data();
    void refusedPositioningRegionSaysWhy();
};

void TestViewPanel::slidersByFunction()
{
    // The rig comes first in each test because its constructor writes gpWPara itself. Settings
    // made before it could be overwritten.
    ViewRig r;
    gpWPara->showAllParams = 1;
    r.addRect(0, QRect(QPoint(100, 100), QPoint(300, 200)));
    CammerSingleton& s = r.edit();
    s.roiParam1[0][0] = 15;
    s.roiParam2[0][0] = 40;
    s.roiParam3[0][0] = 400;
    r.select(0);
    QCOMPARE(r.v->paramSlider1->value(), 10); // the filter size slider ends at 10
    QCOMPARE(r.v->paramSlider1->objectName(), LanStr(22));
    QCOMPARE(r.v->paramSlider2->objectName(), LanStr(23));
    QCOMPARE(r.v->paramSlider3->objectName(), LanStr(24));
    QCOMPARE(r.v->funcButton->text(), LanStr(25));
    // isVisibleTo asks whether a widget would show if the view did, so the check does not depend
    // on the view being on the screen.
    QVERIFY(r.v->paramSlider1->isVisibleTo(r.v) && r.v->paramSlider3->isVisibleTo(r.v));
    // The panel sits below the ROI, starting 5 px under its box.
    QCOMPARE(r.v->paramSlider2->y(), 206);
    // 77 differs from the stored 40, so the value found in the ROI afterwards can only have come
    // through the slider.
    r.v->paramSlider2->setValue(77);
    QCOMPARE(s.roiParam2[0][0], 77);
    // A function code outside 0..7 is shown as Defect and kept as stored.
    s.roiFunction[0][0] = 11;
    // The code was written straight into the ROI, so the panel has to be laid out again before it
    // can show it.
    r.v->ShowHideROIPara();
    QCOMPARE(r.v->funcButton->text(), LanStr(25));
    QCOMPARE(s.roiFunction[0][0], 11);
    // Without all parameters only the second slider shows.
    gpWPara->showAllParams = 0;
    r.v->ShowHideROIPara();
    QVERIFY(!r.v->paramSlider1->isVisibleTo(r.v) && !r.v->paramSlider3->isVisibleTo(r.v));
    QVERIFY(r.v->paramSlider2->isVisibleTo(r.v));
}

void TestViewPanel::spotGraySwitch()
{
    ViewRig r;
    gpWPara->showAllParams = 1;
    r.addRect(0, QRect(QPoint(100, 100), QPoint(300, 200)), RoiFunc::Spot);
    CammerSingleton& s = r.edit();
    // One parameter holds two gray limits: the low byte is the minimum and the next byte the
    // maximum. 12800 is 50 * 256 + 0, so the slider first shows 0 and after the switch 50.
    s.roiParam1[0][0] = 12800;
    r.select(0);
    QCOMPARE(r.v->paramSlider1->value(), 0);
    QCOMPARE(r.v->paramSlider1->objectName(), LanStr(10));
    QVERIFY(r.v->graySwitchButton->isVisibleTo(r.v));
    r.v->SlotChangeParaSow();
    QCOMPARE(r.v->paramSlider1->value(), 50);
    QCOMPARE(r.v->paramSlider1->objectName(), LanStr(11));
    r.v->paramSlider1->setValue(60);
    // Moving the slider to 60 replaces only the maximum: 60 << 8 is 15360, and the minimum in the
    // low byte is still 0.
    QCOMPARE(s.roiParam1[0][0], 60 << 8);
    r.v->ShowHideROIPara(); // a new layout starts at the minimum gray
    QCOMPARE(r.v->paramSlider1->objectName(), LanStr(10));
    QVERIFY(!r.v->editMaxGray);
}

void TestViewPanel::functionCycling()
{
    ViewRig r;
    // With just these two enabled, each step has one possible target, and the second step must
    // pass over the disabled functions and wrap round to Defect.
    enableOnly({RoiFunc::Defect, RoiFunc::Spot});
    r.addRect(0, QRect(QPoint(100, 100), QPoint(300, 200)));
    r.select(0);
    CammerSingleton& s = r.edit();
    r.v->SlotChangeFunc();
    QCOMPARE(s.roiFunction[0][0], int(RoiFunc::Spot));
    // addRect stores no parameters, so these three numbers must have been written by the function
    // change. A new function brings its own defaults and does not inherit the values of the one
    // before.
    QCOMPARE(QVector<int>({s.roiParam1[0][0], s.roiParam2[0][0], s.roiParam3[0][0]}), (QVector<int>{12800, 80, 500}));
    QCOMPARE(r.v->funcButton->text(), LanStr(15));
    r.v->SlotChangeFunc();
    QCOMPARE(s.roiFunction[0][0], int(RoiFunc::Defect));
    QCOMPARE(QVector<int>({s.roiParam1[0][0], s.roiParam2[0][0], s.roiParam3[0][0]}), (QVector<int>{3, 70, 100}));
    // From an unknown code the search starts at 0.
    s.roiFunction[0][0] = 9;
    // Expecting Defect shows that 9 is not taken for Defect here, although the panel displays it
    // so. A search going on from Defect would have ended at Spot.
    r.v->SlotChangeFunc();
    QCOMPARE(s.roiFunction[0][0], int(RoiFunc::Defect));
}

void TestViewPanel::singleFunctionHidesTheButton()
{
    ViewRig r;
    enableOnly({RoiFunc::Defect});
    r.addRect(0, QRect(QPoint(100, 100), QPoint(300, 200)));
    r.select(0);
    // With a single enabled function there is nothing to cycle to, so both the button and its
    // label go.
    QVERIFY(!r.v->funcButton->isVisibleTo(r.v));
    QVERIFY(!r.v->funcLabel->isVisibleTo(r.v));
    // The ROI stays selected while the switches change. The layout reads them afresh, so a second
    // enabled function is enough to bring the button back.
    enableOnly({RoiFunc::Defect, RoiFunc::BlackArea});
    r.v->ShowHideROIPara();
    QVERIFY(r.v->funcButton->isVisibleTo(r.v));
}

void TestViewPanel::outputGroup()
{
    ViewRig r;
    r.addRect(0, QRect(QPoint(100, 100), QPoint(300, 200)));
    // Detection 1 gets the same rectangle so that the later select(0), made with host.edit at 1,
    // finds a ROI there too.
    r.addRect(1, QRect(QPoint(100, 100), QPoint(300, 200)));
    r.select(0);
    QVERIFY(!r.v->groupCombo->isVisibleTo(r.v)); // only with the NG ejector pulse
    gpWPara->ngEjectorPulseNoAlarm = 1;
    r.v->ShowHideROIPara();
    QVERIFY(r.v->groupCombo->isVisibleTo(r.v));
    // The combo index is stored unchanged, counted from 0: N1 is 0 and index 2 is N3.
    r.v->groupCombo->setCurrentIndex(2);
    QCOMPARE(r.edit().roiCavity[0], 2);
    // A stored group outside N1..N4 shows as N1 and stays stored.
    r.edit().roiCavity[0] = 6;
    // Laying out the panel sets the combo to index 0, and that must not be written back as if the
    // operator had chosen it. The stored 6 has to survive.
    r.v->ShowHideROIPara();
    QCOMPARE(r.v->groupCombo->currentIndex(), 0);
    QCOMPARE(r.edit().roiCavity[0], 6);
    // Detection 1 has no output groups.
    r.host.edit = 1;
    r.select(0);
    QVERIFY(!r.v->groupCombo->isVisibleTo(r.v));
    // The slot is called directly although the combo is hidden. With detection 1 being edited it
    // must leave the stored group alone, so the 6 from above is still expected.
    r.v->SlotOutN(3);
    QCOMPARE(r.edit().roiCavity[0], 6);
}

void TestViewPanel::handleCaptions()
{
    ViewRig r;
    r.addCircle(0, QPoint(400, 400), 60, 20);
    r.addPolygon(0, {QPoint(100, 100), QPoint(200, 100), QPoint(250, 150), QPoint(200, 200), QPoint(100, 200)});
    r.select(0);
    // Selecting starts at handle 0, which for a circle is the inner radius, and the nudge buttons
    // then change a radius in steps of 10.
    QCOMPARE(r.v->handleButton->text(), LanStr(28));
    QCOMPARE(r.v->nudgeButtons[0]->text(), QStringLiteral("+10"));
    // Two steps lead from the inner radius over the outer one to handle 2, the centre. There the
    // same buttons move by single pixels, so their captions change as well.
    r.v->SlotChangeObject();
    r.v->SlotChangeObject();
    QCOMPARE(r.v->handleButton->text(), LanStr(27));
    QCOMPARE(r.v->nudgeButtons[0]->text(), QStringLiteral("Y -1"));
    r.v->SlotSize(3); // centre x + 1
    QCOMPARE(r.edit().roiCircle[0][0].cx, 401);
    r.select(1);
    QStringList seen;
    // Six readings for five points: the last one shows that the handle wraps from point 5 back to
    // point 1. Captions count from 1 while sizeHandle counts from 0.
    for (int k = 0; k < 6; ++k) {
        seen << r.v->handleButton->text();
        r.v->SlotChangeObject();
    }
    QCOMPARE(seen.first(), LanStr(31).arg(1));
    QCOMPARE(seen.at(4), LanStr(31).arg(5));
    QCOMPARE(seen.at(5), LanStr(31).arg(1));
}

// Nudges 0 to 3 mean up, left, down and right where a handle is a point. For a circle's radius
// handles, 0 adds 10 and 3 takes 10 away. Rectangle handle 0 is the top-left corner and 1 the
// bottom-right. Circle handles are inner radius, outer radius and centre.
void TestViewPanel::nudgesKeepShapesValid_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("nudge");
    QTest::newRow("rect, top-left right") << int(RoiKind::Rect) << 0 << 3;
    QTest::newRow("rect, top-left down") << int(RoiKind::Rect) << 0 << 2;
    QTest::newRow("rect, bottom-right left") << int(RoiKind::Rect) << 1 << 1;
    QTest::newRow("rect, bottom-right up") << int(RoiKind::Rect) << 1 << 0;
    QTest::newRow("rect, top-left out of the picture") << int(RoiKind::Rect) << 0 << 1;
    QTest::newRow("rect, bottom-right out of the picture") << int(RoiKind::Rect) << 1 << 2;
    QTest::newRow("circle, inner -10") << int(RoiKind::Circle) << 0 << 3;
    QTest::newRow("circle, inner +10") << int(RoiKind::Circle) << 0 << 0;
    QTest::newRow("circle, outer -10") << int(RoiKind::Circle) << 1 << 3;
    QTest::newRow("circle, outer +10") << int(RoiKind::Circle) << 1 << 0;
    QTest::newRow("circle, centre left") << int(RoiKind::Circle) << 2 << 1;
    QTest::newRow("polygon, point up") << int(RoiKind::Polygon) << 1 << 0;
}

void TestViewPanel::nudgesKeepShapesValid()
{
    QFETCH(int, kind);
    QFETCH(int, handle);
    QFETCH(int, nudge);
    ViewRig r;
    if (kind == RoiKind::Rect)
        r.addRect(0, QRect(QPoint(60, 60), QPoint(90, 90)));
    else if (kind == RoiKind::Circle)
        r.addCircle(0, QPoint(100, 100), 40, 10);
    else
        r.addPolygon(0, {QPoint(100, 100), QPoint(200, 40), QPoint(150, 200)});
    r.select(0);
    // select() has reset the handle to 0, so the one under test is set after it.
    r.v->sizeHandle = handle;
    // 1200 is more than the 1024 pixel width of the screen, so even steps of one pixel reach the
    // limit and go on pushing against it.
    for (int k = 0; k < 1200; ++k)
        r.v->SlotSize(nudge);
    const CammerSingleton& s = r.edit();
    const int w = gShowW, h = gShowH;
    if (kind == RoiKind::Rect) {
        const QRect q = s.roiRect[0][0].rect;
        // The comparison is strict and QRect corners are inclusive, so a rectangle keeps at least
        // two pixels each way. The corner nudged from 60 towards 90 has to stop before it meets
        // the other.
        QVERIFY2(q.left() < q.right() && q.top() < q.bottom(), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(q.left()).arg(q.top()).arg(q.right()).arg(q.bottom())));
        QVERIFY(q.left() >= 0 && q.top() >= 0 && q.right() <= w - 1 && q.bottom() <= h - 1);
    } else if (kind == RoiKind::Circle) {
        const Circle& c = s.roiCircle[0][0];
        // The outer radius never falls below 1. The inner one may shrink to 0, which leaves a full
        // disc, or grow until it equals the outer one. The whole outer circle has to stay in the
        // picture, not just its centre.
        QVERIFY(c.outerR >= 1);
        QVERIFY(c.innerR >= 0 && c.innerR <= c.outerR);
        QVERIFY(c.cx - c.outerR >= 0 && c.cy - c.outerR >= 0 && c.cx + c.outerR <= w - 1 && c.cy + c.outerR <= h - 1);
    } else {
        // The point starts at (200, 40), so after 40 pixels upwards it must rest at y 0 with x
        // unchanged.
        QCOMPARE(s.roiPolygon[0][0].points[1], QPoint(200, 0));
    }
    // The mask is cut to the ROI's box, so each nudge has to rebuild it. A mask left from an
    // earlier shape would differ in size from the present box.
    const cv::Mat& m = r.v->roiMaskEdit[0][0];
    QVERIFY(!m.empty());
    QCOMPARE(m.size(), r.v->pSingletonEdit->RoiBox(0, 0).size());
}

void TestViewPanel::moveAllStopsAtAPolygon()
{
    ViewRig r;
    r.addRect(0, QRect(QPoint(100, 300), QPoint(200, 400)));
    // The polygon is placed between the two rectangles in ROI order, to show what happens to the
    // ROIs before and after one that cannot move.
    r.addPolygon(0, {QPoint(4, 100), QPoint(100, 100), QPoint(50, 200)});
    r.addRect(0, QRect(QPoint(500, 300), QPoint(600, 400)));
    r.select(0);
    // Each call goes one mode further: the first gives mode 1, the second mode 2, in which a step
    // moves all the regions.
    r.v->SlotMoveAll();
    r.v->SlotMoveAll();
    QCOMPARE(r.v->moveMode, 2);
    QCOMPARE(r.v->moveModeButton->text(), LanStr(34));
    r.v->SlotMoveL(); // the polygon reaches x 3
    r.v->SlotMoveL(); // x 2: the step ends at the polygon
    const CammerSingleton& s = r.edit();
    // ROIs move in index order and the step breaks off at the first that is refused. The first
    // rectangle goes 100, 99, 98. The polygon goes from 4 to 3 and stays. The last rectangle moves
    // only in the first step, 500 to 499.
    QCOMPARE(s.roiRect[0][0].rect.left(), 98);
    QCOMPARE(s.roiPolygon[0][1].points[0].x(), 3);
    QCOMPARE(s.roiRect[0][2].rect.left(), 499);
}

void TestViewPanel::moveModeNeedsASelection()
{
    ViewRig r;
    r.addRect(0, QRect(QPoint(100, 300), QPoint(200, 400)));
    // With no ROI selected the call must change nothing, so the mode stays 0 and the button stays
    // hidden.
    r.v->SlotMoveAll();
    QCOMPARE(r.v->moveMode, 0);
    QVERIFY(!r.v->moveModeButton->isVisibleTo(r.v));
    r.select(0);
    r.v->SlotMoveAll();
    QCOMPARE(r.v->moveMode, 1);
    // In a move mode the parameter sliders give way, even the second one, which otherwise shows
    // without all parameters.
    QVERIFY(!r.v->paramSlider2->isVisibleTo(r.v));
    // Once the selection is gone and the panel laid out again, the mode must be back at 0 with its
    // first caption, so the next ROI does not start in a move mode.
    r.v->DeselectROI();
    r.v->ShowHideROIPara();
    QCOMPARE(r.v->moveMode, 0);
    QCOMPARE(r.v->moveModeButton->text(), LanStr(12));
}

void TestViewPanel::cavityBoxes()
{
    ViewRig r;
    // A checked box is stored as 2 and a cleared one as 0. The value is set before
    // SetCheckBoxState, which brings the boxes in line with the stored values.
    r.edit().detectParam[1][2] = 2;
    r.v->SetCheckBoxState(1);
    r.v->ShowHideCheckBox(true);
    QVERIFY(r.v->cavityBoxes[2]->isChecked() && !r.v->cavityBoxes[3]->isChecked());
    r.v->cavityBoxes[3]->click();
    QCOMPARE(r.edit().detectParam[1][3], 2);
    r.v->cavityBoxes[2]->click();
    QCOMPARE(r.edit().detectParam[1][2], 0);
}

// The test functions defined further down still belong to this program, since their class is
// declared above. The moc include is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestViewPanel)
#include "tst_viewpanel.moc"

void TestViewPanel::refusedPositioningRegionSaysWhy_data()
{
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<int>("lan");
    QTest::addColumn<int>("why");
    // 400 by 320 pixels, both corners included. The small region below covers only 6 by 6.
    const QRect part(QPoint(300, 200), QPoint(699, 519));
    QTest::newRow("textured region: a model") << "texture" << part << 1 << int(FindShape::Refusal::None);
    QTest::newRow("flat region") << "flat" << part << 1 << int(FindShape::Refusal::NoStructure);
    QTest::newRow("flat region, Chinese") << "flat" << part << 0 << int(FindShape::Refusal::NoStructure);
    QTest::newRow("too small") << "texture" << QRect(QPoint(400, 300), QPoint(405, 305)) << 1
                               << int(FindShape::Refusal::TooSmall);
    QTest::newRow("chessboard: ambiguous") << "chessboard" << part << 1 << int(FindShape::Refusal::Ambiguous);
    QTest::newRow("chessboard, Chinese") << "chessboard" << part << 0 << int(FindShape::Refusal::Ambiguous);
}

void TestViewPanel::refusedPositioningRegionSaysWhy()
{
    // The operator sees on the template why the selected positioning region
    // gives no model, in the language set, and the text goes with the
    // region's function.
    QFETCH(QString, surface);
    QFETCH(QRect, region);
    QFETCH(int, lan);
    QFETCH(int, why);
    // Scale 1 makes view pixels and picture pixels the same, so the region covers exactly that
    // part of the picture painted below.
    ViewRig r(1024, 768, 1, false, lan);
    gpWPara->motionCorrection = 0;
    gpWPara->enableManualLocate = 1;
    // The matrix is a header over the template's own buffer, so whatever is drawn reaches the view
    // without a copy. The in-place filters keep size and type, so OpenCV does not allocate another
    // buffer.
    cv::Mat base(gImageH, gImageW, CV_8UC1, r.v->TemplateForWrite(0, 0));
    if (surface == "texture") {
        cv::randu(base, 0, 256);
        // The blur turns single-pixel noise into larger patches but pulls the grays together, so
        // they are stretched to 0..255 again afterwards.
        cv::GaussianBlur(base, base, cv::Size(0, 0), 3.0);
        cv::normalize(base, base, 0, 255, cv::NORM_MINMAX);
    } else if (surface == "chessboard") {
        // Squares of 20 pixels and nothing else: every place a square
        // further fits alike.
        for (int y = 0; y < base.rows; ++y)
            for (int x = 0; x < base.cols; ++x)
                base.at<uchar>(y, x) = ((x / 20 + y / 20) & 1) ? 200 : 50;
        cv::GaussianBlur(base, base, cv::Size(0, 0), 0.8);
    } else {
        base.setTo(120);
    }
    // The picture was written past the normal way of taking a template, so it is marked valid by
    // hand before the selection starts the check.
    r.v->templateValid[0][0] = 1;
    r.v->validTemplates[0] = 1;
    r.addRect(0, region, RoiFunc::Position);
    r.select(0);
    const QString text = PositioningTexts::text(FindShape::Refusal(why));
    QCOMPARE(r.v->positioningRefusal, text);
    // Guards the expected text itself: if a real refusal had an empty text, the comparison above
    // would pass while the operator saw no reason.
    QCOMPARE(text.isEmpty(), why == int(FindShape::Refusal::None));
    // The applied model is not touched by the check.
    QVERIFY(!r.v->pRecong->positionModel[0].IsValid());

    r.edit().roiFunction[0][0] = RoiFunc::Defect;
    r.select(0);
    QVERIFY(r.v->positioningRefusal.isEmpty());
}
