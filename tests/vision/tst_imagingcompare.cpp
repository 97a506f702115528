// Defect comparison (GrayMatch) and similarity scoring (SURF) against good
// templates, on textured regions with camera noise.

#include "tst_imagingsynth.h"
#include "vision/imaging/cblobresult.h"
#include "vision/imaging/graymatch.h"
#include "vision/imaging/smoothing.h"
#include "vision/imaging/surf.h"

#include <QtTest>

namespace {

const cv::Size kRoi(200, 150);
const double kNoise = 5.0;

// The engine's filter step after the comparison: an opening with a small
// elliptic element, then the blobs.
CBlobResult defects(const cv::Mat& out, int k = 3)
{
    cv::Mat opened;
    const cv::Mat e = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
    cv::morphologyEx(out, opened, cv::MORPH_OPEN, e, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    return CBlobResult(opened);
}

// The area of the blobs after the filter step: in all, and of those within
// two pixels of `spot` (the smoothing spreads a defect that far).
struct BlobAreas {
    double all = 0, onSpot = 0;
};

BlobAreas blobAreas(const cv::Mat& out, const cv::Rect& spot)
{
    BlobAreas a;
    const cv::Rect near(spot.x - 2, spot.y - 2, spot.width + 4, spot.height + 4);
    const CBlobResult blobs = defects(out);
    for (const CBlob* b : blobs.blobs) {
        a.all += b->Area();
        if ((b->GetBoundingBox() & near) == b->GetBoundingBox())
            a.onSpot += b->Area();
    }
    return a;
}

cv::Mat withPatch(const cv::Mat& img, const cv::Rect& r, int delta)
{
    cv::Mat out = img.clone();
    cv::Mat p = out(r);
    cv::add(p, cv::Scalar(delta > 0 ? delta : 0), p);
    cv::subtract(p, cv::Scalar(delta < 0 ? -delta : 0), p);
    return out;
}

cv::Mat brighter(const cv::Mat& img, int delta)
{
    cv::Mat out;
    img.convertTo(out, CV_8U, 1.0, delta);
    return out;
}

} // namespace

class TestImagingCompare : public QObject
{
    Q_OBJECT

private slots:
    void smoothingMatchesBinomialFilter_data();
    void smoothingMatchesBinomialFilter();
    void relitRowsMatchTheirMapping_data();
    void relitRowsMatchTheirMapping();
    void patchIsFound_data();
    void patchIsFound();
    void lightingSpreadWidensTolerance_data();
    void lightingSpreadWidensTolerance();
    void lightingChangeIsHeld_data();
    void lightingChangeIsHeld();
    void lightingFitSkipsTheDefect_data();
    void lightingFitSkipsTheDefect();
    void smoothLightIsFollowed_data();
    void smoothLightIsFollowed();
    void misalignmentRoomFollowsTheShift_data();
    void misalignmentRoomFollowsTheShift();
    void defectBesideAStrongEdge_data();
    void defectBesideAStrongEdge();
    void smallDefectOnFineTexture_data();
    void smallDefectOnFineTexture();
    void placeIsChosenUnderTheLight_data();
    void placeIsChosenUnderTheLight();
    void clippedGraysAreJudgedOneWay_data();
    void clippedGraysAreJudgedOneWay();
    void fadingDefectKeepsItsSize_data();
    void fadingDefectKeepsItsSize();
    void retrainingMatchesAFreshModel();
    void maskedPixelsNeverReport();
    void grayMatchRefusesBadInput();
    void similarityScores_data();
    void similarityScores();
    void similarityOutlinesTheChange();
    void similarityRefusesBadInput();
    void similarityIgnoresMaskedPixels();
};

void TestImagingCompare::smoothingMatchesBinomialFilter_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("one pixel") << 1 << 1;
    QTest::newRow("one row") << 37 << 1;
    QTest::newRow("odd width, vector tail") << 45 << 7;
    QTest::newRow("wide") << 200 << 9;
}

void TestImagingCompare::smoothingMatchesBinomialFilter()
{
    QFETCH(int, w);
    QFETCH(int, h);
    cv::Mat big(h + 4, w + 6, CV_8UC1);
    cv::randu(big, 0, 256);
    const cv::Mat img = big(cv::Rect(3, 2, w, h)); // a view, rows not contiguous
    cv::Mat mine, ref, diff;
    imaging::smooth3x3(img, mine);
    cv::GaussianBlur(img, ref, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::absdiff(mine, ref, diff);
    double worst = 0;
    cv::minMaxLoc(diff, nullptr, &worst);
    QVERIFY(worst <= 1); // rounding only
}

void TestImagingCompare::relitRowsMatchTheirMapping_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("gain");
    QTest::newRow("none") << 0.0 << 1.0;
    QTest::newRow("10 brighter") << 10.0 << 1.0;
    QTest::newRow("20 darker, gain 1.2") << -20.0 << 1.2;
    QTest::newRow("30 brighter, gain 0.8") << 30.0 << 0.8;
}

void TestImagingCompare::relitRowsMatchTheirMapping()
{
    // Row y smoothed and mapped by (v - offset) / gain, saturated.
    QFETCH(double, offset);
    QFETCH(double, gain);
    cv::Mat img(5, 45, CV_8UC1); // 45: a vector part and a tail
    cv::randu(img, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(img, smooth, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    imaging::RowSmoother rows(img);
    for (int y = 0; y < img.rows; ++y) {
        const uchar* r = rows.row(y, int(std::lround(16 * offset)), int(std::lround(8192 / gain)));
        for (int x = 0; x < img.cols; ++x) {
            const double want = std::clamp((smooth.at<uchar>(y, x) - offset) / gain, 0.0, 255.0);
            QVERIFY2(std::abs(r[x] - want) <= 1.5,
                     qPrintable(QString("%1 %2: %3 %4").arg(x).arg(y).arg(r[x]).arg(want)));
        }
    }
}

void TestImagingCompare::patchIsFound_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("exactBox");
    QTest::newRow("60 brighter, sensitivity 25") << 60 << 25 << true << true;
    QTest::newRow("60 darker, sensitivity 25") << -60 << 25 << true << true;
    QTest::newRow("20 brighter, sensitivity 25") << 20 << 25 << false << false;
    QTest::newRow("20 brighter, sensitivity 10") << 20 << 10 << true << false;
    QTest::newRow("20 darker, sensitivity 10") << -20 << 10 << true << false;
    QTest::newRow("no patch, sensitivity 10") << 0 << 10 << false << false;
}

void TestImagingCompare::patchIsFound()
{
    QFETCH(int, delta);
    QFETCH(int, sensitivity);
    QFETCH(bool, found);
    QFETCH(bool, exactBox);
    const cv::Mat scene = synth::texture(kRoi, 101);
    const cv::Rect patch(120, 70, 10, 10);
    // Several frames, so that one lucky noise draw cannot carry the case.
    for (int round = 0; round < 5; ++round) {
        GrayMatch gm;
        QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
        QVERIFY(gm.AddTemp(synth::noisy(scene, kNoise, 200 + round)));
        QVERIFY(gm.AddTemp(synth::noisy(scene, kNoise, 300 + round)));
        QVERIFY(gm.Train(sensitivity, 2, 100, 150));
        QVERIFY(gm.IsValid());
        const cv::Mat frame = withPatch(synth::noisy(scene, kNoise, 400 + round), patch, delta);
        cv::Mat out(kRoi, CV_8UC1, cv::Scalar(7));
        QVERIFY(gm.Match(frame, out));
        const CBlobResult blobs = defects(out);
        if (!found) {
            QCOMPARE(blobs.GetNumBlobs(), 0);
            continue;
        }
        // The edge of a marked patch is taken with it: under this much
        // noise a pixel just beside it may be too, never more.
        const cv::Rect beside(patch.x - 1, patch.y - 1, patch.width + 2, patch.height + 2);
        if (exactBox) {
            QCOMPARE(blobs.GetNumBlobs(), 1);
            const cv::Rect box = blobs.GetBlob(0)->GetBoundingBox();
            QVERIFY((box & patch) == patch);
            QVERIFY((box & beside) == box);
            continue;
        }
        // A faint patch may come out in pieces, but all on it.
        QVERIFY(blobs.GetNumBlobs() >= 1);
        double area = 0;
        for (const CBlob* b : blobs.blobs) {
            QVERIFY((b->GetBoundingBox() & beside) == b->GetBoundingBox());
            area += b->Area();
        }
        QVERIFY2(area >= 40, qPrintable(QString::number(area)));
    }
}

void TestImagingCompare::lightingSpreadWidensTolerance_data()
{
    QTest::addColumn<int>("secondTemplate"); // brightness of the second template, -1 = only one
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<int>("frameLight");
    QTest::addColumn<bool>("flagged");
    QTest::newRow("one template, frame 30 brighter") << -1 << 2 << 30 << true;
    QTest::newRow("templates 0 and 30, frame 30 brighter") << 30 << 2 << 30 << false;
    QTest::newRow("templates 0 and 30, frame 15 brighter") << 30 << 2 << 15 << false;
    QTest::newRow("templates 0 and 30, frame 70 brighter, multiplier 2") << 30 << 2 << 70 << false;
    QTest::newRow("templates 0 and 30, frame 70 brighter, multiplier 0") << 30 << 0 << 70 << true;
    QTest::newRow("templates 0 and 30, frame 120 brighter, multiplier 2") << 30 << 2 << 120 << true;
}

void TestImagingCompare::lightingSpreadWidensTolerance()
{
    QFETCH(int, secondTemplate);
    QFETCH(int, multiplier);
    QFETCH(int, frameLight);
    QFETCH(bool, flagged);
    cv::Mat scene;
    synth::texture(kRoi, 111).convertTo(scene, CV_8U, 0.5, 20); // darker scene: room for light
    GrayMatch gm;
    QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    QVERIFY(gm.AddTemp(synth::noisy(scene, kNoise, 1)));
    if (secondTemplate >= 0)
        QVERIFY(gm.AddTemp(synth::noisy(brighter(scene, secondTemplate), kNoise, 2)));
    QVERIFY(gm.Train(25, multiplier, 100, 150));
    cv::Mat out;
    QVERIFY(gm.Match(synth::noisy(brighter(scene, frameLight), kNoise, 3), out));
    const double share = cv::countNonZero(out) / double(out.total());
    if (flagged)
        QVERIFY2(share > 0.5, qPrintable(QString::number(share)));
    else
        QVERIFY2(share < 0.001, qPrintable(QString::number(share)));
}

void TestImagingCompare::lightingChangeIsHeld_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("patch");      // gray change of a 12 x 12 defect, 0 = none
    QTest::addColumn<QString>("expect"); // "clean", "patch" (found, nothing else) or "all"
    QTest::newRow("18 brighter") << 1.0 << 18 << 0 << "clean";
    QTest::newRow("20 darker") << 1.0 << -20 << 0 << "clean";
    QTest::newRow("gain 1.15") << 1.15 << 0 << 0 << "clean";
    QTest::newRow("gain 0.85, 18 brighter") << 0.85 << 18 << 0 << "clean";
    QTest::newRow("18 brighter, defect 40 brighter") << 1.0 << 18 << 40 << "patch";
    QTest::newRow("20 darker, defect 40 darker") << 1.0 << -20 << -40 << "patch";
    QTest::newRow("gain 1.15, defect 40 darker") << 1.15 << 0 << -40 << "patch";
    QTest::newRow("40 brighter: beyond what is taken out") << 1.0 << 40 << 0 << "all";
    QTest::newRow("gain 1.6: beyond what is taken out") << 1.6 << 0 << 0 << "all";
}

void TestImagingCompare::lightingChangeIsHeld()
{
    // A moderate change of the lighting is taken out before the comparison,
    // so that the sensitivity (15 here) stays for the defects; a large one
    // is not.
    QFETCH(double, gain);
    QFETCH(int, offset);
    QFETCH(int, patch);
    QFETCH(QString, expect);
    cv::Mat scene;
    synth::texture(kRoi, 131).convertTo(scene, CV_8U, 0.6, 50); // room for the light both ways
    const cv::Rect spot(80, 60, 12, 12);
    GrayMatch gm;
    QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    for (int t = 0; t < 3; ++t)
        QVERIFY(gm.AddTemp(synth::noisy(scene, kNoise, 10 + t)));
    QVERIFY(gm.Train(15, 2, 100, 150));
    cv::Mat lit;
    withPatch(scene, spot, patch).convertTo(lit, CV_8U, gain, offset);
    cv::Mat out;
    QVERIFY(gm.Match(synth::noisy(lit, kNoise, 20), out));
    const CBlobResult blobs = defects(out);
    if (expect == "all") {
        QVERIFY2(cv::countNonZero(out) > int(out.total() / 2), qPrintable(QString::number(cv::countNonZero(out))));
        return;
    }
    if (expect == "clean") {
        QCOMPARE(blobs.GetNumBlobs(), 0);
        return;
    }
    QVERIFY(blobs.GetNumBlobs() >= 1);
    double area = 0;
    for (const CBlob* b : blobs.blobs) {
        QVERIFY((b->GetBoundingBox() & spot) == b->GetBoundingBox());
        area += b->Area();
    }
    QVERIFY2(area >= 100, qPrintable(QString::number(area)));
}

void TestImagingCompare::lightingFitSkipsTheDefect_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("patch"); // gray change of a defect over a fifth of the region
    QTest::newRow("15 brighter, defect 40 brighter") << 1.0 << 15 << 40;
    QTest::newRow("15 darker, defect 40 brighter") << 1.0 << -15 << 40;
    QTest::newRow("gain 1.1, defect 40 darker") << 1.1 << 0 << -40;
    QTest::newRow("gain 0.9, 10 brighter, defect 40 darker") << 0.9 << 10 << -40;
}

void TestImagingCompare::lightingFitSkipsTheDefect()
{
    // A defect that covers a fifth of a small region under a changed light:
    // the lighting is measured on the rest, so the defect shows whole at a
    // fine sensitivity and nothing else does.
    QFETCH(double, gain);
    QFETCH(int, offset);
    QFETCH(int, patch);
    const cv::Size size(80, 60);
    cv::Mat scene;
    synth::texture(size, 181).convertTo(scene, CV_8U, 0.5, 60);
    const cv::Rect spot(30, 20, 36, 27);
    GrayMatch gm;
    QVERIFY(gm.Create(size.width, size.height, cv::Mat(), 0));
    for (int t = 0; t < 3; ++t)
        QVERIFY(gm.AddTemp(synth::noisy(scene, 2, 60 + t)));
    QVERIFY(gm.Train(10, 2, 100, 150));
    cv::Mat lit;
    withPatch(scene, spot, patch).convertTo(lit, CV_8U, gain, offset);
    cv::Mat out;
    QVERIFY(gm.Match(synth::noisy(lit, 2, 70), out));
    const cv::Rect near(spot.x - 2, spot.y - 2, spot.width + 4, spot.height + 4);
    cv::Mat outside = out.clone();
    outside(near).setTo(0);
    QCOMPARE(cv::countNonZero(outside), 0);
    const int inside = cv::countNonZero(out(spot));
    QVERIFY2(inside >= spot.area() * 9 / 10, qPrintable(QString::number(inside)));
}

void TestImagingCompare::smoothLightIsFollowed_data()
{
    QTest::addColumn<double>("vignette"); // light lost at the region's corners
    QTest::addColumn<double>("gradient"); // gray levels from one side to the other
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<int>("patch"); // gray change of a 12 x 12 defect, 0 = none
    QTest::newRow("vignette 15 %, sensitivity 10") << 0.15 << 0.0 << 10 << 0;
    QTest::newRow("gradient 60 levels, sensitivity 25") << 0.0 << 60.0 << 25 << 0;
    QTest::newRow("both, sensitivity 25") << 0.12 << -50.0 << 25 << 0;
    QTest::newRow("gradient 60 levels, defect 40 brighter") << 0.0 << 60.0 << 25 << 40;
    QTest::newRow("vignette 15 %, defect 40 darker") << 0.15 << 0.0 << 25 << -40;
}

void TestImagingCompare::smoothLightIsFollowed()
{
    // Light that varies smoothly across a large region (a vignette, a
    // gradient) is measured with the rest of the light: the clean region
    // stays clean at a fine sensitivity, and a small defect still shows.
    QFETCH(double, vignette);
    QFETCH(double, gradient);
    QFETCH(int, sensitivity);
    QFETCH(int, patch);
    const cv::Size size(320, 240);
    const cv::Mat scene = synth::texture(size, 191);
    const cv::Rect spot(150, 110, 12, 12);
    GrayMatch gm;
    QVERIFY(gm.Create(size.width, size.height, cv::Mat(), 0));
    for (int t = 0; t < 3; ++t)
        QVERIFY(gm.AddTemp(synth::noisy(scene, 2, 80 + t)));
    QVERIFY(gm.Train(sensitivity, 2, 100, 150));
    cv::Mat f;
    withPatch(scene, spot, patch).convertTo(f, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double xn = 2.0 * x / (size.width - 1) - 1, yn = 2.0 * y / (size.height - 1) - 1;
            float& v = f.at<float>(y, x);
            v = float(v * (1 - vignette * (xn * xn + yn * yn) / 2) + gradient / 2 * xn);
        }
    cv::Mat lit, out;
    f.convertTo(lit, CV_8U);
    QVERIFY(gm.Match(synth::noisy(lit, 2, 90), out));
    const auto [area, onSpot] = blobAreas(out, spot);
    const QString what = QString("area %1, on the defect %2").arg(area).arg(onSpot);
    if (patch == 0)
        QVERIFY2(area <= 20, qPrintable(what));
    else
        QVERIFY2(onSpot >= 100 && area - onSpot <= 20, qPrintable(what));
}

void TestImagingCompare::misalignmentRoomFollowsTheShift_data()
{
    QTest::addColumn<double>("shift"); // pixels, across and down
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<int>("patch"); // gray change of a 10 x 10 defect, 0 = none
    QTest::newRow("aligned") << 0.0 << 5 << 0;
    QTest::newRow("off by 0.5 px") << 0.5 << 5 << 0;
    QTest::newRow("off by 0.9 px") << 0.9 << 5 << 0;
    QTest::newRow("aligned, defect 20 brighter") << 0.0 << 5 << 20;
    QTest::newRow("off by 0.9 px, defect 30 darker") << 0.9 << 5 << -30;
}

void TestImagingCompare::misalignmentRoomFollowsTheShift()
{
    // The room for misalignment follows the shift the comparison measures: a
    // frame off by most of a pixel at a fine sensitivity flags (almost)
    // nothing along the texture's edges, where three quarters of the
    // neighbour step would flag about 1 %; defects still show.
    QFETCH(double, shift);
    QFETCH(int, sensitivity);
    QFETCH(int, patch);
    const cv::Mat scene = synth::texture(kRoi, 141);
    const cv::Rect spot(90, 70, 10, 10);
    GrayMatch gm;
    QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    for (int t = 0; t < 3; ++t)
        QVERIFY(gm.AddTemp(synth::noisy(scene, 1, 30 + t)));
    QVERIFY(gm.Train(sensitivity, 2, 100, 150));
    const cv::Mat frame
        = synth::noisy(synth::moved(withPatch(scene, spot, patch), {100, 75}, 0.0, {shift, shift}), 1, 40);
    cv::Mat out;
    QVERIFY(gm.Match(frame, out));
    if (patch == 0) {
        QVERIFY2(cv::countNonZero(out) <= int(out.total() / 500), qPrintable(QString::number(cv::countNonZero(out))));
        return;
    }
    // The smoothing spreads a quarter of the patch into the pixels around
    // it, which a fine sensitivity may report: blobs within two pixels of the
    // patch count.
    const double inside = blobAreas(out, spot).onSpot;
    QVERIFY2(inside >= 60, qPrintable(QString::number(inside)));
}

void TestImagingCompare::defectBesideAStrongEdge_data()
{
    QTest::addColumn<double>("shift"); // of the frame across the edge, pixels
    QTest::addColumn<int>("patch");    // gray change of a 12 x 12 defect on the edge, 0 = none
    QTest::addColumn<bool>("ng");      // as the engine decides: filter 3, alarm area 100
    QTest::newRow("aligned") << 0.0 << 0 << false;
    QTest::newRow("aligned, defect 40 brighter on the edge") << 0.0 << 40 << true;
    QTest::newRow("aligned, defect 40 darker on the edge") << 0.0 << -40 << true;
    QTest::newRow("off by 0.5 px") << 0.5 << 0 << false;
    QTest::newRow("off by 1 px") << 1.0 << 0 << false;
    QTest::newRow("off by 1 px the other way") << -1.0 << 0 << false;
}

void TestImagingCompare::defectBesideAStrongEdge()
{
    // A plain region split by one strong edge (60 | 200), a defect of 40
    // gray levels across it, sensitivity 25. In a well-aligned frame the
    // comparison leaves no room along the edge, so the whole defect shows,
    // also its half beside the edge; a frame that really is off by up to a
    // pixel gets the room the edge then needs and stays clean.
    QFETCH(double, shift);
    QFETCH(int, patch);
    QFETCH(bool, ng);
    const cv::Size size(120, 90);
    cv::Mat scene(size, CV_8UC1, cv::Scalar(60));
    scene(cv::Rect(60, 0, 60, 90)).setTo(200);
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 0.7);
    const cv::Rect spot(54, 39, 12, 12);
    for (int round = 0; round < 4; ++round) {
        GrayMatch gm;
        QVERIFY(gm.Create(size.width, size.height, cv::Mat(), 0));
        for (int t = 0; t < 3; ++t)
            QVERIFY(gm.AddTemp(synth::noisy(scene, 2, 50 + 10 * round + t)));
        QVERIFY(gm.Train(25, 2, 100, 150));
        const cv::Mat part = withPatch(scene, spot, patch);
        const cv::Mat frame = synth::noisy(synth::moved(part, {60, 45}, 0.0, {shift, 0.0}), 2, 90 + round);
        cv::Mat out;
        QVERIFY(gm.Match(frame, out));
        const auto [area, onSpot] = blobAreas(out, spot);
        const QString what = QString("round %1: area %2, on the defect %3").arg(round).arg(area).arg(onSpot);
        if (ng)
            QVERIFY2(onSpot > 100 && onSpot == area, qPrintable(what));
        else
            QVERIFY2(area <= 100, qPrintable(what));
    }
}

void TestImagingCompare::smallDefectOnFineTexture_data()
{
    QTest::addColumn<int>("offset"); // light change of the frame
    QTest::addColumn<int>("patch");  // gray change of a 12 x 12 defect, 0 = none
    QTest::newRow("defect 40 brighter") << 0 << 40;
    QTest::newRow("defect 40 darker") << 0 << -40;
    QTest::newRow("10 brighter, defect 40 darker") << 10 << -40;
    QTest::newRow("clean, 10 brighter") << 10 << 0;
    QTest::newRow("clean, 10 darker") << -10 << 0;
}

void TestImagingCompare::smallDefectOnFineTexture()
{
    // A fine texture of high contrast (grains of a pixel or two, standard
    // deviation about 40) seen through a slightly soft lens, three templates,
    // a frame a quarter pixel off, sensitivity 25 and the engine's filter 3:
    // a 12 x 12 defect of 40 gray levels keeps most of its 144 pixels after
    // the opening (well above the alarm area of 100), though the smoothing
    // softens its edge, and a clean frame under a light change of 10 shows
    // nothing.
    QFETCH(int, offset);
    QFETCH(int, patch);
    const cv::Size size(160, 120);
    const cv::Rect spot(70, 50, 12, 12);
    for (int round = 0; round < 4; ++round) {
        cv::RNG rng(77 + uint64_t(round));
        cv::Mat grain(size, CV_32F);
        rng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
        cv::GaussianBlur(grain, grain, cv::Size(0, 0), 0.9);
        cv::Scalar mean, sd;
        cv::meanStdDev(grain, mean, sd);
        const cv::Mat scene = (grain - mean[0]) * (40.0 / sd[0]) + 128.0;
        cv::Mat seen;
        cv::GaussianBlur(scene, seen, cv::Size(0, 0), 0.6); // the lens
        GrayMatch gm;
        QVERIFY(gm.Create(size.width, size.height, cv::Mat(), 0));
        for (int t = 0; t < 3; ++t)
            QVERIFY(gm.AddTemp(synth::noisy(seen, 2, 500 + 10 * uint64_t(round) + uint64_t(t))));
        QVERIFY(gm.Train(25, 2, 100, 150));
        cv::Mat part = scene + offset;
        part(spot) += patch;
        part = synth::moved(part, {80, 60}, 0.0, {0.25, -0.25});
        cv::GaussianBlur(part, part, cv::Size(0, 0), 0.6);
        cv::Mat out;
        QVERIFY(gm.Match(synth::noisy(part, 2, 600 + uint64_t(round)), out));
        const auto [area, onSpot] = blobAreas(out, spot);
        const QString what = QString("round %1: area %2, on the defect %3").arg(round).arg(area).arg(onSpot);
        if (patch != 0)
            QVERIFY2(onSpot >= 125 && onSpot == area, qPrintable(what));
        else
            QVERIFY2(area == 0, qPrintable(what));
    }
}

void TestImagingCompare::placeIsChosenUnderTheLight_data()
{
    QTest::addColumn<bool>("lights");   // small bright lights on a ground, else soft texture
    QTest::addColumn<QPoint>("shift");  // of the frame against the template, whole pixels
    QTest::addColumn<double>("offset"); // light change
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("gradient"); // gray levels across the frame
    QTest::addColumn<double>("angle");    // of the gradient, degrees
    for (const bool lights : {true, false}) {
        const QString what = lights ? QStringLiteral("lights, ") : QStringLiteral("texture, ");
        QTest::newRow(qPrintable(what + "as taken")) << lights << QPoint(1, 0) << 0.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow(qPrintable(what + "20 darker")) << lights << QPoint(0, -1) << -20.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow(qPrintable(what + "gain 1.15")) << lights << QPoint(-1, 0) << 0.0 << 1.15 << 0.0 << 0.0;
        QTest::newRow(qPrintable(what + "gradient across")) << lights << QPoint(0, 1) << 0.0 << 1.0 << 80.0 << 0.0;
        QTest::newRow(qPrintable(what + "gradient down")) << lights << QPoint(1, 0) << 0.0 << 1.0 << -80.0 << 90.0;
        QTest::newRow(qPrintable(what + "gradient aslant")) << lights << QPoint(-1, 0) << 0.0 << 1.0 << 80.0 << 35.0;
    }
}

void TestImagingCompare::placeIsChosenUnderTheLight()
{
    // A region without positioning finds its place among the whole-pixel
    // shifts around where its template was taken. The light that the
    // comparison takes out (an offset, a gain, a gradient across the
    // region) moves no place: the frame, moved by a pixel, is compared where
    // the part lies.
    QFETCH(bool, lights);
    QFETCH(QPoint, shift);
    QFETCH(double, offset);
    QFETCH(double, gain);
    QFETCH(double, gradient);
    QFETCH(double, angle);
    const cv::Size size(480, 400);
    const cv::Rect box(40, 40, 400, 320);
    const cv::Mat scene = lights ? synth::lights(size, 60, 61) : synth::texture(size, 62);
    GrayMatch gm;
    QVERIFY(gm.Create(box.width, box.height, cv::Mat(), 0));
    QVERIFY(gm.AddTemp(synth::noisy(scene, 2, 63)(box)));
    QVERIFY(gm.Train(25, 2, 100, 150));
    cv::Mat f;
    synth::moved(scene, cv::Point2d(240, 200), 0.0, cv::Point2d(shift.x(), shift.y())).convertTo(f, CV_32F);
    const double c = std::cos(angle * CV_PI / 180), s = std::sin(angle * CV_PI / 180);
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
            float& v = f.at<float>(y, x);
            v = float(v * gain + offset + gradient * ((x - 240.0) * c + (y - 200.0) * s) / 480.0);
        }
    const cv::Mat frame = synth::noisy(f, 2, 64);
    const cv::Point found = gm.Place(frame(box));
    QCOMPARE(QPoint(found.x, found.y), shift);
    cv::Mat out;
    QVERIFY(gm.Match(frame(box), out, true));
    const auto [area, onSpot] = blobAreas(out, cv::Rect());
    QVERIFY2(area == 0, qPrintable(QString("area %1").arg(area)));
}

void TestImagingCompare::clippedGraysAreJudgedOneWay_data()
{
    QTest::addColumn<int>("level");  // the scene's mean gray
    QTest::addColumn<int>("offset"); // light change of the frame
    QTest::addColumn<int>("patch");  // gray change of a 12 x 12 defect, 0 = none
    QTest::newRow("bright part, 20 brighter") << 215 << 20 << 0;
    QTest::newRow("dark part, 20 darker") << 40 << -20 << 0;
    QTest::newRow("bright part, 20 brighter, defect 60 darker") << 215 << 20 << -60;
    QTest::newRow("dark part, 20 darker, defect 60 brighter") << 40 << -20 << 60;
}

void TestImagingCompare::clippedGraysAreJudgedOneWay()
{
    // A part whose brightest (darkest) places the camera clips once the
    // light is 20 brighter (darker), sensitivity 10. The light is taken out,
    // but a clipped gray only tells that the part is at least (at most) that
    // bright: it is not a defect of the other sign. A real defect there
    // still shows.
    QFETCH(int, level);
    QFETCH(int, offset);
    QFETCH(int, patch);
    cv::Mat scene;
    synth::texture(kRoi, 151).convertTo(scene, CV_8U, 0.4, level - 0.4 * 128);
    const cv::Rect spot(90, 70, 12, 12);
    GrayMatch gm;
    QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    for (int t = 0; t < 3; ++t)
        QVERIFY(gm.AddTemp(synth::noisy(scene, 2, 40 + t)));
    QVERIFY(gm.Train(10, 2, 100, 150));
    cv::Mat lit; // the camera clips after the light and the noise
    withPatch(scene, spot, patch).convertTo(lit, CV_32F, 1.0, offset);
    const cv::Mat frame = synth::noisy(lit, 2, 50);
    QVERIFY(cv::countNonZero(frame == (offset > 0 ? 255 : 0)) > 1000); // the clipping is real
    cv::Mat out;
    QVERIFY(gm.Match(frame, out));
    const auto [area, onSpot] = blobAreas(out, spot);
    const QString what = QString("area %1, on the defect %2").arg(area).arg(onSpot);
    if (patch != 0)
        QVERIFY2(onSpot > 100 && onSpot == area, qPrintable(what));
    else
        QVERIFY2(area == 0, qPrintable(what));
}

void TestImagingCompare::fadingDefectKeepsItsSize_data()
{
    QTest::addColumn<int>("patch"); // gray change of a 12 x 12 defect, 0 = none; darker on the mirrored part
    QTest::addColumn<bool>("ng");   // as the engine decides: filter 3, alarm area 100
    QTest::newRow("defect 40 brighter, fading into white") << 40 << true;
    QTest::newRow("defect 40 darker, fading into black") << -40 << true;
    QTest::newRow("clean") << 0 << false;
    QTest::newRow("clean, mirrored") << 1 << false;
}

void TestImagingCompare::fadingDefectKeepsItsSize()
{
    // A part whose gray rises steeply towards white across a 12 x 12 defect
    // of 40 gray levels (or falls towards black under a darker one): the
    // defect's lower rows meet the end of the gray scale, so its step fades
    // from 40 to about 15 levels. Its strong rows are marked, and the mark
    // follows the fading rows that still lie clearly outside their band, so
    // that the defect keeps its size beyond the alarm area; a clean frame
    // of the part shows nothing. Sensitivity 25, a soft lens, noise 2.
    QFETCH(int, patch);
    QFETCH(bool, ng);
    const cv::Size size(120, 90);
    const cv::Rect spot(54, 39, 12, 12);
    const bool mirrored = patch < 0 || patch == 1;
    cv::Mat ramp(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        ramp.row(y).setTo(std::clamp(200.0 + 3.6 * (y - spot.y), 0.0, 255.0));
    for (int round = 0; round < 4; ++round) {
        cv::Mat part = ramp.clone();
        if (patch != 1)
            part(spot) += std::abs(patch);
        cv::min(part, 255.0, part);
        if (mirrored)
            part = 255.0 - part;
        cv::Mat good = mirrored ? 255.0 - ramp : ramp;
        cv::GaussianBlur(good, good, cv::Size(0, 0), 0.6);
        GrayMatch gm;
        QVERIFY(gm.Create(size.width, size.height, cv::Mat(), 0));
        for (int t = 0; t < 3; ++t)
            QVERIFY(gm.AddTemp(synth::noisy(good, 2, 700 + 10 * uint64_t(round) + uint64_t(t))));
        QVERIFY(gm.Train(25, 2, 100, 150));
        cv::GaussianBlur(part, part, cv::Size(0, 0), 0.6);
        cv::Mat out;
        QVERIFY(gm.Match(synth::noisy(part, 2, 800 + uint64_t(round)), out));
        const auto [area, onSpot] = blobAreas(out, spot);
        const QString what = QString("round %1: area %2, on the defect %3").arg(round).arg(area).arg(onSpot);
        if (ng)
            QVERIFY2(onSpot > 100 && onSpot == area, qPrintable(what));
        else
            QVERIFY2(area == 0, qPrintable(what));
    }
}

void TestImagingCompare::retrainingMatchesAFreshModel()
{
    // Training again (another sensitivity, one more template) leaves nothing
    // of the earlier training behind.
    const cv::Mat first = synth::texture(kRoi, 151);
    const cv::Mat second = synth::moved(first, {100, 75}, 0.0, {1.5, 1.0});
    GrayMatch again, fresh;
    QVERIFY(again.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    QVERIFY(fresh.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    QVERIFY(again.AddTemp(first));
    QVERIFY(again.Train(40, 2, 100, 150));
    QVERIFY(again.AddTemp(second));
    QVERIFY(again.Train(2, 0, 100, 150));
    QVERIFY(fresh.AddTemp(first));
    QVERIFY(fresh.AddTemp(second));
    QVERIFY(fresh.Train(2, 0, 100, 150));
    for (int i = 0; i < 4; ++i) {
        cv::Mat lit;
        synth::moved(first, {100, 75}, 0.0, {0.4 * i, 0.3 * i}).convertTo(lit, CV_8U, 1.1, -8);
        const cv::Mat frame = synth::noisy(lit, 2, 3 + i);
        cv::Mat a, b;
        QVERIFY(again.Match(frame, a));
        QVERIFY(fresh.Match(frame, b));
        QCOMPARE(cv::countNonZero(a != b), 0);
    }
}

void TestImagingCompare::maskedPixelsNeverReport()
{
    const cv::Mat scene = synth::texture(kRoi, 121);
    cv::Mat mask(kRoi, CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(0, 0, 100, 150)).setTo(0); // left half not inspected
    GrayMatch gm;
    QVERIFY(gm.Create(kRoi.width, kRoi.height, mask, 0));
    QVERIFY(gm.AddTemp(scene));
    QVERIFY(gm.Train(25, 2, 100, 150));
    // A frame that is wrong everywhere reports only the inspected half.
    cv::Mat out;
    QVERIFY(gm.Match(255 - scene, out));
    QCOMPARE(cv::countNonZero(out(cv::Rect(0, 0, 100, 150))), 0);
    QVERIFY(cv::countNonZero(out(cv::Rect(100, 0, 100, 150))) > 100 * 150 / 2);
}

void TestImagingCompare::grayMatchRefusesBadInput()
{
    const cv::Mat scene = synth::texture(kRoi, 131);
    GrayMatch gm;
    cv::Mat out(kRoi, CV_8UC1, cv::Scalar(9));
    QVERIFY(!gm.IsValid());
    QVERIFY(!gm.Match(scene, out)); // never built
    QCOMPARE(cv::countNonZero(out), 0);
    QVERIFY(!gm.Create(0, 10, cv::Mat(), 0));
    QVERIFY(!gm.Create(200, 150, cv::Mat(10, 10, CV_8UC1), 0));
    QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    QVERIFY(!gm.Train(25, 2, 100, 150)); // no template: nothing to compare with
    QVERIFY(!gm.IsValid());
    QVERIFY(!gm.AddTemp(scene(cv::Rect(0, 0, 100, 100))));
    cv::Mat colour;
    cv::cvtColor(scene, colour, cv::COLOR_GRAY2BGRA);
    QVERIFY(!gm.AddTemp(colour));
    QVERIFY(gm.AddTemp(scene));
    QVERIFY(gm.Train(25, 2, 100, 150));
    QVERIFY(!gm.Match(scene(cv::Rect(0, 0, 199, 150)), out));
    QVERIFY(gm.Match(scene, out));
    QCOMPARE(cv::countNonZero(out), 0);
    gm.Clear();
    QVERIFY(!gm.IsValid());
    QVERIFY(!gm.Match(scene, out));
}

void TestImagingCompare::similarityScores_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("same region") << "same" << 95.0 << 100.0;
    QTest::newRow("same region moved by a pixel") << "moved" << 95.0 << 100.0;
    QTest::newRow("same region, 20 % less light") << "dimmer" << 85.0 << 100.0;
    QTest::newRow("same flat region") << "flat" << 95.0 << 100.0;
    QTest::newRow("flat region, much brighter") << "flatBright" << 0.0 << 30.0;
    QTest::newRow("unrelated region") << "other" << 0.0 << 30.0;
    QTest::newRow("empty (flat) instead of the part") << "empty" << 0.0 << 30.0;
}

void TestImagingCompare::similarityScores()
{
    QFETCH(QString, kind);
    QFETCH(double, low);
    QFETCH(double, high);
    const cv::Mat scene = synth::texture(kRoi, 141);
    const cv::Mat flat(kRoi, CV_8UC1, cv::Scalar(100));
    const bool flatTemplate = kind.startsWith("flat");
    SURF sf;
    QVERIFY(sf.Create(kRoi.width, kRoi.height, cv::Mat()));
    QVERIFY(sf.AddTemp(synth::noisy(flatTemplate ? flat : scene, kNoise, 1), 1, 50, 60));
    QVERIFY(sf.Train(0, 0, 0, 0));
    cv::Mat frame;
    if (kind == "same")
        frame = scene;
    else if (kind == "moved")
        frame = synth::moved(scene, {100, 75}, 0.0, {1.0, 0.0});
    else if (kind == "dimmer")
        scene.convertTo(frame, CV_8U, 0.8);
    else if (kind == "flat")
        frame = flat;
    else if (kind == "flatBright")
        frame = cv::Mat(kRoi, CV_8UC1, cv::Scalar(180));
    else if (kind == "other")
        frame = synth::texture(kRoi, 999);
    else
        frame = cv::Mat(kRoi, CV_8UC1, cv::Scalar(128));
    cv::Mat out;
    const float score = sf.Match(synth::noisy(frame, kNoise, 2), out);
    QVERIFY2(score >= low && score <= high, qPrintable(QString::number(score)));
    QCOMPARE(out.size(), kRoi);
    if (low >= 95.0)
        QCOMPARE(CBlobResult(out).GetNumBlobs(), 0);
}

void TestImagingCompare::similarityOutlinesTheChange()
{
    const cv::Mat scene = synth::texture(kRoi, 151);
    SURF sf;
    QVERIFY(sf.Create(kRoi.width, kRoi.height, cv::Mat()));
    QVERIFY(sf.AddTemp(synth::noisy(scene, kNoise, 1), 1, 50, 60));
    QVERIFY(sf.AddTemp(synth::noisy(scene, kNoise, 2), 1, 50, 60));
    QVERIFY(sf.Train(0, 0, 0, 0));
    cv::Mat out;
    const float clean = sf.Match(synth::noisy(scene, kNoise, 3), out);
    const cv::Rect object(40, 30, 30, 24);
    const float changed = sf.Match(synth::noisy(withPatch(scene, object, 90), kNoise, 4), out);
    QVERIFY(changed < clean);
    const CBlobResult blobs(out);
    QCOMPARE(blobs.GetNumBlobs(), 1);
    const cv::Rect box = blobs.GetBlob(0)->GetBoundingBox();
    QVERIFY2((box & object).area() >= object.area() * 3 / 4,
             qPrintable(QString("%1 %2 %3 %4").arg(box.x).arg(box.y).arg(box.width).arg(box.height)));
    QVERIFY((box & object) == box);
}

void TestImagingCompare::similarityRefusesBadInput()
{
    const cv::Mat scene = synth::texture(kRoi, 161);
    SURF sf;
    cv::Mat out(kRoi, CV_8UC1, cv::Scalar(5));
    QCOMPARE(sf.Match(scene, out), 0.0f); // never built
    QCOMPARE(cv::countNonZero(out), 0);
    QVERIFY(!sf.Create(-1, 10, cv::Mat()));
    QVERIFY(sf.Create(kRoi.width, kRoi.height, cv::Mat()));
    QVERIFY(!sf.Train(0, 0, 0, 0)); // no template
    QVERIFY(!sf.AddTemp(scene(cv::Rect(0, 0, 50, 50)), 1, 50, 60));
    QVERIFY(sf.AddTemp(scene, 1, 50, 60));
    QVERIFY(sf.Train(0, 0, 0, 0));
    QCOMPARE(sf.MinScore(), 60);
    QCOMPARE(sf.Match(scene(cv::Rect(0, 0, 10, 10)), out), 0.0f);
    cv::Mat colour;
    cv::cvtColor(scene, colour, cv::COLOR_GRAY2BGRA);
    QCOMPARE(sf.Match(colour, out), 0.0f);
    sf.Clear();
    QVERIFY(!sf.IsValid());
}

void TestImagingCompare::similarityIgnoresMaskedPixels()
{
    const cv::Mat scene = synth::texture(kRoi, 171);
    cv::Mat mask(kRoi, CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(0, 0, 80, 150)).setTo(0);
    SURF sf;
    QVERIFY(sf.Create(kRoi.width, kRoi.height, mask));
    QVERIFY(sf.AddTemp(synth::noisy(scene, kNoise, 1), 1, 50, 60));
    QVERIFY(sf.Train(0, 0, 0, 0));
    // Something else entirely in the masked part: neither score nor outline.
    cv::Mat frame = scene.clone();
    synth::texture(kRoi, 172)(cv::Rect(0, 0, 78, 150)).copyTo(frame(cv::Rect(0, 0, 78, 150)));
    cv::Mat out;
    QVERIFY(sf.Match(synth::noisy(frame, kNoise, 2), out) >= 95.0f);
    QCOMPARE(cv::countNonZero(out), 0);
    // A mask without any pixel leaves nothing to compare.
    SURF none;
    QVERIFY(none.Create(kRoi.width, kRoi.height, cv::Mat(kRoi, CV_8UC1, cv::Scalar(0))));
    QVERIFY(none.AddTemp(scene, 1, 50, 60));
    QVERIFY(!none.Train(0, 0, 0, 0));
    QVERIFY(!none.IsValid());
}

QTEST_GUILESS_MAIN(TestImagingCompare)
#include "tst_imagingcompare.moc"
