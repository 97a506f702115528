// The demo's mould as the monitor shows it: on every screen size the demo
// sets up, each cavity's region and the part left in it lie clear of the
// side panel and the set-up panel on the right of the screen.

#include "demoscene.h"

#include "base/types.h"
#include "store/cammersingleton.h"

#include <QtTest>
#include <memory>

class TestDemoScene : public QObject
{
    Q_OBJECT
private slots:
    void cavitiesClearOfThePanels_data();
    void cavitiesClearOfThePanels();
};

void TestDemoScene::cavitiesClearOfThePanels_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("panel"); // width of the panels on the right
    for (const QSize s : {QSize(1024, 768), QSize(1025, 768), QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
        const int panel = s.width() > 1024 ? 240 : 120;
        QTest::addRow("%dx%d, 2 x 2", s.width(), s.height()) << s << 2 << 2 << panel;
        QTest::addRow("%dx%d, row of three", s.width(), s.height()) << s << 3 << 1 << panel;
    }
}

void TestDemoScene::cavitiesClearOfThePanels()
{
    QFETCH(QSize, screen);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, panel);
    const int w = 1280, h = 1024;
    const double sx = double(screen.width()) / w, sy = double(screen.height()) / h;
    const DemoScene::Layout layout{cols, rows, DemoScene::visibleWidth(w, screen.width())};
    auto store = std::make_unique<CammerSingleton>(0);
    DemoScene::setRegions(*store, 1, layout, w, h, sx, sy, 3, 10);
    QCOMPARE(store->roiCount[1], 1 + cols * rows);
    const QRect clear(0, 0, screen.width() - panel, screen.height());
    for (int j = 0; j < store->roiCount[1]; ++j) {
        const QRect r = store->roiRect[1][j].rect;
        QVERIFY2(clear.contains(r),
                 qPrintable(QStringLiteral("region %1 at %2..%3").arg(j).arg(r.left()).arg(r.right())));
    }
    // The part left in the last cavity is drawn inside it, left of the panels.
    const std::vector<cv::Rect> cav = DemoScene::cavities(layout, w, h);
    const cv::Mat ng = DemoScene::mould(layout, w, h, 1, int(cav.size()));
    const cv::Mat ok = DemoScene::mould(layout, w, h, 1);
    cv::Mat diff;
    cv::absdiff(ng, ok, diff);
    int rightmost = -1;
    for (int y = 0; y < h; ++y)
        for (int x = w - 1; x > rightmost; --x)
            if (diff.at<uchar>(y, x) > 40) {
                rightmost = x;
                break;
            }
    QVERIFY(rightmost >= 0);
    QVERIFY2(rightmost * sx < screen.width() - panel, qPrintable(QString::number(rightmost * sx)));
}

QTEST_GUILESS_MAIN(TestDemoScene)
#include "tst_demoscene.moc"
