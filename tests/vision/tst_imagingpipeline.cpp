// The library's calls in the order the detection engine makes them: find the
// part, put the frame back onto the template, compare a region. A good part
// must come out clean and a defect on the part must be reported where it is
// on the template, after every move.

#include "tst_imagingsynth.h"
#include "vision/imaging/cblobresult.h"
#include "vision/imaging/findshape.h"
#include "vision/imaging/graymatch.h"
#include "vision/imaging/moveimage.h"
#include "vision/imaging/transformimage.h"

#include <QtTest>

namespace {

const cv::Size kFrame(640, 512);
const cv::Rect kBox(160, 128, 320, 256); // positioning region
// The box widened on each side: 160 - 48 = 112, 128 - 48 = 80, 320 + 96 = 416, 256 + 96 = 352. The
// shifts drawn below reach 30 pixels at most.
const cv::Rect kWindow(112, 80, 416, 352); // grown by 48 pixels
const cv::Point kCentre(320, 256);
const cv::Rect kRoi(250, 200, 120, 90); // defect region on the part
const cv::Rect kDefect(300, 240, 10, 10);

} // namespace

class TestImagingPipeline : public QObject
{
    Q_OBJECT

private slots:
    void goodPartsCleanDefectsInPlace_data();
    void goodPartsCleanDefectsInPlace();
};

// Qt Test pairs this slot with the test by the `_data` suffix and runs the test once per row. A
// range of 0 also makes the test draw no angles and align with MoveImage.
void TestImagingPipeline::goodPartsCleanDefectsInPlace_data()
{
    QTest::addColumn<int>("angleRange");
    QTest::newRow("shift and rotation") << 10;
    QTest::newRow("shift only") << 0;
}

void TestImagingPipeline::goodPartsCleanDefectsInPlace()
{
    QFETCH(int, angleRange);
    const cv::Mat scene = synth::texture(kFrame, 91);
    const cv::Mat base = synth::noisy(scene, 5, 92);
    FindShape fs;
    QVERIFY(fs.CreateShape(base(kBox), 0.0, 0, angleRange, kCentre.x, kCentre.y, false, 255, cv::Mat(), 5, 0));
    GrayMatch gm;
    QVERIFY(gm.Create(kRoi.width, kRoi.height, cv::Mat(), 0));
    // Both samples show the same good region under different noise.
    QVERIFY(gm.AddTemp(base(kRoi)));
    QVERIFY(gm.AddTemp(synth::noisy(scene, 5, 93)(kRoi)));
    QVERIFY(gm.Train(25, 2, 100, 150));
    const cv::Mat e = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));

    cv::RNG rng(94);
    // Shared by all cases, and MoveImage leaves pixels no source reaches as they were. The
    // compared region lies at least 200 pixels from every frame edge, so such leftovers stay out
    // of it.
    cv::Mat aligned(kFrame, CV_8UC1, cv::Scalar(0));
    for (int i = 0; i < 20; ++i) {
        const cv::Point2d shift(rng.uniform(-30.0, 30.0), rng.uniform(-30.0, 30.0));
        const double angle = angleRange ? rng.uniform(-8.0, 8.0) : 0.0;
        for (const bool defective : {false, true}) {
            // The defect goes onto a copy before the move, so it travels with the part and the
            // scene stays good for later cases.
            cv::Mat part = scene.clone();
            if (defective)
                part(kDefect) += 60;
            const cv::Mat frame = synth::noisy(synth::moved(part, kCentre, angle, shift), 5, 200 + i);
            double x = 0, y = 0, score = 0, a = 0;
            QVERIFY(fs.Find(frame(kWindow).clone(), 0, &x, &y, &score, &a));
            // An unmoved part is reported at the window's own origin, so the difference is the
            // aligning move, opposite to the applied one: a shift of 12 gives x = 100 and d.x =
            // -12.
            const cv::Point2d d(x - kWindow.x, y - kWindow.y);
            QVERIFY(angleRange ? TransformImage(frame, aligned, d, kCentre, a) : MoveImage(frame, aligned, d.x, d.y));
            cv::Mat out, opened;
            QVERIFY(gm.Match(aligned(kRoi), out));
            // Opening drops specks the element does not fit into, while a 10 x 10 defect survives.
            cv::morphologyEx(out, opened, cv::MORPH_OPEN, e);
            const CBlobResult blobs(opened);
            if (!defective) {
                QVERIFY2(blobs.GetNumBlobs() == 0, qPrintable(QString("case %1").arg(i)));
                continue;
            }
            QCOMPARE(blobs.GetNumBlobs(), 1);
            // Blob boxes are relative to the region: (50, 40) there is (300, 240) on the template.
            const cv::Rect box = blobs.GetBlob(0)->GetBoundingBox() + kRoi.tl();
            QVERIFY2(std::abs(box.x - kDefect.x) <= 1 && std::abs(box.y - kDefect.y) <= 1
                         && std::abs(box.width - kDefect.width) <= 2 && std::abs(box.height - kDefect.height) <= 2,
                     qPrintable(QString("case %1: %2 %3 %4 %5").arg(i).arg(box.x).arg(box.y).arg(box.width).arg(box.height)));
        }
    }
}

QTEST_GUILESS_MAIN(TestImagingPipeline)
#include "tst_imagingpipeline.moc"
