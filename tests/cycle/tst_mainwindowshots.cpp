// Pictures of the main screen with 1, 2, 4, 5 and 8 streaming cameras in
// both languages, written under $MM_BUILD_DIR/screenshots/ for a person to
// look at: the tiled views, the side panel and the IO strip. The screen size
// is the platform's (the test runs once per configured screen). The test
// also checks what a picture would show wrong: a panel button or lamp
// outside its box, the strip's text running off the screen.
#include "base/globals.h"
#include "base/texttable.h"
#include "common/cyclestaging.h"
#include "common/screenshotfolder.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/records/operationrecord.h"
#include "cycle/window/boardnotice.h"
#include "cycle/window/indexbutton.h"
#include "cycle/window/iolamps.h"
#include "cycle/window/iostatuswidget.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/windowrig.h"
#include "io/controlport.h"
#include "io/iothread.h"
#include "io/serialline.h"
#include "peers/ioboard.h"
#include "platform/simcamera.h"
#include "store/ionames.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"
#include "ui/warnbox.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QDir>
#include <QFontMetrics>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

using WindowRig::layOutFolder;

class TestMainWindowShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        m_out = screenshotFolder();
        QVERIFY(!m_out.isEmpty());
    }
    void mainScreen_data();
    void mainScreen();
    void warningBox_data();
    void warningBox();
    void heldBoardNotice_data();
    void heldBoardNotice();

private:
    QString m_out;
};

void TestMainWindowShots::mainScreen_data()
{
    QTest::addColumn<int>("cameraCount");
    QTest::addColumn<int>("lan");
    for (int n : {1, 2, 4, 5, 8})
        for (int lan : {0, 1})
            QTest::addRow("%d cameras, %s", n, lan ? "en" : "zh") << n << lan;
}

void TestMainWindowShots::mainScreen()
{
    QFETCH(int, cameraCount);
    QFETCH(int, lan);
    TestFolder tf;
    QVERIFY(layOutFolder(tf));
    QByteArray ini = "[bus]\nsdk = mindvision\n";
    for (int i = 1; i <= cameraCount; ++i)
        ini += QStringLiteral("[camera%1]\nserial = MV%1\nwidth = 640\nheight = 512\nfps = 25\n").arg(i).toLatin1();
    tf.write("cameras.ini", ini);
    WindowRig::editParameters([lan](WizardPara& p) {
        p.isPswUsed = 1;
        p.showManualSnapshot = 1;
        p.enableFirstDetect = 1;
        gLan = lan;
    });
    SimCamera::instance().reset();
    SetCameraPause([](int) {});
    BoxHook::setAnswer(0);
    Skin::loadSkin();

    std::unique_ptr<MoJuWizard> win;
    {
        win = std::make_unique<MoJuWizard>();
        MoJuWizard& w = *win;
        QCOMPARE(gLan, lan);
        QCOMPARE(numCamera, cameraCount);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int c = 0; c < cameraCount; ++c)
            QTRY_VERIFY_WITH_TIMEOUT(w.frameCount[c] > 2, 10000);
        w.indexButton->SetShowFlag(true);
        w.indexButton->ShowHide(1);
        stageCycle(w.cycle(), [](InspectionCycle::State& s) { s.cycleTime = 123; });
        QTest::qWait(100);
        const QImage img = w.grab().toImage();
        QCOMPARE(img.size(), QSize(gShowW, gShowH));
        const QString name = QStringLiteral("mainwindow_%1x%2_%3cam_%4.png")
                                 .arg(gShowW).arg(gShowH).arg(cameraCount).arg(lan ? "en" : "zh");
        QVERIFY(img.save(QDir(m_out).filePath(name)));

        // Every panel control inside the panel and on the screen.
        const QRect panel = w.indexButton->geometry();
        QVERIFY(QRect(0, 0, gShowW, gShowH).contains(panel));
        for (ColorButton* b : w.indexButton->findChildren<ColorButton*>())
            if (b->isVisibleTo(w.indexButton)) {
                QVERIFY2(w.indexButton->rect().contains(b->geometry()), qPrintable(b->text()));
                QVERIFY2(b->geometry().bottom() < gShowH - w.ioStatusWidget->height(), qPrintable(b->text()));
                const QFontMetrics fm(b->captionFont());
                for (const QString& line : b->text().split('\n'))
                    QVERIFY2(fm.horizontalAdvance(line.trimmed()) <= b->width(), qPrintable(b->text()));
            }
        // The strip's lamps and its text stay on the screen.
        const bool wide = gShowW > 1024;
        const QVector<IoLamps::Lamp> lamps = IoLamps::lamps(*gpWPara, gaName, wide);
        QFont cf(QStringLiteral("wqy-microhei"));
        cf.setPixelSize(wide ? 16 : 10);
        const QFontMetrics cm(cf);
        for (const IoLamps::Lamp& l : lamps) {
            QVERIFY(w.ioStatusWidget->rect().contains(l.box));
            // A caption keeps to its lamp's column (the lamp and half the gaps).
            QVERIFY2(cm.horizontalAdvance(l.caption) <= l.box.width() + 5, qPrintable(l.caption));
        }
        QFont f(QStringLiteral("wqy-microhei"));
        f.setPixelSize(wide ? 35 : 16);
        const QFontMetrics fm(f);
        const int textEnd = IoLamps::textLeft(lamps, wide) +
                            std::max((wide ? 150 : 60) + 20 * lan, fm.horizontalAdvance(LanStr(156)) + fm.averageCharWidth()) +
                            fm.horizontalAdvance(LanStr(110).arg("2026-12-19 12.00.00", IOStatusWidget::cycleText(123)));
        QVERIFY2(textEnd <= gShowW, qPrintable(QString::number(textEnd)));
    }
    WindowRig::release(win);
}

void TestMainWindowShots::warningBox_data()
{
    QTest::addColumn<int>("lan");
    QTest::newRow("zh") << 0;
    QTest::newRow("en") << 1;
}

// The warning box is made before the language is loaded: its Confirm
// caption is in the loaded language all the same. The start-up notice as
// the operator sees it.
void TestMainWindowShots::warningBox()
{
    QFETCH(int, lan);
    TestFolder tf;
    QVERIFY(layOutFolder(tf));
    tf.write("cameras.ini", "[bus]\nsdk = mindvision\n[camera1]\nserial = MV1\nwidth = 640\nheight = 512\n");
    WindowRig::editParameters([lan](WizardPara&) { gLan = lan; });
    gLan = 1 - lan; // a device starts without its language
    SimCamera::instance().reset();
    SetCameraPause([](int) {});
    BoxHook::setAnswer(0);
    Skin::loadSkin();
    std::unique_ptr<MoJuWizard> win = std::make_unique<MoJuWizard>();
    QCOMPARE(gLan, lan);
    QCOMPARE(gpWarnBox->confirmButton->text(), gaLanStr[121][lan]);
    gpWarnBox->setText(LanStr(133));
    gpWarnBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(gpWarnBox));
    const QImage img = gpWarnBox->grab().toImage();
    QVERIFY(img.save(QDir(m_out).filePath(
        QStringLiteral("warnbox_%1x%2_%3.png").arg(gShowW).arg(gShowH).arg(lan ? "en" : "zh"))));
    // The caption fits its button.
    const QFontMetrics fm(gpWarnBox->confirmButton->captionFont());
    QVERIFY(fm.horizontalAdvance(gpWarnBox->confirmButton->text()) <= gpWarnBox->confirmButton->width());
    gpWarnBox->hide();
    WindowRig::release(win);
}

void TestMainWindowShots::heldBoardNotice_data()
{
    QTest::addColumn<int>("lan");
    QTest::newRow("zh") << 0;
    QTest::newRow("en") << 1;
}

// Another program holds the IO device when the program starts: one notice on
// the main screen says so, above the IO strip, its text whole; it is no box
// (the views are not covered, a touch goes through it) and it is gone once
// the device is free and the program has it.
void TestMainWindowShots::heldBoardNotice()
{
    QFETCH(int, lan);
    IoBoard board;
    QVERIFY2(board.start(), qPrintable(board.errorString()));
    SerialLine holder;
    QVERIFY2(holder.open(board.slavePath()), qPrintable(holder.errorString()));
    delete gpControlIO; // a port of this window's own, on the held device
    gpControlIO = nullptr;
    TestFolder tf(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
    QVERIFY(layOutFolder(tf));
    tf.write("cameras.ini", "[bus]\nsdk = mindvision\n[camera1]\nserial = MV1\nwidth = 640\nheight = 512\n"
                            "[camera2]\nserial = MV2\nwidth = 640\nheight = 512\n");
    WindowRig::editParameters([lan](WizardPara&) { gLan = lan; });
    SimCamera::instance().reset();
    SetCameraPause([](int) {});
    BoxHook::setAnswer(0);
    Skin::loadSkin();
    std::unique_ptr<MoJuWizard> win = std::make_unique<MoJuWizard>();
    MoJuWizard& w = *win;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    BoardNotice* notice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notice = w.findChild<BoardNotice*>()) && notice->isVisible(), 30000);
    QCOMPARE(w.findChildren<BoardNotice*>().size(), 1);
    QCOMPARE(notice->text(), gaLanStr[560][lan].arg(board.slavePath()));
    QVERIFY(!w.viewsCovered());
    QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(QRect(0, 0, gShowW, gShowH).contains(notice->geometry()));
    QVERIFY(notice->geometry().bottom() < w.ioStatusWidget->geometry().top());
    QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());
    for (int c = 0; c < 2; ++c)
        QTRY_VERIFY_WITH_TIMEOUT(w.frameCount[c] > 2, 10000);
    QTest::qWait(100);
    QVERIFY(w.grab().toImage().save(
        QDir(m_out).filePath(QStringLiteral("heldboard_%1x%2_%3.png").arg(gShowW).arg(gShowH).arg(lan ? "en" : "zh"))));

    holder.close();
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 30000);
    QVERIFY(gpControlIO->pIOThread->portOpen());
    WindowRig::release(win);
    delete gpControlIO;
    gpControlIO = nullptr;
}

QTEST_MAIN(TestMainWindowShots)
#include "tst_mainwindowshots.moc"
