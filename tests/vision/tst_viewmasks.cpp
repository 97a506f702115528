// Copy and delete of ROIs on the edit store, the paired-detection copy and the
// mask copies between the applied and the edit side.

#include "viewrig.h"

#include <QImage>
#include <QtTest>

// Runs the view's ROI operations on a ViewRig built anew for every data row, then checks that the
// parallel per-ROI data (shape, parameters, group, mask) still agrees slot by slot. Copies are
// started by touch or by a direct SlotCopyArea call, and BoxHook supplies the answer to the
// question box and records the texts shown. Deletion is also checked in the ignore mask, both in
// memory and in the saved bitmap. The last two tests check which detections a copy reaches, which
// depends on the machine type, and that masks share pixels afterwards.
class TestViewMasks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once per row, so the two must
    // be renamed together.
    void copyLandsOnThePoint_data();
    void copyLandsOnThePoint();
    void copySourceAndGroups();
    void copyRefusedOrEmpty();
    void deleteShiftsAndSavesIgnorePoints();
    void deleteTheOnlyRoi();
    void copyPara_data();
    void copyPara();
    void restoreAndBackMasks_data();
    void restoreAndBackMasks();
};

void TestViewMasks::copyLandsOnThePoint_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("anchor"); // first corner or first point of the copy
    // The source spans (0, 0) to (100, 40), so its centre (50, 20) lands on the point: 500 - 50 =
    // 450 and 300 - 20 = 280.
    QTest::newRow("rect to (500, 300)") << int(RoiKind::Rect) << QPoint(500, 300) << QPoint(450, 280);
    // Centred, this copy would reach x 1060 and y 780. It is pushed back whole instead of being
    // cut: 923 + 100 = 1023 and 727 + 40 = 767.
    QTest::newRow("rect near the edge") << int(RoiKind::Rect) << QPoint(1010, 760) << QPoint(923, 727);
    // The anchor of a circle is its box corner, centre minus radius: 500 - 30 and 300 - 30.
    QTest::newRow("circle to (500, 300)") << int(RoiKind::Circle) << QPoint(500, 300) << QPoint(470, 270);
    // A polygon is not centred: its first point goes to the touched point.
    QTest::newRow("polygon to (500, 300)") << int(RoiKind::Polygon) << QPoint(500, 300) << QPoint(500, 300);
}

void TestViewMasks::copyLandsOnThePoint()
{
    QFETCH(int, kind);
    QFETCH(QPoint, point);
    QFETCH(QPoint, anchor);
    ViewRig r;
    if (kind == RoiKind::Rect)
        r.addRect(0, QRect(QPoint(0, 0), QPoint(100, 40)));
    else if (kind == RoiKind::Circle)
        r.addCircle(0, QPoint(100, 100), 30);
    else
        r.addPolygon(0, {QPoint(100, 100), QPoint(200, 120), QPoint(150, 200)});
    r.host.copy = true;
    r.press(point); // the armed copy tool copies to the touched point
    r.release(point);
    // The tool disarms after one copy, so the next press does not copy again.
    QVERIFY(!r.host.copy);
    QCOMPARE(r.count(), 2);
    // Exactly one box, the question, is shown when the copy succeeds.
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(38)});
    const RoiSlot copy(r.edit(), 0, 1);
    QCOMPARE(copy.kind(), kind);
    QCOMPARE(copy.anchor(), anchor);
    // The selection moves to the copy, and the flags in the store must agree with the view's
    // selectedRoi index.
    QVERIFY(copy.isSelected());
    QVERIFY(!RoiSlot(r.edit(), 0, 0).isSelected());
    QCOMPARE(r.v->selectedRoi, 1);
    QCOMPARE(r.v->roiMaskEdit[0][1].size(), r.edit().RoiBox(0, 1).size());
    if (kind == RoiKind::Rect)
        QCOMPARE(r.edit().roiRect[0][1].rect.size(), r.edit().roiRect[0][0].rect.size());
}

void TestViewMasks::copySourceAndGroups()
{
    ViewRig r;
    CammerSingleton& s = r.edit();
    for (int k = 0; k < 3; ++k) {
        r.addRect(0, QRect(QPoint(100 * k, 0), QPoint(100 * k + 50, 50)));
        // Distinct values per ROI (parameters 10 to 12, groups 1 to 3) reveal which one served as
        // the source.
        s.roiParam2[0][k] = 10 + k;
        s.roiCavity[k] = k + 1;
    }
    // No selection, no previous selection: the last ROI is copied, with its group.
    r.v->SlotCopyArea(QPoint(600, 600));
    QCOMPARE(s.roiParam2[0][3], 12);
    QCOMPARE(s.roiCavity[3], 3);
    // The ROI selected before a press outside every ROI is the source.
    r.select(0);
    // The point lies outside all four boxes, so the press drops the selection but keeps its index
    // in lastRoi, which the next copy uses.
    r.press(QPoint(900, 100));
    r.release(QPoint(900, 100));
    QCOMPARE(r.v->lastRoi, 0);
    r.v->SlotCopyArea(QPoint(600, 700));
    QCOMPARE(s.roiParam2[0][4], 10);
    // In detection 1 the groups stay as they are.
    r.host.edit = 1;
    r.addRect(1, QRect(QPoint(0, 0), QPoint(50, 50)));
    // roiCavity has no detection index, so a copy in detection 1 writing its group would overwrite
    // the one of detection 0. The 9 shows that it does not.
    s.roiCavity[1] = 9;
    r.v->SlotCopyArea(QPoint(300, 300));
    QCOMPARE(s.roiCount[1], 2);
    QCOMPARE(s.roiCavity[1], 9);
}

void TestViewMasks::copyRefusedOrEmpty()
{
    ViewRig r;
    r.v->SlotCopyArea(QPoint(300, 300)); // nothing to copy: no question
    QVERIFY(BoxHook::messages().isEmpty());
    r.addRect(0, QRect(QPoint(0, 0), QPoint(50, 50)));
    BoxHook::setAnswer(0);
    r.v->SlotCopyArea(QPoint(300, 300));
    QCOMPARE(r.count(), 1);
    BoxHook::setAnswer(1);
    // Adds 49 ROIs to the one present, filling all 50 slots.
    for (int j = 1; j < 50; ++j)
        r.addRect(0, QRect(QPoint(j, 0), QPoint(j + 50, 50)));
    r.v->SlotCopyArea(QPoint(300, 300));
    QCOMPARE(r.count(), 50);
    // The full store is noticed only after the question: 38 for the declined copy, then 38 and 36
    // for the one that found no free slot.
    QCOMPARE(BoxHook::messages(), (QStringList{LanStr(38), LanStr(38), LanStr(36)}));
}

void TestViewMasks::deleteShiftsAndSavesIgnorePoints()
{
    ViewRig r(640, 480);
    CammerSingleton& s = r.edit();
    for (int k = 0; k < 5; ++k) {
        r.addRect(0, QRect(QPoint(100 * k + 10, 10 + k), QPoint(100 * k + 60, 60)));
        s.roiParam3[0][k] = 100 + k;
        s.roiCavity[k] = k;
    }
    std::memset(r.v->pIgnoreMask[0], 255, size_t(gImageLen));
    // Holding this header keeps the pixels alive, so an equal data pointer later proves that the
    // mask moved down a slot and was not rebuilt.
    const cv::Mat mask3 = r.v->roiMaskEdit[0][3];
    r.v->DeleteROI(2);
    QCOMPARE(r.count(), 4);
    // Tops are 10 + k, so 13 in slot 2 is the former ROI 3.
    QCOMPARE(s.roiRect[0][2].rect.top(), 13);
    QCOMPARE(s.roiParam3[0][2], 103);
    QCOMPARE(s.roiParam3[0][3], 104);
    QCOMPARE(s.roiCavity[2], 3);
    QVERIFY(r.v->roiMaskEdit[0][2].data == mask3.data);
    // The ignore points under the deleted box are gone from the file at once.
    QImage file(QStringLiteral("cammer11/ignorepoint.bmp"));
    QCOMPARE(file.size(), QSize(gImageW, gImageH));
    QCOMPARE(file.format(), QImage::Format_Indexed8);
    // ROI 2 covers x 210 to 260 and y 12 to 60, both ends included. The next four checks probe
    // inside, on the corner and one pixel outside.
    QCOMPARE(qGray(file.pixel(235, 35)), 0);   // inside ROI 2's box
    QCOMPARE(qGray(file.pixel(210, 12)), 0);   // its corner
    QCOMPARE(qGray(file.pixel(209, 35)), 255); // just left of it
    QCOMPARE(qGray(file.pixel(235, 61)), 255); // just below it
    QCOMPARE(int(r.v->pIgnoreMask[0][size_t(35) * size_t(gImageW) + 235]), 0);
}

void TestViewMasks::deleteTheOnlyRoi()
{
    ViewRig r(640, 480);
    r.addRect(0, QRect(QPoint(600, 440), QPoint(639, 479))); // on the frame's edges
    std::memset(r.v->pIgnoreMask[0], 255, size_t(gImageLen));
    // The last column is 639. Clearing up to 640 unclamped would write past the end of the buffer
    // on the bottom row.
    r.edit().roiRect[0][0].right = gImageW; // a box one past the edge from rounding
    r.v->DeleteROI(0);
    QCOMPARE(r.count(), 0);
    QCOMPARE(int(r.v->pIgnoreMask[0][size_t(gImageLen) - 1]), 0);
    // Row 439 is just above the box and must keep its points.
    QCOMPARE(int(r.v->pIgnoreMask[0][size_t(439) * size_t(gImageW) + 639]), 255);
    r.v->DeleteROI(0); // nothing left: no change
    QCOMPARE(r.count(), 0);
}

void TestViewMasks::copyPara_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<int>>("sources"); // per detection: the detection it ends as a copy of
    QTest::newRow("standard") << int(MachineType::Standard) << QVector<int>{0, 0, 2, 3};
    QTest::newRow("auto parts") << int(MachineType::AutoParts) << QVector<int>{0, 0, 2, 3};
    // Here detections 2 and 3 become copies of 0 and 1, while in the two rows above only detection
    // 1 is a copy, of 0.
    QTest::newRow("two colour") << int(MachineType::TwoColor) << QVector<int>{0, 1, 0, 1};
    QTest::newRow("turntable") << int(MachineType::Turntable) << QVector<int>{0, 1, 0, 1};
    QTest::newRow("multi detection") << int(MachineType::MultiDetect) << QVector<int>{0, 1, 2, 3};
}

void TestViewMasks::copyPara()
{
    QFETCH(int, type);
    QFETCH(QVector<int>, sources);
    ViewRig r;
    gpWPara->machineType = type;
    CammerSingleton& s = *r.v->pSingleton;
    for (int d = 0; d < 4; ++d) {
        // Detection d gets d + 1 ROIs, so the count alone tells the source: with source 1,
        // detection 3 drops from four ROIs to two.
        s.roiCount[d] = d + 1;
        for (int j = 0; j <= d; ++j) {
            s.roiKind[d][j] = RoiKind::Rect;
            s.roiRect[d][j].rect = QRect(QPoint(10 * d, 10 * j), QPoint(10 * d + 50, 10 * j + 50));
            s.roiRect[d][j].SetSelected(true);
            s.roiParam1[d][j] = 100 * d + j;
            r.v->roiMask[d][j] = s.BuildMask(d, j);
        }
        s.detectParam[d][0] = d;
    }
    const cv::Mat mask00 = r.v->roiMask[0][0];
    r.v->CopyPara();
    for (int d = 0; d < 4; ++d) {
        const int src = sources[d];
        QCOMPARE(s.roiCount[d], src + 1);
        QCOMPARE(s.roiParam1[d][0], 100 * src);
        QCOMPARE(s.detectParam[d][0], d); // detection parameters stay
        if (src != d) {
            // The selection is not carried over, though every source ROI was selected.
            QVERIFY(!s.roiRect[d][0].IsSelected());
            QCOMPARE(s.roiRect[d][0].rect, QRect(QPoint(10 * src, 0), QPoint(10 * src + 50, 50)));
        }
    }
    // The copied mask shares the source's pixels. With multi detection nothing is copied, so there
    // is nothing to compare.
    if (sources[1] == 0 || sources[2] == 0)
        QVERIFY(r.v->roiMask[sources[1] == 0 ? 1 : 2][0].data == mask00.data);
}

void TestViewMasks::restoreAndBackMasks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<QVector<bool>>("restored"); // per detection 0..3
    QTest::newRow("sharing off") << int(MachineType::Standard) << false << QVector<bool>{true, true, true, true};
    // With sharing on, the detections that CopyPara fills in for this machine type are skipped: 1
    // here, 2 and 3 for two colour. Detection 3 is skipped here as well.
    QTest::newRow("standard, shared") << int(MachineType::Standard) << true << QVector<bool>{true, false, true, false};
    QTest::newRow("two colour, shared") << int(MachineType::TwoColor) << true << QVector<bool>{true, true, false, false};
    QTest::newRow("multi, shared") << int(MachineType::MultiDetect) << true << QVector<bool>{true, true, true, true};
}

void TestViewMasks::restoreAndBackMasks()
{
    QFETCH(int, type);
    QFETCH(bool, follows);
    QFETCH(QVector<bool>, restored);
    ViewRig r;
    gDNum = 4;
    gpWPara->machineType = type;
    gpWPara->cavityFollowsProduct = follows ? 1 : 0;
    gpWPara->detectEnabled[0] = 1;
    for (int d = 0; d < 8; ++d) {
        // Slot 49 is the last one and no ROI count is set, so the mask copies must cover all
        // slots, not just those in use.
        r.v->roiMaskEdit[d][49] = cv::Mat(2, 2, CV_8UC1, cv::Scalar(d + 1));
        r.v->roiMask[d][49] = cv::Mat();
    }
    r.v->RestorMask();
    for (int d = 0; d < 4; ++d)
        QCOMPARE(!r.v->roiMask[d][49].empty(), bool(restored[d]));
    QVERIFY(r.v->roiMask[4][49].empty()); // detections past gDNum stay
    r.v->roiMask[0][49] = cv::Mat(3, 3, CV_8UC1, cv::Scalar(7));
    r.v->BackMask();
    QVERIFY(r.v->roiMaskEdit[0][49].data == r.v->roiMask[0][49].data);
    // Detection 5 is past gDNum. Had BackMask reached it, its empty applied mask would have left 0
    // rows.
    QCOMPARE(r.v->roiMaskEdit[5][49].rows, 2);
}

QTEST_MAIN(TestViewMasks)
#include "tst_viewmasks.moc"
