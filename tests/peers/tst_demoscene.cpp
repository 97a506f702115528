// The demo's mould as the monitor shows it: on every screen size the demo
// sets up, each cavity's region and the part left in it lie clear of the
// side panel and the set-up panel on the right of the screen and of the IO
// strip at its bottom, in the view of one camera over the whole screen and
// in the right view of the demo's two cameras side by side.

#include "demoscene.h"

#include "base/types.h"
#include "cycle/window/iolamps.h"
#include "cycle/window/viewlayout.h"
#include "store/cammersingleton.h"

#include <QtTest>
#include <memory>
#include <opencv2/imgproc.hpp>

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
    const int W = screen.width(), H = screen.height();
    const double sx = double(W) / w, sy = double(H) / h;
    const DemoScene::Layout layout{cols, rows, DemoScene::visibleWidth(w, W), DemoScene::visibleHeight(h, W, H)};
    auto store = std::make_unique<CammerSingleton>(0);
    DemoScene::setRegions(*store, 1, layout, w, h, sx, sy, 3, 10);
    QCOMPARE(store->roiCount[1], 1 + cols * rows);
    const QRect clear(0, 0, W - panel, H - IoLamps::stripHeight(W > 1024));
    // Regions are kept for the view over the whole screen; the right view of
    // two shows them scaled into its cell.
    const QRect cell = ViewLayout::tiled(2, W, H).last();
    const auto inCell = [&](const QRect& r) {
        const double fx = double(cell.width()) / W, fy = double(cell.height()) / H;
        return QRect(QPoint(cell.x() + int(r.left() * fx), cell.y() + int(r.top() * fy)),
                     QPoint(cell.x() + int(r.right() * fx), cell.y() + int(r.bottom() * fy)));
    };
    for (int j = 0; j < store->roiCount[1]; ++j) {
        const QRect r = store->roiRect[1][j].rect;
        QVERIFY2(clear.contains(r), qPrintable(QStringLiteral("region %1: %2,%3 .. %4,%5")
                                                   .arg(j)
                                                   .arg(r.left())
                                                   .arg(r.top())
                                                   .arg(r.right())
                                                   .arg(r.bottom())));
        QVERIFY2(clear.contains(inCell(r)), qPrintable(QStringLiteral("region %1 in the right view").arg(j)));
    }
    // The part left in the last cavity is drawn inside the regions' room.
    const std::vector<cv::Rect> cav = DemoScene::cavities(layout, w, h);
    const cv::Mat ng = DemoScene::mould(layout, w, h, 1, int(cav.size()));
    const cv::Mat ok = DemoScene::mould(layout, w, h, 1);
    cv::Mat diff;
    cv::absdiff(ng, ok, diff);
    cv::Mat changed = diff > 40;
    const cv::Rect part = cv::boundingRect(changed);
    QVERIFY(part.area() > 0);
    const QRect shown(QPoint(int(part.x * sx), int(part.y * sy)), QPoint(int(part.br().x * sx), int(part.br().y * sy)));
    QVERIFY(clear.contains(shown));
    QVERIFY(clear.contains(inCell(shown)));
}

QTEST_GUILESS_MAIN(TestDemoScene)
#include "tst_demoscene.moc"
