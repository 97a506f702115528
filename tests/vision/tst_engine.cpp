// Inspection of single ROIs: the decision of every ROI function at and around
// its limits, the result records, and the ROIs that cannot be inspected.

#include "enginefixture.h"

#include <QRect>
#include <QtTest>

#include <algorithm>

namespace {

const cv::Rect kBox(8, 8, 40, 30);

// A 64 x 48 frame of gray 128 with `count` blocks of 4 x 5 pixels of `gray`,
// the first at (12, 15), one every 8 columns.
cv::Mat frameWithBlobs(int gray, int count)
{
    cv::Mat f(48, 64, CV_8UC1, cv::Scalar(128));
    for (int i = 0; i < count; ++i)
        f(cv::Rect(12 + 8 * i, 15, 4, 5)).setTo(gray);
    return f;
}

} // namespace

class TstEngine : public QObject
{
    Q_OBJECT
private slots:
    void measureFunctions_data();
    void measureFunctions();
    void blobBoxesInImagePixels();
    void whiteCountManyBlobs();
    void whiteCountClosingJoinsNearBlobs();
    void filterSize_data();
    void filterSize();
    void defectLimits_data();
    void defectLimits();
    void similarityScore();
    void records_data();
    void records();
    void cannotInspect_data();
    void cannotInspect();
    void boxPartlyOutsideFrameIsClipped();
    void unusableViewNeverAsserts();
    void noRoisIsOk();
    void preview_data();
    void preview();
    void defectMaskHoldsTheLastInspectionOnly_data();
    void defectMaskHoldsTheLastInspectionOnly();
    void roiAfterLargerRoiAsAlone_data();
    void roiAfterLargerRoiAsAlone();
    void groupsInAnyOrderGiveRun_data();
    void groupsInAnyOrderGiveRun();
};

void TstEngine::measureFunctions_data()
{
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("p2");
    QTest::addColumn<int>("p3");
    QTest::addColumn<int>("gray");
    QTest::addColumn<int>("blobs");
    QTest::addColumn<int>("measure");
    QTest::addColumn<bool>("ok");

    // Spot: gray bounds in the two bytes of p1, area between p2 and p3.
    QTest::newRow("spot inside limits") << int(RoiFunc::Spot) << 0x3200 << 10 << 30 << 20 << 1 << 20 << true;
    QTest::newRow("spot bounds in either byte") << int(RoiFunc::Spot) << 0x0032 << 10 << 30 << 20 << 1 << 20 << true;
    QTest::newRow("spot area equal to max") << int(RoiFunc::Spot) << 0x3200 << 10 << 20 << 20 << 1 << 20 << true;
    QTest::newRow("spot area above max") << int(RoiFunc::Spot) << 0x3200 << 10 << 19 << 20 << 1 << 20 << false;
    QTest::newRow("spot area equal to min") << int(RoiFunc::Spot) << 0x3200 << 20 << 30 << 20 << 1 << 20 << true;
    QTest::newRow("spot area below min") << int(RoiFunc::Spot) << 0x3200 << 21 << 30 << 20 << 1 << 20 << false;
    QTest::newRow("spot missing") << int(RoiFunc::Spot) << 0x3200 << 1 << 30 << 200 << 1 << 0 << false;
    QTest::newRow("spot gray on lower bound") << int(RoiFunc::Spot) << 0x1432 << 10 << 30 << 20 << 1 << 20 << true;
    QTest::newRow("spot gray just above upper") << int(RoiFunc::Spot) << 0x3200 << 0 << 30 << 51 << 1 << 0 << true;
    QTest::newRow("spot two blobs summed") << int(RoiFunc::Spot) << 0x3200 << 10 << 30 << 20 << 2 << 40 << false;
    // Black area: pixels at or below p2, alarm above p3.
    QTest::newRow("black dark blob equal to limit") << int(RoiFunc::BlackArea) << 0 << 50 << 20 << 20 << 1 << 20 << true;
    QTest::newRow("black dark blob above limit") << int(RoiFunc::BlackArea) << 0 << 50 << 19 << 20 << 1 << 20 << false;
    QTest::newRow("black gray on bound") << int(RoiFunc::BlackArea) << 0 << 20 << 19 << 20 << 1 << 20 << false;
    QTest::newRow("black ignores bright blob") << int(RoiFunc::BlackArea) << 0 << 50 << 0 << 200 << 1 << 0 << true;
    // White area: pixels at or above p2, alarm above p3.
    QTest::newRow("white bright blob equal to limit") << int(RoiFunc::WhiteArea) << 0 << 180 << 20 << 200 << 1 << 20 << true;
    QTest::newRow("white bright blob above limit") << int(RoiFunc::WhiteArea) << 0 << 180 << 19 << 200 << 1 << 20 << false;
    QTest::newRow("white gray on bound") << int(RoiFunc::WhiteArea) << 0 << 200 << 19 << 200 << 1 << 20 << false;
    QTest::newRow("white ignores dark blob") << int(RoiFunc::WhiteArea) << 0 << 180 << 0 << 20 << 1 << 0 << true;
    // White count: bright blobs counted, alarm above p3.
    QTest::newRow("white count equal to limit") << int(RoiFunc::WhiteCount) << 1 << 180 << 3 << 200 << 3 << 3 << true;
    QTest::newRow("white count above limit") << int(RoiFunc::WhiteCount) << 1 << 180 << 2 << 200 << 3 << 3 << false;
    QTest::newRow("white count ignores dark blobs") << int(RoiFunc::WhiteCount) << 0 << 180 << 0 << 20 << 3 << 0 << true;
}

void TstEngine::measureFunctions()
{
    QFETCH(int, func);
    QFETCH(int, p1);
    QFETCH(int, p2);
    QFETCH(int, p3);
    QFETCH(int, gray);
    QFETCH(int, blobs);
    QFETCH(int, measure);
    QFETCH(bool, ok);

    EngineFixture fx;
    const int j = fx.addRect(0, func, kBox, p1, p2, p3);
    fx.engine().VarTrain(0);
    fx.inspect(0, frameWithBlobs(gray, blobs));

    QCOMPARE(fx.view->roiMeasure[0][j], measure);
    QCOMPARE(fx.view->roiOk[0][j], ok);
    QCOMPARE(fx.view->resultOk, ok);
    // The defect mask holds the foreground of the box.
    QCOMPARE(cv::countNonZero(fx.defects()), func == RoiFunc::WhiteCount ? measure * 20 : measure);
    QVERIFY(fx.records().isEmpty());
}

void TstEngine::blobBoxesInImagePixels()
{
    EngineFixture fx;
    const int j = fx.addRect(0, RoiFunc::BlackArea, kBox, 0, 50, 100);
    fx.engine().VarTrain(0);
    fx.inspect(0, frameWithBlobs(20, 2));
    const auto& r = fx.view->roiBlobRects[0][j];
    QCOMPARE(r[0][0], 2);
    // left, top, one past right, one past bottom
    QCOMPARE(QList<int>({r[1][0], r[1][1], r[1][2], r[1][3]}), QList<int>({12, 15, 16, 20}));
    QCOMPARE(QList<int>({r[2][0], r[2][1], r[2][2], r[2][3]}), QList<int>({20, 15, 24, 20}));
}

void TstEngine::whiteCountManyBlobs()
{
    // 150 single bright pixels: the count stops at 100, 99 boxes are kept.
    EngineFixture fx(64, 48);
    const int j = fx.addRect(0, RoiFunc::WhiteCount, cv::Rect(0, 0, 64, 48), 1, 180, 99);
    fx.engine().VarTrain(0);
    cv::Mat f(48, 64, CV_8UC1, cv::Scalar(0));
    int planted = 0;
    for (int y = 1; y < 48 && planted < 150; y += 3)
        for (int x = 1; x < 64 && planted < 150; x += 3, ++planted)
            f.at<uchar>(y, x) = 255;
    QCOMPARE(planted, 150);
    fx.inspect(0, f);
    QCOMPARE(fx.view->roiMeasure[0][j], 100);
    QVERIFY(!fx.view->roiOk[0][j]);
    QCOMPARE(fx.view->roiBlobRects[0][j][0][0], 99);
}

void TstEngine::whiteCountClosingJoinsNearBlobs()
{
    // Two bright blocks 2 pixels apart: apart without a filter, one blob after
    // a 5 x 5 closing.
    for (int filter : {1, 5}) {
        EngineFixture fx;
        const int j = fx.addRect(0, RoiFunc::WhiteCount, kBox, filter, 180, 1);
        fx.engine().VarTrain(0);
        cv::Mat f(48, 64, CV_8UC1, cv::Scalar(128));
        f(cv::Rect(14, 14, 8, 8)).setTo(220);
        f(cv::Rect(24, 14, 8, 8)).setTo(220);
        fx.inspect(0, f);
        QCOMPARE(fx.view->roiMeasure[0][j], filter == 1 ? 2 : 1);
        QCOMPARE(fx.view->roiOk[0][j], filter != 1);
    }
}

void TstEngine::filterSize_data()
{
    QTest::addColumn<int>("minSpot");
    QTest::addColumn<int>("blob");    // side of a dark square block
    QTest::addColumn<int>("measure");
    QTest::newRow("0 counts as 1") << 0 << 3 << 9;
    QTest::newRow("element smaller than the blob") << 3 << 6 << 32; // corners go
    QTest::newRow("element larger than the blob") << 9 << 6 << 0;
    // A wild size neither hangs nor changes what an opening does: a box dark
    // all over stays, a blob goes.
    QTest::newRow("huge element, blob") << 1000000 << 6 << 0;
    QTest::newRow("huge element, whole box") << 1000000 << 40 << 30 * 40;
}

void TstEngine::filterSize()
{
    QFETCH(int, minSpot);
    QFETCH(int, blob);
    QFETCH(int, measure);
    EngineFixture fx;
    fx.params->minSpot = minSpot;
    const int j = fx.addRect(0, RoiFunc::BlackArea, kBox, 0, 50, 100000);
    fx.engine().VarTrain(0);
    cv::Mat f(48, 64, CV_8UC1, cv::Scalar(128));
    // Inside the box, or the whole box.
    f(blob >= 30 ? kBox : cv::Rect(20, 18, blob, blob)).setTo(0);
    fx.inspect(0, f);
    QCOMPARE(fx.view->roiMeasure[0][j], measure);
}

void TstEngine::defectLimits_data()
{
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<bool>("templateIsNg");
    QTest::addColumn<int>("limitOffset"); // limit = measured area + offset
    QTest::addColumn<bool>("ok");
    QTest::newRow("area equal to limit") << false << false << 0 << true;
    QTest::newRow("area above limit") << false << false << -1 << false;
    QTest::newRow("template is NG, area equal") << false << true << 0 << true;
    QTest::newRow("template is NG, area below") << false << true << 1 << false;
    QTest::newRow("all params: own limit equal") << true << false << 0 << true;
    QTest::newRow("all params: own limit below") << true << false << -1 << false;
}

void TstEngine::defectLimits()
{
    QFETCH(bool, showAll);
    QFETCH(bool, templateIsNg);
    QFETCH(int, limitOffset);
    QFETCH(bool, ok);

    EngineFixture fx;
    fx.setTemplate(0, 0, cv::Mat(48, 64, CV_8UC1, cv::Scalar(128)));
    const int j = fx.addRect(0, RoiFunc::Defect, kBox, 1, 20, 100000);
    fx.params->alarmArea = 100000;
    fx.engine().VarTrain(0);
    QVERIFY(fx.engine().defectMatcher[0][j].IsValid());

    // A clean frame finds nothing; a bright block is found.
    fx.inspect(0, frameWithBlobs(128, 0));
    QCOMPARE(fx.view->roiMeasure[0][j], 0);
    const cv::Mat bad = frameWithBlobs(230, 1);
    fx.inspect(0, bad);
    const int area = fx.view->roiMeasure[0][j];
    QVERIFY2(area >= 12 && area <= 40, qPrintable(QString::number(area)));

    fx.params->showAllParams = showAll;
    fx.params->templateIsNg = templateIsNg;
    // The limit in force is the global one unless all parameters are shown;
    // the other one is set far off so that using it would flip the result.
    const int far = templateIsNg ? 0 : 100000;
    fx.params->alarmArea = showAll ? far : area + limitOffset;
    fx.store->roiParam3[0][j] = showAll ? area + limitOffset : far;
    fx.inspect(0, bad);
    QCOMPARE(fx.view->roiMeasure[0][j], area);
    QCOMPARE(fx.view->roiOk[0][j], ok);
    QCOMPARE(fx.view->resultOk, ok);
    QCOMPARE(g_listParamROI.size(), 3);
    QCOMPARE(g_listParamROI.last().algorithmPremax, fx.store->roiParam3[0][j]);
}

void TstEngine::similarityScore()
{
    EngineFixture fx;
    cv::Mat textured(48, 64, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(textured, cv::RNG::UNIFORM, 40, 220);
    cv::GaussianBlur(textured, textured, cv::Size(5, 5), 1.5);
    const int j = fx.addRect(0, RoiFunc::Similarity, kBox, 0, 0);

    // Untrained: score 0, NG as soon as the minimum is above 0.
    fx.engine().VarTrain(0);
    fx.store->roiParam2[0][j] = 1;
    fx.inspect(0, textured);
    QCOMPARE(fx.view->roiMeasure[0][j], 0);
    QVERIFY(!fx.view->roiOk[0][j]);

    fx.setTemplate(0, 0, textured);
    fx.engine().VarTrain(0);
    QVERIFY(fx.engine().similarityMatcher[0][j].IsValid());
    fx.inspect(0, textured);
    const int same = fx.view->roiMeasure[0][j];
    QVERIFY2(same >= 90, qPrintable(QString::number(same)));

    cv::Mat other = textured.clone();
    cv::flip(textured(kBox), other(kBox), 1);
    fx.inspect(0, other);
    const int differs = fx.view->roiMeasure[0][j];
    QVERIFY2(differs < same - 20, qPrintable(QString("%1 %2").arg(same).arg(differs)));

    // Score equal to the minimum passes, one below fails; the record carries
    // the score and the limits (minimum, -1).
    fx.store->roiParam2[0][j] = same;
    g_listParamROI.clear();
    fx.inspect(0, textured);
    QVERIFY(fx.view->roiOk[0][j]);
    fx.store->roiParam2[0][j] = same + 1;
    fx.inspect(0, textured);
    QVERIFY(!fx.view->roiOk[0][j]);
    QCOMPARE(g_listParamROI.size(), 2);
    const param_roi r = g_listParamROI.last();
    QCOMPARE(r.algorithmType, int(RoiFunc::Similarity));
    QCOMPARE(r.algorithmResult, same);
    QCOMPARE(r.algorithmPremin, same + 1);
    QCOMPARE(r.algorithmPremax, -1);
    QCOMPARE(r.resultOk, 0);
}

void TstEngine::records_data()
{
    QTest::addColumn<int>("trigSource");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("queued");
    QTest::newRow("input trigger, link on") << 3 << true << true;
    QTest::newRow("manual trigger, link on") << -1 << true << true;
    QTest::newRow("no trigger") << 0 << true << false;
    QTest::newRow("link off") << 3 << false << false;
}

void TstEngine::records()
{
    QFETCH(int, trigSource);
    QFETCH(bool, link);
    QFETCH(bool, queued);

    EngineFixture fx;
    fx.view->cameraIndex = 2;
    fx.params->cntNetEnable = link;
    fx.addRect(3, RoiFunc::WhiteArea, kBox, 0, 180, 100);      // OK
    fx.addRect(3, RoiFunc::Position, kBox, 5);                  // not inspected
    fx.addRect(3, RoiFunc::Spot, kBox, 0x3200, 5, 50);          // NG: no dark spot
    fx.addRect(3, RoiFunc::Ignore, cv::Rect(0, 0, 4, 4));       // not inspected
    fx.addRect(3, RoiFunc::BlackArea, kBox, 0, 50, 100);        // OK, after an NG
    fx.engine().VarTrain(3);
    fx.inspect(3, frameWithBlobs(200, 1), trigSource);

    QVERIFY(!fx.view->resultOk);
    if (!queued) {
        QVERIFY(g_listParamROI.isEmpty());
        return;
    }
    QCOMPARE(g_listParamROI.size(), 3);
    const param_roi& a = g_listParamROI[0];
    const param_roi& b = g_listParamROI[1];
    const param_roi& c = g_listParamROI[2];
    QCOMPARE(QList<int>({a.cameraId, a.detectId, a.roiId, a.algorithmType, a.algorithmResult,
                         a.algorithmPremin, a.algorithmPremax, a.resultOk}),
             QList<int>({2, 3, 0, RoiFunc::WhiteArea, 20, 0, 100, 1}));
    QCOMPARE(QList<int>({b.roiId, b.algorithmType, b.algorithmResult, b.algorithmPremin, b.algorithmPremax,
                         b.resultOk}),
             QList<int>({2, RoiFunc::Spot, 0, 5, 50, 0}));
    // The camera result stays NG for the ROIs after the NG one.
    QCOMPARE(QList<int>({c.roiId, c.algorithmType, c.resultOk}), QList<int>({4, RoiFunc::BlackArea, 0}));
    QVERIFY(fx.view->roiOk[3][0] && !fx.view->roiOk[3][2] && fx.view->roiOk[3][4]);
}

void TstEngine::cannotInspect_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("no ROI mask") << "nomask" << -1;
    QTest::newRow("mask of another size") << "masksize" << -1;
    QTest::newRow("mask of another type") << "masktype" << -1;
    QTest::newRow("never trained") << "untrained" << -2;
    QTest::newRow("empty box") << "emptybox" << -3;
    QTest::newRow("box outside the frame") << "outside" << -3;
}

void TstEngine::cannotInspect()
{
    QFETCH(QString, fault);
    QFETCH(int, code);

    EngineFixture fx;
    fx.view->cameraIndex = 1;
    const int bad = fx.addRect(2, RoiFunc::WhiteArea, kBox, 0, 180, 100);
    const int good = fx.addRect(2, RoiFunc::BlackArea, kBox, 0, 50, 0);
    ClustomRect& r = fx.store->roiRect[2][bad];
    if (fault == "nomask")
        fx.view->roiMask[2][bad] = cv::Mat();
    else if (fault == "masksize")
        fx.view->roiMask[2][bad] = cv::Mat(10, 10, CV_8UC1, cv::Scalar(255));
    else if (fault == "masktype")
        fx.view->roiMask[2][bad] = cv::Mat(kBox.size(), CV_8UC3, cv::Scalar::all(255));
    else if (fault == "emptybox")
        r.right = r.left - 1;
    else if (fault == "outside") {
        r.left = 100, r.right = 139, r.top = -50, r.bottom = -21;
    }
    if (fault != "untrained")
        fx.engine().VarTrain(2);
    fx.view->roiMeasure[2][bad] = 77;
    fx.view->roiBlobRects[2][bad][0][0] = 1;
    fx.view->roiBlobRects[2][bad][1][2] = 9;
    fx.inspect(2, frameWithBlobs(20, 1));

    // The camera is NG; the ROI was not inspected, so its own results are
    // left as they were (not NG: group outputs and counts do not take it).
    QVERIFY(!fx.view->resultOk);
    QVERIFY(fx.view->roiOk[2][bad]);
    QCOMPARE(fx.view->roiMeasure[2][bad], 77);
    QCOMPARE(fx.view->roiBlobRects[2][bad][0][0], 1);
    QCOMPARE(fx.view->roiBlobRects[2][bad][1][2], 9);
    QCOMPARE(fx.records().count(QString("REG RUN ERROR = 1, 2, %1").arg(code)),
             fault == "untrained" ? 2 : 1);
    // The other ROI is still inspected (and queued) unless it cannot be either.
    if (fault == "untrained") {
        QVERIFY(g_listParamROI.isEmpty());
    } else {
        QCOMPARE(fx.view->roiMeasure[2][good], 20);
        QCOMPARE(g_listParamROI.size(), 1);
        QCOMPARE(g_listParamROI[0].roiId, good);
    }
}

void TstEngine::boxPartlyOutsideFrameIsClipped()
{
    // A 30 x 20 box reaching 16 columns and 10 rows past the frame is
    // inspected on its part inside the frame.
    EngineFixture fx;
    const int j = fx.addRect(0, RoiFunc::BlackArea, cv::Rect(50, 38, 30, 20), 0, 50, 5);
    fx.engine().VarTrain(0);
    cv::Mat f(48, 64, CV_8UC1, cv::Scalar(128));
    f(cv::Rect(58, 42, 6, 6)).setTo(10);
    fx.inspect(0, f);
    QCOMPARE(fx.view->roiMeasure[0][j], 36);
    QVERIFY(!fx.view->resultOk);
    QVERIFY(fx.records().isEmpty());
}

void TstEngine::unusableViewNeverAsserts()
{
    EngineFixture fx;
    fx.addRect(0, RoiFunc::Spot, kBox, 0x3200, 0, 10);
    fx.engine().VarTrain(0);
    // A detection out of range and buffers made for another frame size.
    // The camera is NG; the fault is logged at every Run, not recorded.
    fx.engine().ShapeMatch(9);
    fx.engine().Run(9, 1);
    QVERIFY(!fx.view->resultOk);
    gImageW = 128;
    fx.engine().ShapeMatch(0);
    fx.engine().Run(0, 1);
    fx.engine().RunTest(0, 0);
    fx.engine().VarTrain(0);
    fx.engine().CreateShape(0);
    QVERIFY(!fx.view->resultOk);
    QVERIFY(fx.records().isEmpty());
    QVERIFY(g_listParamROI.isEmpty());
}

void TstEngine::noRoisIsOk()
{
    EngineFixture fx;
    fx.engine().VarTrain(0);
    fx.defects().setTo(9);
    fx.view->resultOk = false;
    fx.inspect(0, frameWithBlobs(20, 1));
    QVERIFY(fx.view->resultOk);
    QCOMPARE(cv::countNonZero(fx.defects()), 0);
    QVERIFY(g_listParamROI.isEmpty());
    QVERIFY(fx.records().isEmpty());
}

void TstEngine::preview_data()
{
    QTest::addColumn<int>("func");
    QTest::addColumn<bool>("trained");
    QTest::addColumn<int>("measure");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("repaints");
    QTest::newRow("black area") << int(RoiFunc::BlackArea) << true << 40 << true << 1;
    QTest::newRow("white count, not limited") << int(RoiFunc::WhiteCount) << true << 2 << true << 1;
    QTest::newRow("defect gets no preview") << int(RoiFunc::Defect) << true << 0 << false << 1;
    QTest::newRow("similarity gets no preview") << int(RoiFunc::Similarity) << true << 0 << false << 1;
    QTest::newRow("never trained") << int(RoiFunc::BlackArea) << false << 55 << false << 0;
}

void TstEngine::preview()
{
    QFETCH(int, func);
    QFETCH(bool, trained);
    QFETCH(int, measure);
    QFETCH(bool, shown);
    QFETCH(int, repaints);

    EngineFixture fx;
    // The preview works on the edit copy and the shown template, not on the frame.
    fx.addRect(0, RoiFunc::Ignore, cv::Rect(0, 0, 2, 2), 0, 0, 0, true);
    const int e = fx.addRect(0, func, kBox, 1, func == RoiFunc::BlackArea ? 50 : 180, 0, true);
    fx.view->shownTemplate = 1;
    fx.templ(0, 1).setTo(128);
    fx.templ(0, 1)(cv::Rect(12, 15, 4, 5)).setTo(func == RoiFunc::BlackArea ? 20 : 200);
    fx.templ(0, 1)(cv::Rect(20, 15, 4, 5)).setTo(func == RoiFunc::BlackArea ? 20 : 200);
    if (trained)
        fx.engine().VarTrain(0);
    fx.view->roiMeasure[0][e] = 55;
    fx.view->roiBlobRects[0][e][0][0] = 3;
    fx.defects().setTo(1);
    fx.engine().RunTest(0, e);

    QCOMPARE(fx.view->roiMeasure[0][e], measure);
    QCOMPARE(fx.view->showTestResult, shown);
    QCOMPARE(fx.view->repaints, repaints);
    QCOMPARE(cv::countNonZero(fx.defects()), shown ? 40 : 0);
    // The box list is only touched for functions without a preview.
    QCOMPARE(fx.view->roiBlobRects[0][e][0][0], (func == RoiFunc::Defect || func == RoiFunc::Similarity) ? 0 : 3);
    QVERIFY(fx.records().isEmpty());
    QVERIFY(g_listParamROI.isEmpty());

    // An index past the edit copy's ROIs only clears the defect mask.
    fx.engine().RunTest(0, 7);
    QCOMPARE(fx.view->repaints, repaints);
}

// The defect mask after an inspection holds that inspection's foreground and
// nothing of what an earlier inspection or a preview wrote elsewhere.
void TstEngine::defectMaskHoldsTheLastInspectionOnly_data()
{
    QTest::addColumn<QString>("before"); // what wrote the mask before
    QTest::addColumn<int>("blobs");      // of the inspected frame
    QTest::addColumn<int>("pixels");     // foreground left in the mask
    QTest::newRow("an NG frame, then a clean one") << "ng" << 0 << 0;
    QTest::newRow("an NG frame, then the region moved") << "moved" << 4 << 20;
    QTest::newRow("a preview elsewhere") << "preview" << 4 << 20;
    QTest::newRow("someone filled the mask") << "filled" << 4 << 80;
}

void TstEngine::defectMaskHoldsTheLastInspectionOnly()
{
    QFETCH(QString, before);
    QFETCH(int, blobs);
    QFETCH(int, pixels);

    EngineFixture fx;
    // Blobs 1 to 4 lie in kBox, the fourth alone in the box on the right.
    const cv::Rect right(34, 8, 20, 30);
    const int j = fx.addRect(0, RoiFunc::BlackArea, kBox, 0, 50, 100);
    fx.engine().VarTrain(0);
    if (before == "filled")
        fx.defects().setTo(1);
    if (before != "filled") {
        fx.inspect(0, frameWithBlobs(20, 4));
        QCOMPARE(cv::countNonZero(fx.defects()), 80);
    }
    if (before == "moved" || before == "preview") {
        ClustomRect& r = fx.store->roiRect[0][j];
        r.left = right.x;
        r.right = right.br().x - 1;
        fx.view->roiMask[0][j] = cv::Mat(right.size(), CV_8UC1, cv::Scalar(255));
        fx.engine().VarTrain(0);
    }
    if (before == "preview") {
        // in the corner below, where no inspection wrote
        const int e = fx.addRect(0, RoiFunc::BlackArea, cv::Rect(48, 38, 16, 10), 1, 50, 0, true);
        fx.view->shownTemplate = 1;
        fx.templ(0, 1).setTo(128);
        fx.templ(0, 1)(cv::Rect(52, 40, 4, 5)).setTo(20);
        fx.engine().RunTest(0, e);
        QCOMPARE(cv::countNonZero(fx.defects()), 20);
    }
    fx.inspect(0, frameWithBlobs(20, blobs));
    QCOMPARE(cv::countNonZero(fx.defects()), pixels);
}

void TstEngine::roiAfterLargerRoiAsAlone_data()
{
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("p2");
    QTest::addColumn<int>("p3");
    QTest::addColumn<int>("filter");

    QTest::newRow("black area, opened at the box's edge") << int(RoiFunc::BlackArea) << 0 << 50 << 1000 << 3;
    QTest::newRow("white count, closed") << int(RoiFunc::WhiteCount) << 3 << 180 << 100 << 1;
    QTest::newRow("spot, opened") << int(RoiFunc::Spot) << 0x3200 << 0 << 1000 << 3;
    QTest::newRow("defect without a trained model") << int(RoiFunc::Defect) << 3 << 30 << 1000 << 1;
    QTest::newRow("similarity without a trained model") << int(RoiFunc::Similarity) << 0 << 60 << 0 << 1;
}

// The images a ROI is inspected with are reused from ROI to ROI and from
// cycle to cycle: a ROI inspected after a larger one whose foreground is the
// whole box, in the second cycle, measures and marks what it does alone.
void TstEngine::roiAfterLargerRoiAsAlone()
{
    QFETCH(int, func);
    QFETCH(int, p1);
    QFETCH(int, p2);
    QFETCH(int, p3);
    QFETCH(int, filter);

    // Dark and bright blocks, some across the small box's left edge.
    cv::Mat frame(48, 64, CV_8UC1, cv::Scalar(128));
    for (int i = 0; i < 6; ++i) {
        frame(cv::Rect(2 + 10 * i, 12, 5, 4)).setTo(20);
        frame(cv::Rect(3 + 10 * i, 22, 4, 5)).setTo(200);
    }
    const cv::Rect small(4, 10, 27, 19);

    EngineFixture alone;
    alone.params->filterSize = filter;
    const int a = alone.addRect(0, func, small, p1, p2, p3);
    alone.engine().VarTrain(0);
    alone.inspect(0, frame);

    EngineFixture after;
    after.params->filterSize = filter;
    after.addRect(0, RoiFunc::BlackArea, cv::Rect(0, 0, 64, 48), 0, 255, 1 << 20); // all foreground
    const int b = after.addRect(0, func, small, p1, p2, p3);
    after.engine().VarTrain(0);
    after.inspect(0, frame);
    after.inspect(0, frame);

    QCOMPARE(after.view->roiMeasure[0][b], alone.view->roiMeasure[0][a]);
    QCOMPARE(after.view->roiOk[0][b], alone.view->roiOk[0][a]);
    QCOMPARE(after.view->roiBlobRects[0][b][0][0], alone.view->roiBlobRects[0][a][0][0]);
    QCOMPARE(cv::norm(after.defects()(small), alone.defects()(small), cv::NORM_INF), 0.0);
}

void TstEngine::groupsInAnyOrderGiveRun_data()
{
    QTest::addColumn<QList<QRect>>("boxes"); // x = 100: an ignored region
    QTest::addColumn<QString>("groups");

    QTest::newRow("apart") << QList<QRect>{{2, 2, 10, 10}, {20, 2, 10, 10}, {40, 2, 10, 10}} << "0|1|2";
    QTest::newRow("touching edges") << QList<QRect>{{2, 2, 10, 10}, {12, 2, 10, 10}} << "0|1";
    QTest::newRow("a chain of overlaps")
        << QList<QRect>{{2, 2, 12, 10}, {12, 2, 12, 10}, {22, 2, 12, 10}} << "0|1|2";
    QTest::newRow("a later region over two")
        << QList<QRect>{{2, 2, 10, 10}, {30, 2, 10, 10}, {8, 4, 26, 6}, {50, 30, 8, 8}} << "0|1|2|3";
    QTest::newRow("a region inside an earlier one, one across it")
        << QList<QRect>{{2, 2, 40, 40}, {10, 10, 8, 8}, {4, 20, 50, 4}, {30, 30, 4, 4}} << "0|1|2|3";
    QTest::newRow("ignored and outside regions are left out")
        << QList<QRect>{{2, 2, 10, 10}, {100, 0, 0, 0}, {200, -50, 10, 10}, {8, 8, 10, 10}, {5, 5, 3, 3}}
        << "0|3|4";
    // A bar that seventeen later ones cross: the overlapping regions are one
    // group, written box by box in their order.
    QList<QRect> bars{{0, 2, 64, 3}};
    QStringList barGroup{"0"};
    for (int k = 0; k < 17; ++k) {
        bars << QRect(1 + 3 * k, 0, 2, 40);
        barGroup << QString::number(k + 1);
    }
    bars << QRect(52, 40, 8, 6);
    QTest::newRow("too many pieces: groups of overlapping regions") << bars << barGroup.join(' ') + "|18";
    bars.insert(1, QRect(54, 10, 8, 8));
    QTest::newRow("too many pieces, groups in the order of their first region")
        << bars << "0 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18|1|19";
}

// The groups beginRun gives, inspected last group first, leave what Run
// leaves: results, defect mask, records.
void TstEngine::groupsInAnyOrderGiveRun()
{
    QFETCH(QList<QRect>, boxes);
    QFETCH(QString, groups);

    cv::Mat frame(48, 64, CV_8UC1);
    cv::randu(frame, 0, 256);
    struct Outcome {
        QList<int> results;
        QByteArray defects;
        QList<int> records;
        QStringList lines;
    };
    const auto outcome = [&](EngineFixture& fx) {
        Outcome o{{int(fx.view->resultOk)}, QByteArray(reinterpret_cast<const char*>(fx.defects().data), 64 * 48), {}, fx.records()};
        for (int j = 0; j < boxes.size(); ++j)
            o.results << int(fx.view->roiOk[0][j]) << fx.view->roiMeasure[0][j];
        for (const param_roi& r : g_listParamROI)
            o.records << r.roiId << r.algorithmResult << r.resultOk;
        return o;
    };
    const auto setUp = [&](EngineFixture& fx) {
        // Dark and bright areas in turn, so an overlap written in another
        // order shows in the mask; the second region is NG.
        for (int j = 0; j < boxes.size(); ++j) {
            const QRect& b = boxes[j];
            const cv::Rect box(b.x(), b.y(), b.width(), b.height());
            if (b.x() == 100)
                fx.addRect(0, RoiFunc::Ignore, cv::Rect(4, 4, 10, 10));
            else if (j % 2)
                fx.addRect(0, RoiFunc::WhiteArea, box, 0, 128, j == 1 ? 0 : 1000);
            else
                fx.addRect(0, RoiFunc::BlackArea, box, 0, 127, 1000);
        }
        fx.engine().VarTrain(0);
        frame.copyTo(fx.gray(fx.view->WorkBufForWrite()));
        fx.engine().ShapeMatch(0);
    };

    EngineFixture whole;
    setUp(whole);
    whole.engine().Run(0, 1);
    const Outcome expected = outcome(whole);

    EngineFixture parts;
    setUp(parts);
    const std::vector<std::vector<int>> got = parts.engine().beginRun(0, 1);
    QStringList text;
    for (const std::vector<int>& g : got) {
        QStringList ids;
        for (int j : g)
            ids << QString::number(j);
        text << ids.join(' ');
    }
    QCOMPARE(text.join('|'), groups);
    CammerRecong::Scratch scratch;
    for (auto g = got.rbegin(); g != got.rend(); ++g)
        parts.engine().inspectGroup(*g, scratch);
    parts.engine().endRun();
    const Outcome o = outcome(parts);
    QCOMPARE(o.results, expected.results);
    QVERIFY(o.defects == expected.defects);
    QCOMPARE(o.records, expected.records);
    QCOMPARE(o.lines, expected.lines);
    QVERIFY(std::count(expected.defects.begin(), expected.defects.end(), char(255)) > 0);
}

QTEST_MAIN(TstEngine)
#include "tst_engine.moc"
