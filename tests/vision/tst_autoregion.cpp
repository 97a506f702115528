// Automatic region proposal from the product and mould-cavity base templates.

#include "enginefixture.h"
#include "vision/autoregion.h"

#include <QtTest>

namespace {

struct Proposal {
    bool made = false;
    AutoRegion region;
};

// Both base templates start as a flat gray of 90, so a test's own painting is the sole difference
// between them. The filter size 4 and alarm area 33 are distinct values that the generated ROI
// must carry over as its first and third parameter.
class RegionFixture : public EngineFixture
{
public:
    RegionFixture() : EngineFixture(320, 240, 1)
    {
        params->filterSize = 4;
        params->alarmArea = 33;
        templ(0, 0).setTo(90);
        templ(1, 0).setTo(90);
    }
};

// The mask pixel of the edit ROI at an image point (0 outside its box).
int maskAt(const EngineFixture& fx, int d, cv::Point p)
{
    const cv::Rect box = fx.edit->RoiBox(d, 0);
    const cv::Mat& m = fx.view->roiMaskEdit[d][0];
    // A mask whose size differs from its box also reads as 0, so such a mismatch fails the checks
    // for 255 instead of reading a wrong pixel.
    if (!box.contains(p) || m.size() != box.size())
        return 0;
    return m.at<uchar>(p.y - box.y, p.x - box.x);
}

} // namespace

class TstAutoRegion : public QObject
{
    Q_OBJECT
private slots:
    void noRegionWithoutDifference_data();
    void noRegionWithoutDifference();
    void oneDifferenceMakesDefectRoi_data();
    void oneDifferenceMakesDefectRoi();
    void separateDifferencesGetOneOutline();
    void sensitivityFromUntruncatedDifference_data();
    void sensitivityFromUntruncatedDifference();
    void detectionWithRoiIsLeftAlone();
    void badTemplatesAreRefused();
};

void TstAutoRegion::noRegionWithoutDifference_data()
{
    QTest::addColumn<int>("specks");
    QTest::newRow("equal templates") << 0;
    QTest::newRow("isolated pixels") << 12;
}

void TstAutoRegion::noRegionWithoutDifference()
{
    QFETCH(int, specks);
    RegionFixture fx;
    // Twelve specks run from (30, 20) to (250, 185), 20 columns and 15 rows apart, so they never
    // touch. Each differs by 160 gray levels, so they must be rejected for their size and not for
    // weak contrast.
    for (int i = 0; i < specks; ++i)
        fx.templ(1, 0).at<uchar>(20 + 15 * i, 30 + 20 * i) = 250;
    // Leaves a value in a slot beyond the ROI count. A refused call that cleared or filled that
    // slot would break the comparison with the snapshot.
    fx.edit->roiParam2[2][0] = 5;
    const auto before = std::make_unique<CammerSingleton>(*fx.edit);
    QVERIFY(!AutogenerateRegion(*fx.view, 2));
    QVERIFY(*fx.edit == *before);
    QVERIFY(fx.view->roiMaskEdit[2][0].empty());
    QCOMPARE(fx.view->repaints, 0);
}

void TstAutoRegion::oneDifferenceMakesDefectRoi_data()
{
    QTest::addColumn<double>("scale"); // display scale view / image
    QTest::newRow("view at image size") << 1.0;
    QTest::newRow("smaller view") << 0.8;
    QTest::newRow("larger view") << 1.5;
}

void TstAutoRegion::oneDifferenceMakesDefectRoi()
{
    QFETCH(double, scale);
    RegionFixture fx;
    // Set after the fixture, whose constructor puts the scale back to 1. The expected box stays
    // the same in the three rows because ROI boxes are compared in image pixels.
    gShowAW = gShowAH = float(scale);
    fx.templ(1, 0)(cv::Rect(100, 80, 60, 50)).setTo(160);
    fx.edit->roiCavity[0] = 3;
    fx.view->selectedRoi = 4;
    QVERIFY(AutogenerateRegion(*fx.view, 1));

    const CammerSingleton& e = *fx.edit;
    QCOMPARE(e.roiCount[1], 1);
    QCOMPARE(e.roiKind[1][0], int(RoiKind::Polygon));
    QCOMPARE(e.roiFunction[1][0], int(RoiFunc::Defect));
    QCOMPARE(e.roiParam1[1][0], 4);
    QCOMPARE(e.roiParam3[1][0], 33);
    QVERIFY(e.roiPolygon[1][0].IsSelected());
    QCOMPARE(e.roiCavity[0], 3);
    QCOMPARE(fx.view->selectedRoi, -1);
    QCOMPARE(fx.view->repaints, 1);
    QVERIFY(e.roiCount[0] == 0 && e.roiCount[2] == 0);

    // The outline encloses the differing block with the dilation's margin,
    // and its mask has the size of its box.
    const cv::Rect box = e.RoiBox(1, 0);
    QCOMPARE(fx.view->roiMaskEdit[1][0].size(), box.size());
    // The block covers x 100 to 159 and y 80 to 129. The first two points are its opposite
    // corners; (85, 105) lies 15 pixels left of it and is reached only through the margin.
    for (cv::Point p : {cv::Point(100, 80), cv::Point(159, 129), cv::Point(130, 105), cv::Point(85, 105)})
        QVERIFY2(maskAt(fx, 1, p) == 255, qPrintable(QString("%1,%2").arg(p.x).arg(p.y)));
    QCOMPARE(maskAt(fx, 1, cv::Point(250, 200)), 0);
    // Limits the margin too: less than 80 pixels may be added to the block's width of 60 and to
    // its height of 50.
    QVERIFY(box.width < 140 && box.height < 130);
}

void TstAutoRegion::separateDifferencesGetOneOutline()
{
    RegionFixture fx;
    // One block is 110 levels brighter than the base and the other 80 darker, so both signs of
    // difference have to count.
    fx.templ(1, 0)(cv::Rect(30, 30, 40, 40)).setTo(200);
    fx.templ(1, 0)(cv::Rect(230, 160, 40, 40)).setTo(10);
    QVERIFY(AutogenerateRegion(*fx.view, 0));
    QCOMPARE(fx.edit->roiCount[0], 1);
    // One convex outline around both, so the space between them is inside too.
    for (cv::Point p : {cv::Point(50, 50), cv::Point(250, 180), cv::Point(150, 115)})
        QVERIFY(maskAt(fx, 0, p) == 255);
}

void TstAutoRegion::sensitivityFromUntruncatedDifference_data()
{
    QTest::addColumn<int>("gray");
    QTest::addColumn<int>("difference");
    QTest::newRow("difference 30") << 120 << 30;
    QTest::newRow("difference 100") << 190 << 100;
    QTest::newRow("difference 160") << 250 << 160;
}

void TstAutoRegion::sensitivityFromUntruncatedDifference()
{
    QFETCH(int, gray);
    QFETCH(int, difference);
    RegionFixture fx;
    fx.templ(1, 0)(cv::Rect(100, 80, 60, 50)).setTo(gray);
    AutoRegion r;
    QVERIFY(ProposeAutoRegion(fx.templ(0, 0), fx.templ(1, 0), 4, 33, &r));
    // m * w * h / nz with m the truncated mean of the box: the mean
    // difference of the differing pixels, a little less for the truncation.
    const int nz = 60 * 50;
    // Integer division drops the fraction of m. With difference 30 and a box of 101 x 91, m is
    // 90000 / 9191 = 9, the scaled mean is 82719 / 3000 = 27, and a fifth of it gives 5 instead of
    // 6.
    const int64_t m = int64_t(difference) * nz / (int64_t(r.box.width) * r.box.height);
    const int expected = int(double(m * r.box.width * r.box.height / nz) * 0.2);
    QCOMPARE(r.param2, expected);
    // The tolerance of 3 covers both truncations: in a box of 18000 pixels, one lost level of m
    // costs 6 levels of mean difference, or 1.2 in the result.
    QVERIFY(r.param2 > difference / 5 - 3 && r.param2 <= difference / 5);
}

void TstAutoRegion::detectionWithRoiIsLeftAlone()
{
    RegionFixture fx;
    fx.templ(1, 0)(cv::Rect(100, 80, 60, 50)).setTo(200);
    // The ROI goes to the edit copy, which is where the proposal would be written. The templates
    // differ strongly, so the refusal cannot come from a lack of difference.
    fx.addRect(3, RoiFunc::Spot, cv::Rect(10, 10, 20, 20), 1, 2, 3, true);
    const auto before = std::make_unique<CammerSingleton>(*fx.edit);
    QVERIFY(!AutogenerateRegion(*fx.view, 3));
    QVERIFY(!AutogenerateRegion(*fx.view, 8));
    QVERIFY(*fx.edit == *before);
}

void TstAutoRegion::badTemplatesAreRefused()
{
    AutoRegion r;
    const cv::Mat a(240, 320, CV_8UC1, cv::Scalar(0));
    // An empty image, a different height and a different channel count are refused in turn. The
    // latter two are filled with 255 against 0, so a comparison that went ahead would find the
    // largest possible difference.
    QVERIFY(!ProposeAutoRegion(a, cv::Mat(), 1, 1, &r));
    QVERIFY(!ProposeAutoRegion(a, cv::Mat(200, 320, CV_8UC1, cv::Scalar(255)), 1, 1, &r));
    QVERIFY(!ProposeAutoRegion(a, cv::Mat(240, 320, CV_8UC3, cv::Scalar(255)), 1, 1, &r));
    QVERIFY(r.polygon.empty());
}

QTEST_MAIN(TstAutoRegion)
#include "tst_autoregion.moc"
