// Pictures of the camera view with regions of every shape and function, OK
// and NG, in the live, template and record sources, on both screen sizes and
// in both languages, with the parameter panel open; written under
// $MM_BUILD_DIR/screenshots/ for a person to look at. The test checks what a
// picture would show wrong: panel widgets outside the view or over each other.

#include "viewrig.h"

#include "common/screenshotfolder.h"
#include "ui/skin.h"

#include <QDir>
#include <QPainter>
#include <QtTest>

namespace {
// A gray picture of a mould half: plate, cavities, a few bright parts.
void mouldPicture(unsigned char* buf, bool colour)
{
    // Painted once in 32 bits and then converted, so the gray and the colour picture show the same
    // scene. The buffer must hold gImageW * gImageH pixels, of four bytes each for colour and one
    // for gray.
    QImage img(gImageW, gImageH, QImage::Format_RGB32);
    img.fill(QColor(70, 70, 70));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(gImageW / 10, gImageH / 10, gImageW * 8 / 10, gImageH * 8 / 10);
    p.setBrush(QColor(40, 40, 40));
    // The centres lie at 1/8, 3/8, 5/8 and 7/8 of the width. A frame 1024 wide has them at 128,
    // 384, 640 and 896, with a radius of 73.
    for (int k = 0; k < 4; ++k)
        p.drawEllipse(QPoint(gImageW * (2 * k + 1) / 8, gImageH / 2), gImageW / 14, gImageW / 14);
    p.setBrush(QColor(210, 210, 210));
    p.drawRect(gImageW * 3 / 10, gImageH / 5, gImageW / 6, gImageH / 12);
    p.end();
    for (int y = 0; y < gImageH; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < gImageW; ++x) {
            if (colour)
                reinterpret_cast<uint32_t*>(buf)[size_t(y) * size_t(gImageW) + size_t(x)] = row[x];
            else
                buf[size_t(y) * size_t(gImageW) + size_t(x)] = uchar(qGray(row[x]));
        }
    }
}

// Regions of every shape and function (in view pixels of the screen).
void regions(ViewRig& r, CammerSingleton& s, bool applied)
{
    // Positions are written for 1024 x 768 and stretched to the screen. On 1920 x 1080 the factors
    // are 1.875 and 1.40625, so P(120, 130) becomes (225, 182).
    const double fx = gShowW / 1024.0, fy = gShowH / 768.0;
    auto P = [&](int x, int y) { return QPoint(int(x * fx), int(y * fy)); };
    CammerSingleton& e = r.edit();
    // Runs after the shape is added, since it replaces the function set by addRect and supplies
    // the one the other shapes leave open. The measured values differ from region to region, and j
    // % 3 == 1 makes regions 1 and 4 NG.
    auto done = [&](int j, int f, int p1, int p2, int p3) {
        e.roiFunction[0][j] = f;
        e.roiParam1[0][j] = p1;
        e.roiParam2[0][j] = p2;
        e.roiParam3[0][j] = p3;
        r.v->roiMeasure[0][j] = 20 + 13 * j;
        r.v->roiOk[0][j] = j % 3 != 1;
    };
    r.addRect(0, QRect(P(120, 130), P(330, 250)));
    done(0, RoiFunc::Defect, 3, 70, 100);
    // Both radii use the vertical factor alone, so the region stays a circle when the screen has
    // another aspect ratio.
    r.addCircle(0, P(520, 384), int(70 * fy), int(25 * fy));
    done(1, RoiFunc::Spot, 12800, 80, 500);
    r.addPolygon(0, {P(650, 150), P(850, 170), P(900, 300), P(700, 330)});
    done(2, RoiFunc::BlackArea, 0, 50, 100);
    r.addRect(0, QRect(P(140, 480), P(300, 600)));
    done(3, RoiFunc::WhiteArea, 0, 200, 100);
    r.addCircle(0, P(820, 520), int(60 * fy));
    done(4, RoiFunc::Similarity, 0, 80, 0);
    r.addPolygon(0, {P(420, 540), P(600, 520), P(640, 640), P(450, 660)});
    done(5, RoiFunc::WhiteCount, 1, 128, 100);
    r.addRect(0, QRect(P(60, 300), P(110, 420)));
    done(6, RoiFunc::Ignore, 3, 70, 100);
    // The masks are kept in the view, not in the settings object, so copying the settings alone
    // would leave the applied regions without matching masks.
    if (applied) {
        s = e;
        for (int j = 0; j < 50; ++j)
            r.v->roiMask[0][j] = r.v->roiMaskEdit[0][j];
    }
}
} // namespace

class TestViewScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screens_data();
    void screens();

private:
    QString outDir;
};

void TestViewScreens::initTestCase()
{
    outDir = screenshotFolder();
    // A failure here makes Qt Test skip all the screens, so no picture is saved to an unknown
    // place.
    QVERIFY(!outDir.isEmpty());
}

void TestViewScreens::screens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("lan");
    QTest::addColumn<QString>("scene");
    // Two sizes, two languages and five scenes give 20 rows. The row name also becomes part of the
    // picture's file name, so it has to be unique and usable as one.
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)})
        for (int lan : {0, 1})
            for (const char* scene : {"template-panel", "template-all", "live-ng", "result-ok", "record-ng"})
                QTest::newRow(qPrintable(QStringLiteral("%1x%2-%3-%4")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(lan ? "en" : "zh")
                                             .arg(QLatin1String(scene))))
                    << size << lan << QString::fromLatin1(scene);
}

void TestViewScreens::screens()
{
    QFETCH(QSize, screen);
    QFETCH(int, lan);
    QFETCH(QString, scene);
    // The large screen shows a 960 x 540 frame at double size, the small one its frame pixel for
    // pixel, so both display scales are drawn.
    const int scale = screen.width() > 1024 ? 2 : 1;
    ViewRig r(screen.width(), screen.height(), scale, false, lan);
    // The skin is loaded from image files, so they are written first, relative to the current
    // folder.
    QVERIFY(Skin::writeSkinImages(QStringLiteral("images")));
    Skin::loadSkin();
    // These settings fill the panel: all sliders, the output group, and a function button, since
    // more than one function is enabled. The overlap check below then has the most widgets to
    // compare.
    gpWPara->showAllParams = 1;
    gpWPara->showCavityNo = 1;
    gpWPara->enableSpotAlgo = 1;
    gpWPara->enableBlackArea = 1;
    gpWPara->ngEjectorPulseNoAlarm = 1;
    gTempTime = QStringLiteral("2026-12-19 06:30:12");
    mouldPicture(r.v->pViewBuf, false);
    regions(r, *r.v->pSingleton, true);
    r.v->pSingleton->detectParam[1][0] = 2;
    r.v->pSingleton->detectParam[1][2] = 2;
    r.host.run = RunState::Detecting;
    r.host.delay = 1.25;
    if (scene == "template-panel") {
        r.host.show = ShowState::Setup;
        gSource = ImageSource::Template;
        // Region 1 is the Spot circle, whose panel also has the switch between minimum and maximum
        // gray.
        r.select(1);
        r.v->ShowHideCheckBox(true);
        // Marks 400 pixels of the middle row in the ignore mask, centred: columns 312 to 711 in a
        // frame 1024 wide.
        for (int k = 0; k < 400; ++k)
            r.v->pIgnoreMask[0][size_t(gImageH / 2) * size_t(gImageW) + size_t(gImageW / 2 - 200 + k)] = 255;
    } else if (scene == "template-all") {
        r.host.show = ShowState::Setup;
        gSource = ImageSource::Template;
        r.v->ShowHideCheckBox(true);
        r.v->SetCheckBoxState(1);
    } else if (scene == "live-ng") {
        r.host.show = ShowState::AlarmStop;
        r.host.run = RunState::Stopped;
        gSource = ImageSource::Live;
        r.v->resultOk = false;
        r.v->blinkState = 1;
        // The same two regions that regions() marked NG, so defects and results agree in the
        // picture.
        for (int j : {1, 4}) {
            const cv::Rect b = r.v->pSingleton->RoiBox(0, j);
            for (int y = b.y + b.height / 3; y < b.y + b.height / 2; ++y)
                std::memset(r.v->pDefectMask + size_t(y) * size_t(gImageW) + size_t(b.x + b.width / 3), 255,
                            size_t(b.width / 4));
            // Entry 0 gets the number 1, and the rectangle itself goes into entry 1 as left, top,
            // right, bottom. Right and bottom lie one past the last pixel filled in the mask
            // above.
            r.v->roiBlobRects[0][j][0][0] = 1;
            int32_t* e = r.v->roiBlobRects[0][j][1];
            e[0] = b.x + b.width / 3;
            e[1] = b.y + b.height / 3;
            e[2] = e[0] + b.width / 4;
            e[3] = b.y + b.height / 2;
        }
    } else if (scene == "result-ok") {
        r.host.show = ShowState::Result;
        gSource = ImageSource::None;
        // Clears the NG marks regions() left on 1 and 4, which would contradict an OK result.
        for (int j = 0; j < 50; ++j)
            r.v->roiOk[0][j] = true;
        r.v->meanGray = 112;
    } else {
        r.host.show = ShowState::Setup;
        gSource = ImageSource::NgRecord;
        QImage pic(gImageW, gImageH, QImage::Format_RGB32);
        // An RGB32 line has no padding, so the picture can be filled as one block of four-byte
        // pixels.
        mouldPicture(pic.bits(), true);
        r.host.record = {pic, QStringLiteral("2026-12-19_06-12-40.jpg"), 0, 12, 3};
    }
    const QImage shot = r.v->grab().toImage();
    // Saved before the checks, so a layout that fails them can still be looked at.
    QVERIFY(shot.save(QDir(outDir).filePath(QStringLiteral("view-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));
    // Panel widgets lie inside the view and do not cover each other.
    QList<QWidget*> shown;
    // Only direct children: parts inside a panel widget naturally lie over their parent, and their
    // geometry is relative to it, not to the view.
    for (QWidget* w : r.v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(r.v))
            shown << w;
    for (QWidget* w : shown) {
        QVERIFY2(r.v->rect().contains(w->geometry()), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(w->metaObject()->className()).arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
        // Widgets may touch edge to edge, since intersects() needs at least one shared pixel.
        for (QWidget* o : shown)
            if (o != w && w->geometry().intersects(o->geometry()))
                QFAIL(qPrintable(QStringLiteral("%1 over %2").arg(w->metaObject()->className(), o->metaObject()->className())));
    }
}

QTEST_MAIN(TestViewScreens)
#include "tst_viewscreens.moc"
