// The aligned frame made part by part: every part, and the whole frame once
// completed, byte for byte what a whole-frame TransformImage at every step
// leaves in the destination, over sequences of frames and poses in which
// alignments are completed at once, late or never.

#include "vision/imaging/alignwarp.h"
#include "vision/imaging/transformimage.h"

#include <opencv2/imgproc.hpp>

#include <QScopeGuard>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

struct Pose {
    double dx, dy, angle;
};

// A frame with texture and sharp edges everywhere, so every wrongly sampled
// pixel shows.
cv::Mat frame(cv::Size size, int seed)
{
    cv::Mat img(size, CV_8UC1);
    cv::RNG rng{uint64_t(seed)};
    rng.fill(img, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
    for (int i = 0; i < 20; ++i)
        cv::rectangle(img, cv::Rect(rng.uniform(0, size.width), rng.uniform(0, size.height), rng.uniform(4, 60),
                                    rng.uniform(4, 60)),
                      cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    return img;
}

bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Pose>)

class TstImagingAlignParts : public QObject
{
    Q_OBJECT
private slots:
    void partsMatchTheWholeFrameWarp_data();
    void partsMatchTheWholeFrameWarp();
    void sourceSharingTheDestination();
    void nothingOpenNothingWritten();
    void readsStayInsideTheSource_data();
    void readsStayInsideTheSource();
};

void TstImagingAlignParts::partsMatchTheWholeFrameWarp_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::vector<Pose>>("poses");
    QTest::addColumn<int>("completeEvery"); // 0: only at the end
    const std::vector<Pose> mixed{{12.3, -7.8, 4.2}, {-30.6, 41.2, -9.7}, {0.37, -0.81, 0.0},
                                  {64.0, 64.0, 10.0}, {-1.5, 0.25, 0.6}, {80.2, -63.9, -10.0}};
    QTest::newRow("sub-pixel shift, no turn") << QSize(320, 240) << std::vector<Pose>{{0.37, -0.81, 0.0}} << 1;
    QTest::newRow("shifted and turned") << QSize(320, 240) << std::vector<Pose>{{12.3, -7.8, 4.2}} << 1;
    QTest::newRow("far out and turned the other way")
        << QSize(320, 240) << std::vector<Pose>{{-80.0, 64.0, -10.0}} << 1;
    QTest::newRow("turned half round") << QSize(320, 240) << std::vector<Pose>{{3.0, 2.0, 180.0}} << 1;
    QTest::newRow("odd size, every frame completed") << QSize(333, 217) << mixed << 1;
    QTest::newRow("every other frame completed") << QSize(333, 217) << mixed << 2;
    QTest::newRow("completed only at the end") << QSize(333, 217) << mixed << 0;
    QTest::newRow("frame size of the cameras, completed at the end") << QSize(1280, 1024) << mixed << 0;
}

void TstImagingAlignParts::partsMatchTheWholeFrameWarp()
{
    QFETCH(QSize, size);
    QFETCH(std::vector<Pose>, poses);
    QFETCH(int, completeEvery);
    const cv::Size sz(size.width(), size.height());
    const cv::Point2d centre(sz.width / 2 + 0.5, sz.height / 2 - 1.0);
    // Both destinations start with the same old content, which pixels the
    // source does not reach keep.
    cv::Mat reference = frame(sz, 99), parts = reference.clone();
    imaging::DeferredAlign deferred;
    cv::RNG rng(7);
    for (size_t k = 0; k < poses.size(); ++k) {
        const cv::Mat src = frame(sz, int(k) + 1);
        const Pose& p = poses[k];
        QVERIFY(TransformImage(src, reference, {p.dx, p.dy}, centre, p.angle));
        QVERIFY(deferred.begin(src, parts, {p.dx, p.dy}, centre, p.angle));
        // Regions read here and there, overlapping, some at the frame's edge.
        for (int i = 0; i < 6; ++i) {
            const int w = rng.uniform(1, sz.width / 2), h = rng.uniform(1, sz.height / 2);
            const cv::Rect r(rng.uniform(-10, sz.width - w + 10), rng.uniform(-10, sz.height - h + 10), w, h);
            deferred.ensure(r);
            const cv::Rect in = r & cv::Rect(cv::Point(), sz);
            QVERIFY2(same(parts(in), reference(in)), qPrintable(QStringLiteral("frame %1 part %2").arg(k).arg(i)));
        }
        if (completeEvery > 0 && (k + 1) % size_t(completeEvery) == 0) {
            deferred.complete();
            QVERIFY(!deferred.open());
            QVERIFY2(same(parts, reference), qPrintable(QStringLiteral("frame %1").arg(k)));
        }
    }
    deferred.complete();
    QVERIFY(same(parts, reference));
}

void TstImagingAlignParts::sourceSharingTheDestination()
{
    // Aligned in place: the source is the destination, whose pixels the
    // alignment overwrites as it goes; the result is the warp of the frame
    // as it was at begin.
    const cv::Size sz(160, 120);
    const cv::Mat src = frame(sz, 3);
    cv::Mat reference = src.clone();
    QVERIFY(TransformImage(src, reference, {4.5, -3.25}, {80.0, 60.0}, 8.0));
    cv::Mat inPlace = src.clone();
    imaging::DeferredAlign deferred;
    QVERIFY(deferred.begin(inPlace, inPlace, {4.5, -3.25}, {80.0, 60.0}, 8.0));
    deferred.ensure(cv::Rect(10, 10, 70, 50));
    deferred.complete();
    QVERIFY(same(inPlace, reference));
}

void TstImagingAlignParts::nothingOpenNothingWritten()
{
    const cv::Mat src = frame(cv::Size(64, 48), 1);
    cv::Mat dst(48, 64, CV_8UC1, cv::Scalar(9));
    imaging::DeferredAlign deferred;
    deferred.ensure(cv::Rect(0, 0, 64, 48));
    deferred.complete();
    QVERIFY(!deferred.begin(src, dst, {1.0, 2.0}, {32, 24}, std::nan("")));
    cv::Mat small(40, 64, CV_8UC1);
    QVERIFY(!deferred.begin(src, small, {1.0, 2.0}, {32, 24}, 3.0));
    QVERIFY(!deferred.open());

    // Dropped: the destination was written whole by someone else.
    QVERIFY(deferred.begin(src, dst, {1.0, 2.0}, {32, 24}, 3.0));
    deferred.drop();
    deferred.ensure(cv::Rect(0, 0, 64, 48));
    deferred.complete();
    QCOMPARE(cv::countNonZero(dst != 9), 0);
}

void TstImagingAlignParts::readsStayInsideTheSource_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("a page of rows") << 64 << 0; // 0: as many rows as fill the page
    QTest::newRow("one row") << 64 << 1;
    QTest::newRow("two rows") << 16 << 2;
}

void TstImagingAlignParts::readsStayInsideTheSource()
{
    // The source ends where a page that may not be read begins, and a full
    // page of it begins after another: a warp that reads a byte before or
    // after the image ends the test. Poses that put every edge and corner
    // of the source under the destination, where a pixel's neighbourhood is
    // just inside.
    QFETCH(int, width);
    QFETCH(int, height);
    const long page = sysconf(_SC_PAGESIZE);
    const cv::Size sz(width, height > 0 ? height : int(page / width));
    auto* base = static_cast<uchar*>(mmap(nullptr, size_t(3 * page), PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    QVERIFY(base != MAP_FAILED);
    const auto unmap = qScopeGuard([&] { munmap(base, size_t(3 * page)); });
    QCOMPARE(mprotect(base, size_t(page), PROT_NONE), 0);
    QCOMPARE(mprotect(base + 2 * page, size_t(page), PROT_NONE), 0);
    cv::Mat src(sz, CV_8UC1, base + 2 * page - sz.area());
    frame(sz, 5).copyTo(src);
    const cv::Point2d centre(sz.width / 2.0, sz.height / 2.0);
    for (const Pose& p : std::vector<Pose>{{0.0, 0.0, 0.0}, {0.5, 0.5, 0.0}, {-0.5, -0.5, 0.0}, {30.0, 30.0, 0.0},
                                           {-30.0, -30.0, 0.0}, {30.3, -31.7, 45.0}, {-0.2, 0.7, 90.0},
                                           {0.25, 0.25, 180.0}, {-20.5, 10.25, -135.0}}) {
        cv::Mat reference = frame(sz, 8), dst = reference.clone();
        QVERIFY(TransformImage(src, reference, {p.dx, p.dy}, centre, p.angle));
        imaging::AlignWarp warp;
        QVERIFY(warp.set(sz, {p.dx, p.dy}, centre, p.angle));
        warp.apply(src, dst, cv::Rect(cv::Point(), sz));
        QVERIFY2(same(dst, reference), qPrintable(QStringLiteral("pose %1, %2, %3").arg(p.dx).arg(p.dy).arg(p.angle)));
    }
}

QTEST_MAIN(TstImagingAlignParts)
#include "tst_imagingalignparts.moc"
