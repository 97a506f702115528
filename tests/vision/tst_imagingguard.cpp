// The one guard around OpenCV calls: a call that succeeds gives its value, one
// that asserts or cannot allocate gives the fallback, and nothing leaves it.

#include "vision/imaging/imagingguard.h"

#include <QtTest>
#include <opencv2/imgproc.hpp>

#include <new>

class TestImagingGuard : public QObject
{
    Q_OBJECT
private slots:
    void valueOrFallback();
};

void TestImagingGuard::valueOrFallback()
{
    const cv::Mat gray(4, 4, CV_8UC1, cv::Scalar(7));
    QCOMPARE(imaging::guarded("sum", -1.0, [&] { return cv::sum(gray)[0]; }), 112.0);

    // A colour conversion of a one-channel picture as if it had four: OpenCV asserts.
    const int converted = imaging::guarded("conversion", 0, [&] {
        cv::Mat out;
        cv::cvtColor(gray, out, cv::COLOR_BGRA2GRAY);
        return 1;
    });
    QCOMPARE(converted, 0);

    const cv::Mat none = imaging::guarded("allocation", cv::Mat(), []() -> cv::Mat { throw std::bad_alloc(); });
    QVERIFY(none.empty());
    QCOMPARE(imaging::guarded("anything", 5, []() -> int { throw 3; }), 5);
}

QTEST_GUILESS_MAIN(TestImagingGuard)
#include "tst_imagingguard.moc"
