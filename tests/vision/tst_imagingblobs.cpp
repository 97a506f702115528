// Blob extraction (CBlobResult, CBlob) on small drawn pictures.

#include "vision/imaging/cblobresult.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

namespace {

// Rows of '.' (gray 0), '1' (gray 1) and '#' (gray 255).
cv::Mat picture(const QStringList& rows)
{
    // The first row sets the width, so no later row may be longer, or at() below would index past
    // the last column. An empty list gives a 0 x 0 image.
    cv::Mat m(rows.size(), rows.isEmpty() ? 0 : rows[0].size(), CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            m.at<uchar>(y, x) = rows[y][x] == '.' ? 0 : rows[y][x] == '1' ? 1 : 255;
    return m;
}

// "area x y w h" per blob, in the library's order.
QStringList describe(const CBlobResult& r)
{
    // The list keeps the order of GetBlob, so comparing it checks the order of the blobs as well
    // as their sizes.
    QStringList out;
    for (int i = 0; i < r.GetNumBlobs(); ++i) {
        const cv::Rect b = r.GetBlob(i)->GetBoundingBox();
        out << QString("%1 %2 %3 %4 %5").arg(r.GetBlob(i)->Area()).arg(b.x).arg(b.y).arg(b.width).arg(b.height);
    }
    return out;
}

} // namespace

class TestImagingBlobs : public QObject
{
    Q_OBJECT

private slots:
    void areasAndBoxes_data();
    void areasAndBoxes();
    void iplHeaderOfASubImage();
    void maskLimitsTheBlobs();
    void refusesOtherImageTypes();
    void copiesKeepTheirOwnBlobs();
    void agreesWithConnectedComponents_data();
    void agreesWithConnectedComponents();
};

// Each row pairs a picture with the strings describe() must return for it.
void TestImagingBlobs::areasAndBoxes_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("blobs");
    QTest::newRow("empty") << QStringList{"....", "...."} << QStringList{};
    QTest::newRow("one pixel") << QStringList{"....", "...#", "...."} << QStringList{"1 3 1 1 1"};
    QTest::newRow("whole image") << QStringList{"###", "###"} << QStringList{"6 0 0 3 2"};
    // The three pixels touch only at corners: one blob of area 3 in a 3 x 3 box, where joining by
    // sides alone would give three.
    QTest::newRow("diagonal neighbours join") << QStringList{"#...", ".#..", "..#."} << QStringList{"3 0 0 3 3"};
    // The area counts the 8 ring pixels, not the 9 of the box.
    QTest::newRow("ring, hole is background") << QStringList{".....", ".###.", ".#.#.", ".###.", "....."}
                                              << QStringList{"8 1 1 3 3"};
    QTest::newRow("L shape") << QStringList{"#....", "#....", "####."} << QStringList{"6 0 0 4 3"};
    // Order follows the first pixel met row by row: the run at x 4 lies in row 0, so it precedes
    // the column at x 0, which starts in row 1.
    QTest::newRow("two blobs in scan order") << QStringList{"....##", "#.....", "#....."}
                                             << QStringList{"2 4 0 2 1", "2 0 1 1 2"};
    QTest::newRow("any non-zero gray is foreground") << QStringList{"11.", "...", "..#"}
                                                     << QStringList{"2 0 0 2 1", "1 2 2 1 1"};
    // The arms look like separate blobs until row 2 connects them; they must end as one, 2 + 2 + 3
    // = 7 pixels.
    QTest::newRow("U shape joins at the bottom") << QStringList{"#.#", "#.#", "###"} << QStringList{"7 0 0 3 3"};
}

void TestImagingBlobs::areasAndBoxes()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, blobs);
    cv::Mat img = picture(rows);
    // The header only points at the pixels of img, which must therefore outlive it.
    IplImage ipl = cvIplImage(img);
    const CBlobResult r(&ipl, nullptr, 0);
    QCOMPARE(describe(r), blobs);
    QCOMPARE(int(r.blobs.size()), blobs.size());
    QCOMPARE(describe(CBlobResult(img)), blobs);
}

void TestImagingBlobs::iplHeaderOfASubImage()
{
    // A box of a larger picture, as the engine hands an ROI to the library:
    // coordinates are those of the box.
    cv::Mat big(40, 50, CV_8UC1, cv::Scalar(0));
    // The box starts at (10, 5), so this patch at (12, 7) is expected at (2, 2), with area 5 x 4 =
    // 20.
    big(cv::Rect(12, 7, 5, 4)).setTo(255);
    big(cv::Rect(0, 0, 3, 3)).setTo(255); // outside the box
    // A view into big: its rows are 20 pixels wide but 50 bytes apart, so the blob search has to
    // follow the row step of the header.
    cv::Mat box = big(cv::Rect(10, 5, 20, 20));
    IplImage ipl = cvIplImage(box);
    const CBlobResult r(&ipl, nullptr, 0);
    QCOMPARE(describe(r), QStringList{"20 2 2 5 4"});
}

void TestImagingBlobs::maskLimitsTheBlobs()
{
    const cv::Mat img = picture({"####", "####"});
    const cv::Mat mask = picture({"##..", "...#"});
    // The mask leaves x 0 to 1 of the first row and x 3 of the second, which do not touch even
    // diagonally, hence two blobs. The parentheses keep the list's commas from splitting the
    // macro's arguments.
    QCOMPARE(describe(CBlobResult(img, mask)), (QStringList{"2 0 0 2 1", "1 3 1 1 1"}));
    QCOMPARE(CBlobResult(img, cv::Mat(3, 3, CV_8UC1, cv::Scalar(255))).GetNumBlobs(), 0); // mask does not fit
}

void TestImagingBlobs::refusesOtherImageTypes()
{
    // The pixels are non-zero, so an empty result comes from the type and not from a black image.
    QCOMPARE(CBlobResult(cv::Mat(5, 5, CV_16UC1, cv::Scalar(9))).GetNumBlobs(), 0);
    QCOMPARE(CBlobResult(cv::Mat(5, 5, CV_8UC3, cv::Scalar(9, 9, 9))).GetNumBlobs(), 0);
    QCOMPARE(CBlobResult(cv::Mat()).GetNumBlobs(), 0);
    const CBlobResult none(nullptr, nullptr, 0);
    QCOMPARE(none.GetNumBlobs(), 0);
    QVERIFY(none.GetBlob(0) == nullptr);
    QVERIFY(none.GetBlob(-1) == nullptr);
}

void TestImagingBlobs::copiesKeepTheirOwnBlobs()
{
    CBlobResult a(picture({"#.#"}));
    CBlobResult b(a);
    CBlobResult c;
    c = a;
    // Replacing the blobs of a must leave b, made by the copy constructor, and c, made by
    // assignment, with blobs of their own.
    a = CBlobResult(picture({"..."}));
    QCOMPARE(a.GetNumBlobs(), 0);
    QCOMPARE(describe(b), (QStringList{"1 0 0 1 1", "1 2 0 1 1"}));
    QCOMPARE(describe(c), (QStringList{"1 0 0 1 1", "1 2 0 1 1"}));
}

void TestImagingBlobs::agreesWithConnectedComponents_data()
{
    // The share of foreground pixels: the noise is uniform from 0 to 1, and values below the
    // density are set.
    QTest::addColumn<double>("density");
    QTest::newRow("sparse specks") << 0.01;
    QTest::newRow("scattered") << 0.2;
    QTest::newRow("mostly foreground") << 0.6;
}

void TestImagingBlobs::agreesWithConnectedComponents()
{
    // Random pictures: the same regions as OpenCV's labelling (8-connected),
    // each with its first pixel in scan order.
    QFETCH(double, density);
    // The fixed seed gives the same pictures on every run.
    cv::RNG rng(77);
    for (int round = 0; round < 20; ++round) {
        cv::Mat noise(37 + round, 53 + 2 * round, CV_32F);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
        const cv::Mat img = noise < density;
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(img, labels, stats, centroids, 8, CV_32S);
        QStringList expected;
        // Labels by first appearance in scan order, so the expected order does not rest on how
        // OpenCV numbers them.
        QList<int> firstSeen;
        for (int y = 0; y < labels.rows; ++y)
            for (int x = 0; x < labels.cols; ++x) {
                const int l = labels.at<int>(y, x);
                if (l > 0 && !firstSeen.contains(l))
                    firstSeen << l;
            }
        for (int l : firstSeen)
            expected << QString("%1 %2 %3 %4 %5")
                            .arg(stats.at<int>(l, cv::CC_STAT_AREA))
                            .arg(stats.at<int>(l, cv::CC_STAT_LEFT))
                            .arg(stats.at<int>(l, cv::CC_STAT_TOP))
                            .arg(stats.at<int>(l, cv::CC_STAT_WIDTH))
                            .arg(stats.at<int>(l, cv::CC_STAT_HEIGHT));
        // n also counts the background, label 0, which the scan skips.
        QCOMPARE(firstSeen.size(), n - 1);
        QCOMPARE(describe(CBlobResult(img)), expected);
    }
}

QTEST_GUILESS_MAIN(TestImagingBlobs)
#include "tst_imagingblobs.moc"
