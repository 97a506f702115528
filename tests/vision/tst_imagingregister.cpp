// Templates that differ by the camera's shake: the shift between two
// templates measured to a fraction of a pixel (or refused where it cannot
// be told), and a small defect that stays visible on sharp texture when the
// templates are a sub-pixel apart.

#include "enginefixture.h"

#include "tst_imagingsynth.h"
#include "vision/imaging/graymatch.h"

#include <QtTest>

namespace {

constexpr int kFine = 4; // scenes are drawn this much finer, then reduced

// A sharp texture (features of one to two pixels, standard deviation about
// 40 gray levels) drawn kFine times finer than the frame.
cv::Mat fineTexture(cv::Size frame, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat n(frame.height * kFine + 32 * kFine, frame.width * kFine + 32 * kFine, CV_32F);
    rng.fill(n, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(n, n, cv::Size(0, 0), 0.8 * kFine);
    cv::Scalar mean, sd;
    cv::meanStdDev(n, mean, sd);
    return (n - mean[0]) * (40.0 / sd[0]) + 128.0;
}

// The frame that shows the fine scene moved by `shift` (a multiple of
// 1 / kFine pixels), with a light offset: no interpolation softens it.
cv::Mat shot(const cv::Mat& fine, cv::Size frame, cv::Point2d shift, double offset = 0)
{
    const int ox = 16 * kFine - int(std::lround(shift.x * kFine)), oy = 16 * kFine - int(std::lround(shift.y * kFine));
    cv::Mat small;
    cv::resize(fine(cv::Rect(ox, oy, frame.width * kFine, frame.height * kFine)), small, frame, 0, 0, cv::INTER_AREA);
    cv::Mat out;
    small.convertTo(out, CV_8U, 1.0, offset);
    return out;
}

} // namespace

class TestImagingRegister : public QObject
{
    Q_OBJECT

private slots:
    void shiftIsMeasured_data();
    void shiftIsMeasured();
    void shiftIsRefused_data();
    void shiftIsRefused();
    void shakenTemplatesKeepASmallDefect_data();
    void shakenTemplatesKeepASmallDefect();
};

void TestImagingRegister::shiftIsMeasured_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("offset"); // light of the moved template
    QTest::newRow("not moved") << 0.0 << 0.0 << 0.0;
    QTest::newRow("a quarter pixel across") << 0.25 << 0.0 << 0.0;
    QTest::newRow("half a pixel down and back") << -0.5 << 0.5 << 0.0;
    QTest::newRow("three quarters, 10 levels brighter") << 0.75 << -0.25 << 10.0;
    QTest::newRow("two and a half pixels, 15 darker") << -2.5 << 1.75 << -15.0;
    QTest::newRow("five pixels") << 5.0 << -4.75 << 0.0;
}

void TestImagingRegister::shiftIsMeasured()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, offset);
    const cv::Size size(160, 120);
    const cv::Mat fine = fineTexture(size, 7);
    const cv::Mat base = shot(fine, size, {0, 0});
    const cv::Mat other = shot(fine, size, {dx, dy}, offset);
    cv::Point2d s;
    QVERIFY(GrayMatch::RegisterShift(base, other, cv::Rect(0, 0, size.width, size.height), &s));
    QVERIFY2(std::hypot(s.x - dx, s.y - dy) < 0.05, qPrintable(QString("%1, %2").arg(s.x).arg(s.y)));
    // Resampled by it, the other template lies on the base.
    cv::Mat diff;
    cv::absdiff(GrayMatch::Registered(other, s)(cv::Rect(10, 10, 140, 100)), base(cv::Rect(10, 10, 140, 100)), diff);
    QVERIFY2(cv::mean(diff)[0] < std::abs(offset) + 4, qPrintable(QString::number(cv::mean(diff)[0])));
}

void TestImagingRegister::shiftIsRefused_data()
{
    QTest::addColumn<int>("what");
    QTest::newRow("flat") << 0;
    QTest::newRow("stripes along one direction") << 1;
    QTest::newRow("another picture") << 2;
    QTest::newRow("moved by more than the shake") << 3;
    QTest::newRow("area too small") << 4;
}

void TestImagingRegister::shiftIsRefused()
{
    // Where no shift can be told, the templates are left as they are: a
    // guessed shift would blur the band as much as the shake does.
    QFETCH(int, what);
    const cv::Size size(160, 120);
    const cv::Mat fine = fineTexture(size, 11);
    cv::Mat base = shot(fine, size, {0, 0}), other = shot(fine, size, {0.5, 0.25});
    cv::Rect area(0, 0, size.width, size.height);
    switch (what) {
    case 0:
        base = cv::Mat(size, CV_8UC1, cv::Scalar(120));
        other = base + 3;
        break;
    case 1:
        for (int x = 0; x < size.width; ++x)
            base.col(x).setTo(128 + 60 * std::sin(x * 0.7));
        other = base.clone();
        break;
    case 2:
        other = shot(fineTexture(size, 12), size, {0, 0});
        break;
    case 3:
        other = shot(fine, size, {12, -9});
        break;
    default:
        area = cv::Rect(40, 40, 20, 20);
    }
    cv::Point2d s(9, 9);
    QVERIFY(!GrayMatch::RegisterShift(base, other, area, &s));
    QCOMPARE(s, cv::Point2d(0, 0));
}

void TestImagingRegister::shakenTemplatesKeepASmallDefect_data()
{
    QTest::addColumn<int>("patch"); // gray change of a 12 x 12 defect, 0 = none
    QTest::newRow("clean frame") << 0;
    QTest::newRow("12 x 12, 40 brighter") << 40;
    QTest::newRow("12 x 12, 40 darker") << -40;
}

void TestImagingRegister::shakenTemplatesKeepASmallDefect()
{
    // Three templates of a sharp texture, taken a sub-pixel apart (the
    // camera's shake on a running machine), and a frame like the base one
    // at the device's settings (sensitivity 25, filter 3, alarm area 100):
    // the defect is reported on its place, and the clean frame passes.
    // Unregistered, the shake's spread becomes a tolerance that the defect
    // stays within.
    QFETCH(int, patch);
    const cv::Size size(200, 160);
    EngineFixture fx(size.width, size.height, 3);
    fx.params->filterSize = 3;
    fx.params->alarmArea = 100;
    fx.params->diffMultiplier = 2;
    fx.params->minSpot = 3;
    const cv::Mat fine = fineTexture(size, 21);
    const cv::Point2d shake[3] = {{0, 0}, {0.5, -0.25}, {-0.25, 0.5}};
    for (int t = 0; t < 3; ++t)
        fx.setTemplate(0, t, synth::noisy(shot(fine, size, shake[t]), 2, 100 + uint64_t(t)));
    const int j = fx.addRect(0, RoiFunc::Defect, cv::Rect(10, 10, 180, 140), 3, 25, 100);
    fx.engine().VarTrain(0);

    cv::Mat frame = shot(fine, size, {0, 0});
    const cv::Rect spot(90, 70, 12, 12);
    cv::Mat p = frame(spot);
    p.convertTo(p, CV_8U, 1.0, patch);
    fx.inspect(0, synth::noisy(frame, 2, 200));
    if (patch == 0) {
        QVERIFY(fx.view->roiOk[0][j]);
        return;
    }
    QVERIFY(!fx.view->roiOk[0][j]);
    const auto& rects = fx.view->roiBlobRects[0][j];
    bool onSpot = false;
    for (int b = 1; b <= rects[0][0]; ++b) {
        const cv::Rect box(rects[b][0], rects[b][1], rects[b][2] - rects[b][0], rects[b][3] - rects[b][1]);
        onSpot = onSpot || !(box & cv::Rect(spot.x - 2, spot.y - 2, spot.width + 4, spot.height + 4)).empty();
    }
    QVERIFY(onSpot);
}

QTEST_GUILESS_MAIN(TestImagingRegister)
#include "tst_imagingregister.moc"
