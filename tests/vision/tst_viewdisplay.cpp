// What the camera view paints: pixel overlays inside ROI boxes, the blink of
// an alarm, and outlines that lie on the pixels the engine inspects.

#include "viewrig.h"

#include "vision/cammerrecongnize.h"
#include "vision/viewoverlay.h"

#include <QTimer>
#include <QtTest>

namespace {
// The index is the row times gImageW plus the column, so the display buffer is read as packed
// 32-bit pixels with no padding at the row ends. The coordinates are not checked: a caller must
// keep them inside the frame.
uint32_t pixel(const CammerWidget* v, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(v->pShowBuf)[size_t(y) * size_t(gImageW) + size_t(x)];
}

// Pixels of the display image with the colour, and whether all lie in box.
int countColour(const CammerWidget* v, uint32_t colour, const QRect& box, bool* allInside)
{
    // The whole frame is scanned, not just the box, so a stray pixel far away still clears the
    // flag. With no hit at all the flag stays true, so it means something only together with the
    // count. An empty QRect() contains no point and suits tests that expect a count of 0.
    int n = 0;
    *allInside = true;
    for (int y = 0; y < gImageH; ++y)
        for (int x = 0; x < gImageW; ++x)
            if (pixel(v, x, y) == colour) {
                ++n;
                if (!box.contains(x, y))
                    *allInside = false;
            }
    return n;
}

// One applied rectangle ROI of detection 0 (view pixels, scale 1).
void appliedRect(CammerWidget* v, QRect r)
{
    // This writes to the applied set, pSingleton, and not to the separate set that r.edit()
    // returns.
    CammerSingleton& s = *v->pSingleton;
    const int j = s.roiCount[0];
    s.roiRect[0][j].rect = r;
    s.roiKind[0][j] = RoiKind::Rect;
    // BuildMask gets only the indices, so the rectangle and its kind must be in the slot before
    // this call.
    v->roiMask[0][j] = s.BuildMask(0, j);
    s.roiCount[0] = j + 1;
}
} // namespace

// Most tests here put a state straight into the view's fields, call grab() and then read the
// painted pixels. The tests of label texts, countdown text and label positions call ViewOverlay
// directly and need no view.
class TestViewDisplay : public QObject
{
    Q_OBJECT
private slots:
    void defectPixelsBlinkInsideNgBox_data();
    void defectPixelsBlinkInsideNgBox();
    void ignorePointsCyanInTemplate();
    void boxOnTheFrameEdges_data();
    void boxOnTheFrameEdges();
    void blinkStopsWhenOk();
    void previewOfTheSelectedRoi();
    void outlineLiesOnTheEngineMask_data();
    void outlineLiesOnTheEngineMask();
    void labels_data();
    void labels();
    void countDown_data();
    void countDown();
    void labelsBelowTheHeader_data();
    void labelsBelowTheHeader();
};

void TestViewDisplay::defectPixelsBlinkInsideNgBox_data()
{
    QTest::addColumn<int>("blink");
    QTest::addColumn<int>("show");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("ng");
    QTest::addColumn<bool>("red");
    // Red needs every condition of this row: the alarm screen, the live picture, an NG ROI and
    // blink phase 1. The rows below break one or two of these and expect no red pixel.
    QTest::newRow("alarm, live, phase 1") << 1 << int(ShowState::AlarmStop) << int(ImageSource::Live) << true << true;
    QTest::newRow("alarm, live, phase 0") << 0 << int(ShowState::AlarmStop) << int(ImageSource::Live) << true << false;
    QTest::newRow("alarm, live, ROI OK") << 1 << int(ShowState::AlarmStop) << int(ImageSource::Live) << false << false;
    QTest::newRow("result screen") << 1 << int(ShowState::Result) << int(ImageSource::None) << true << false;
    QTest::newRow("alarm, template") << 1 << int(ShowState::AlarmStop) << int(ImageSource::Template) << true << false;
}

void TestViewDisplay::defectPixelsBlinkInsideNgBox()
{
    QFETCH(int, blink);
    QFETCH(int, show);
    QFETCH(int, source);
    QFETCH(bool, ng);
    QFETCH(bool, red);
    ViewRig r(640, 480);
    gSource = source;
    r.host.show = show;
    // Every byte is 100, which is 0x64, so a gray pixel that no overlay touches shows as
    // 0xFF646464.
    std::memset(r.v->pViewBuf, 100, size_t(gColorLen));
    // Both corners belong to the box: columns 100 to 199 and rows 50 to 149, so 100 * 100 pixels
    // can turn red.
    appliedRect(r.v, QRect(QPoint(100, 50), QPoint(199, 149)));
    r.v->resultOk = !ng;
    r.v->roiOk[0][0] = !ng;
    // The phase is set by hand, so the result does not depend on when a timer fires.
    r.v->blinkState = blink;
    // A defect blob larger than the box: only its part inside the box turns red.
    for (int y = 30; y < 170; ++y)
        std::memset(r.v->pDefectMask + size_t(y) * size_t(gImageW) + 80, 255, 140);
    // grab() renders the widget synchronously, so the display buffer can be read right after it
    // without an event loop.
    r.v->grab();
    bool inside = false;
    const int n = countColour(r.v, ViewOverlay::kRed, QRect(QPoint(100, 50), QPoint(199, 149)), &inside);
    QCOMPARE(n, red ? 100 * 100 : 0);
    QVERIFY(inside);
    // The blob covers columns 80 to 219 and rows 30 to 169, which is 20 pixels more than the box
    // on each side. (90, 40) is therefore a defect pixel outside the box, and its gray value shows
    // that the overlay is clipped.
    QCOMPARE(pixel(r.v, 90, 40), 0xFF646464u); // outside the box the picture stays
}

void TestViewDisplay::ignorePointsCyanInTemplate()
{
    ViewRig r(640, 480);
    r.addRect(0, QRect(QPoint(100, 100), QPoint(199, 199)));
    r.addRect(1, QRect(QPoint(300, 300), QPoint(399, 399))); // another detection: not shown
    // Each detection has its own mask of the frame's size, indexed by row times gImageW plus
    // column.
    unsigned char* ignore = r.v->pIgnoreMask[0];
    ignore[size_t(150) * size_t(gImageW) + 150] = 255; // inside
    ignore[size_t(100) * size_t(gImageW) + 199] = 255; // on the box's corner
    ignore[size_t(50) * size_t(gImageW) + 50] = 255;   // outside every box
    r.v->pIgnoreMask[1][size_t(350) * size_t(gImageW) + 350] = 255;
    r.v->grab();
    bool inside = false;
    // The two hits are (150, 150) and the corner (199, 100), as the box includes its last row and
    // column. Painting (50, 50) or the other detection's point as well would raise the count.
    QCOMPARE(countColour(r.v, ViewOverlay::kCyan, QRect(QPoint(100, 100), QPoint(199, 199)), &inside), 2);
    QVERIFY(inside);
    gSource = ImageSource::Live; // the ignore points show only with the template
    r.v->grab();
    QCOMPARE(countColour(r.v, ViewOverlay::kCyan, QRect(), &inside), 0);
}

void TestViewDisplay::boxOnTheFrameEdges_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("overshoot");
    QTest::newRow("gray, on the edges") << false << 0;
    QTest::newRow("gray, one past the edges") << false << 1;
    QTest::newRow("colour, far past the edges") << true << 40;
}

void TestViewDisplay::boxOnTheFrameEdges()
{
    QFETCH(bool, colour);
    QFETCH(int, overshoot);
    ViewRig r(640, 480, 1, colour);
    gSource = ImageSource::Live;
    r.host.show = ShowState::AlarmStop;
    appliedRect(r.v, QRect(QPoint(600, 440), QPoint(639, 479)));
    // A box that rounding put on or past the frame's right and bottom edges.
    ClustomRect& shape = r.v->pSingleton->roiRect[0][0];
    // The mask was built before this change and stays 40 by 40, while the box now ends up to 40
    // pixels outside the frame, for example at column 639 + 40 = 679. Painting has to clip to the
    // frame, or it would write past the row and past the end of the buffer.
    shape.right = gImageW - 1 + overshoot;
    shape.bottom = gImageH - 1 + overshoot;
    r.v->resultOk = false;
    r.v->roiOk[0][0] = false;
    r.v->blinkState = 1;
    // With the whole frame marked as defect, only the box and the frame edges limit the red area,
    // so 40 * 40 pixels are expected for every overshoot.
    std::memset(r.v->pDefectMask, 255, size_t(gImageLen));
    r.v->grab();
    bool inside = false;
    QCOMPARE(countColour(r.v, ViewOverlay::kRed, QRect(QPoint(600, 440), QPoint(639, 479)), &inside), 40 * 40);
    QVERIFY(inside);
    // This box starts one column past the last, so nothing of it is left after clipping and the
    // call must return 0.
    QCOMPARE(ViewOverlay::paintMasked(reinterpret_cast<uint32_t*>(r.v->pShowBuf), gImageW, gImageH,
                                      r.v->pDefectMask, QRect(QPoint(gImageW, 0), QPoint(gImageW + 5, 5)),
                                      ViewOverlay::kRed),
             0);
}

void TestViewDisplay::blinkStopsWhenOk()
{
    ViewRig r(640, 480);
    r.v->resultOk = false;
    // The timer runs only so that its stop can be seen at the end. The test calls the slot itself
    // and runs no event loop, so no timeout comes in between.
    r.v->pAlarmTimer->start(1000);
    r.v->TimerShowAlarm();
    QCOMPARE(r.v->blinkState, 1);
    r.v->TimerShowAlarm();
    QCOMPARE(r.v->blinkState, 0);
    // This third call brings the phase back to 1, so the OK result below arrives while the alarm
    // is in its red phase.
    r.v->TimerShowAlarm();
    r.v->resultOk = true;
    r.v->TimerShowAlarm();
    QCOMPARE(r.v->blinkState, 0);
    QVERIFY(!r.v->pAlarmTimer->isActive());
}

void TestViewDisplay::previewOfTheSelectedRoi()
{
    ViewRig r(640, 480);
    gpWPara->detectEnabled[0] = 1;
    // A black-area ROI on the dark rim of the base template, and one beside it.
    r.addRect(0, QRect(QPoint(10, 10), QPoint(60, 60)), RoiFunc::BlackArea);
    // This ROI is not selected. If the preview painted it too, cyan pixels would lie outside the
    // first box and clear the flag.
    r.addRect(0, QRect(QPoint(70, 10), QPoint(120, 60)), RoiFunc::BlackArea);
    // The base template is trained before the slider moves, because the measurement compares gray
    // values of that template.
    r.v->pRecong->VarTrain(0);
    r.select(0);
    // Changing the slider is all the test does to trigger a measurement: the new value must reach
    // roiParam2 and roiMeasure through the view. The box runs from 10 to 60 with both ends
    // included, so the full count is 51 * 51 = 2601.
    r.v->paramSlider2->setValue(60); // maximum gray 60: every pixel of the box counts
    QVERIFY(r.v->showTestResult);
    QCOMPARE(r.edit().roiParam2[0][0], 60);
    QCOMPARE(r.v->roiMeasure[0][0], 51 * 51);
    r.v->grab();
    bool inside = false;
    QCOMPARE(countColour(r.v, ViewOverlay::kCyan, QRect(QPoint(10, 10), QPoint(60, 60)), &inside), 51 * 51);
    QVERIFY(inside);
    r.v->DeselectROI(); // without a selection no preview is painted
    r.v->grab();
    QCOMPARE(countColour(r.v, ViewOverlay::kCyan, QRect(), &inside), 0);
}

void TestViewDisplay::outlineLiesOnTheEngineMask_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("tolerance"); // 0: the outline is exactly the mask's border
    QTest::newRow("rectangle") << int(DrawTool::Rect) << 0;
    QTest::newRow("circle") << int(DrawTool::Circle) << 1;
    QTest::newRow("polygon") << int(DrawTool::Polygon) << 1;
}

void TestViewDisplay::outlineLiesOnTheEngineMask()
{
    QFETCH(int, tool);
    QFETCH(int, tolerance);
    ViewRig r(1024, 768);
    r.host.tool = tool;
    if (tool == DrawTool::Polygon) {
        // The fourth tap lies one pixel from the first point. It closes the polygon and does not
        // become a corner.
        for (QPoint p : {QPoint(300, 300), QPoint(520, 340), QPoint(430, 520), QPoint(301, 301)})
            r.press(p), r.release(p);
    } else {
        r.drag(QPoint(300, 300), QPoint(521, 471));
    }
    QCOMPARE(r.count(), 1);
    r.v->DeselectROI(); // no handles over the outline
    // Saved and loaded again as detection loads it: the mask the engine inspects with.
    QFile db(QStringLiteral("PARAM.db")); // an empty parameter database
    // WriteOnly creates the file or empties an existing one, so no older parameters are left in
    // it.
    QVERIFY(db.open(QIODevice::WriteOnly));
    db.close();
    *r.v->pSingleton = r.edit();
    // The mask is built from what was written and read back, so any change that storing makes to
    // the shape is part of the comparison.
    r.v->pSingleton->SaveDatatoFile();
    r.v->pSingleton->LoadDatafromFile(static_cast<ViewBuffers*>(r.v));
    const cv::Rect box = r.v->pSingleton->RoiBox(0, 0);
    const cv::Mat mask = r.v->roiMask[0][0];
    QCOMPARE(mask.size(), box.size());
    // Border pixels of the mask in frame coordinates.
    cv::Mat frame = cv::Mat::zeros(gImageH, gImageW, CV_8UC1);
    // frame(box) is a view into frame, not a copy. Writing through it works only while the mask
    // has the box's size, which the check above ensures; otherwise copyTo would allocate a new
    // matrix and leave frame black.
    mask.copyTo(frame(box));
    // A border pixel is set in the mask and has at least one of its four direct neighbours unset
    // or outside the frame. Diagonal neighbours do not count. The range tests come first because
    // at() must not be called outside the matrix.
    auto border = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= gImageW || y >= gImageH || !frame.at<uchar>(y, x))
            return false;
        for (QPoint o : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const int nx = x + o.x(), ny = y + o.y();
            if (nx < 0 || ny < 0 || nx >= gImageW || ny >= gImageH || !frame.at<uchar>(ny, nx))
                return true;
        }
        return false;
    };
    // In this format pixel() returns an opaque 0xffRRGGBB value, which can be compared directly
    // with qRgb().
    const QImage shot = r.v->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int outline = 0;
    // The scan reaches one pixel beyond the box on each side, so an outline drawn just outside the
    // mask is found as well.
    for (int y = box.y - 1; y <= box.y + box.height; ++y) {
        for (int x = box.x - 1; x <= box.x + box.width; ++x) {
            if (shot.pixel(x, y) != qRgb(0, 255, 0))
                continue;
            ++outline;
            bool near = false;
            for (int dy = -tolerance; dy <= tolerance && !near; ++dy)
                for (int dx = -tolerance; dx <= tolerance && !near; ++dx)
                    near = border(x + dx, y + dy);
            if (!near)
                QFAIL(qPrintable(QStringLiteral("outline pixel (%1, %2) off the mask's border").arg(x).arg(y)));
        }
    }
    // The loop above also passes when no green pixel exists, so a minimum length is required.
    QVERIFY(outline > 200);
    // The scan above shows that no outline pixel lies off the border. This one checks the opposite
    // direction, so for the rectangle the two sets must be equal.
    if (tolerance == 0) {
        // Every border pixel of the rectangle's mask is drawn.
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x)
                if (border(x, y))
                    QCOMPARE(shot.pixel(x, y), qRgb(0, 255, 0));
    }
}

void TestViewDisplay::labels_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("rois");
    QTest::addColumn<bool>("allParams");
    QTest::addColumn<QString>("text");
    QTest::newRow("defect shows the alarm area") << int(RoiFunc::Defect) << 3 << false << "2: 100 / 7 ";
    QTest::newRow("defect, all parameters") << int(RoiFunc::Defect) << 3 << true << "2: 30 / 7 ";
    QTest::newRow("spot joins its areas") << int(RoiFunc::Spot) << 10 << false << "2: 20--30 / 7 ";
    QTest::newRow("similarity shows its score") << int(RoiFunc::Similarity) << 1 << false << "2: 20 / 7 ";
    // Up to 10 ROIs the label holds the limit, a slash and a trailing space; from 11 on only
    // number and value remain.
    QTest::newRow("11 ROIs: number and value") << int(RoiFunc::Spot) << 11 << false << "2: 7";
    QTest::newRow("unknown code as defect") << 12 << 3 << false << "2: 100 / 7 ";
}

void TestViewDisplay::labels()
{
    QFETCH(int, function);
    QFETCH(int, rois);
    QFETCH(bool, allParams);
    QFETCH(QString, text);
    // The limits passed are 20, 30 and 100, and the value is 7. Index 1 is shown as number 2. A
    // defect label takes the third limit, or the second when all parameters are shown.
    QCOMPARE(ViewOverlay::label(1, rois, ViewOverlay::limit(function, 20, 30, 100, allParams), 7), text);
}

void TestViewDisplay::countDown_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none runs") << -1.0 << "";
    // Nothing is shown at 0.02 s or for a negative time, while 0.03 s already gives a text. The
    // rows below show two decimals at 1.25 and one at 12.345.
    QTest::newRow("0.02 s left") << 0.02 << "";
    QTest::newRow("0.03 s left") << 0.03 << "0.03";
    QTest::newRow("1.25 s left") << 1.25 << "1.25";
    QTest::newRow("12.345 s left") << 12.345 << "12.3";
}

void TestViewDisplay::countDown()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ViewOverlay::countDown(seconds), text);
}

using Rects = QVector<QRect>;
// QtTest keeps the table's cells by metatype, so the list type must be declared before it can be a
// column.
Q_DECLARE_METATYPE(Rects)

void TestViewDisplay::labelsBelowTheHeader_data()
{
    // Header lines: the status line and the template line under it.
    const Rects header{QRect(5, 0, 400, 50), QRect(5, 55, 380, 40)};
    QTest::addColumn<Rects>("rule"); // the labels' texts where the label rule puts them
    QTest::addColumn<Rects>("header");
    QTest::addColumn<QVector<int>>("shift");
    QTest::newRow("clear of the header: stays") << Rects{QRect(500, 10, 100, 30)} << header << QVector<int>{0};
    QTest::newRow("no header: stays") << Rects{QRect(40, 10, 100, 30)} << Rects{} << QVector<int>{0};
    // The lower header line ends before row 55 + 40 = 95, and a moved label starts two pixels
    // further down, at row 97. From row 10 that is a shift of 87, and from row 80 a shift of 17.
    QTest::newRow("on both lines: below the lower") << Rects{QRect(40, 10, 100, 30)} << header << QVector<int>{87};
    QTest::newRow("on the lower line only") << Rects{QRect(40, 80, 100, 30)} << header << QVector<int>{17};
    // The first label moves to rows 97 to 126. The second overlaps it in width, so it goes to row
    // 129, which is 20 + 109.
    QTest::newRow("two moved: one under the other")
        << Rects{QRect(40, 10, 100, 30), QRect(60, 20, 100, 30)} << header << QVector<int>{87, 109};
    // At row 97 the first label would hit the one that stays on rows 100 to 129, so it moves on to
    // row 132, which is 10 + 122. Labels that stay are obstacles for moved ones, even when they
    // come later in the list.
    QTest::newRow("moved: clear of a label that stays")
        << Rects{QRect(40, 10, 100, 30), QRect(60, 100, 100, 30)} << header << QVector<int>{122, 0};
    // The upper header line covers columns 5 to 404, so a label that starts at column 405 shares
    // no pixel with it.
    QTest::newRow("edges that only touch: stays") << Rects{QRect(405, 10, 100, 30)} << header << QVector<int>{0};
}

void TestViewDisplay::labelsBelowTheHeader()
{
    QFETCH(Rects, rule);
    QFETCH(Rects, header);
    // QTEST compares the result with the row's "shift" column. There is one vertical shift per
    // label, in the order of the input.
    QTEST(ViewOverlay::placeLabels(rule, header), "shift");
}

QTEST_MAIN(TestViewDisplay)
#include "tst_viewdisplay.moc"
