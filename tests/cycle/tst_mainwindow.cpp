// The main window's start-up in a fresh working folder, with simulated
// cameras: the branches of the constructor, the screens and levels, the
// side panel and the IO strip, the idle timers and the calibration hold.
#include "cycle/files/cycleassets.h"
#include "store/storetemplates.h"
#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/cyclestaging.h"
#include "common/dblock.h"
#include "common/sqlfile.h"
#include "common/testfolder.h"
#include "cycle/windowrig.h"
#include "cycle/window/indexbutton.h"
#include "cycle/window/iostatuswidget.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "cycle/window/panellamps.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/resultsstatisticswidget.h"
#include "cycle/statistics/statisticswriter.h"
#include "io/controlport.h"
#include "platform/leddevice.h"
#include "platform/simcamera.h"
#include "store/cammersingleton.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/skin.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/warnbox.h"
#include "ui/uihost.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"
#include "vision/savefialimagethread.h"
#include "vision/visionhost.h"

#include <QCheckBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

QByteArray cameras(int n, int w = 640, int h = 480)
{
    QByteArray ini = "[bus]\nsdk = mindvision\n";
    for (int i = 1; i <= n; ++i)
        ini += QStringLiteral("[camera%1]\nserial = MV000000%1\nwidth = %2\nheight = %3\nfps = 25\n")
                   .arg(i).arg(w).arg(h).toLatin1();
    return ini;
}

using WindowRig::layOutFolder;
using WindowRig::records;

// The whole counter of the live statistics file, "ok|ng".
QString wholeCount(const QString& file)
{
    QString out = QStringLiteral("<none>");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec("select value1, value2 from resstatistics where name = 'C'") && q.next())
            out = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    }
    QSqlDatabase::removeDatabase("count");
    return out;
}

using WindowRig::editParameters;

// A working folder laid out by the program, a main window started in it.
struct Start {
    TestFolder tf;
    std::unique_ptr<MoJuWizard> win;
    int answer = 0;
    // Every box message since the window was started, in order.
    QStringList boxes() const { return BoxHook::messages(); }

    explicit Start(const QByteArray& cameraIni = {}) : tf()
    {
        layOutFolder(tf);
        if (!cameraIni.isEmpty())
            tf.write("cameras.ini", cameraIni);
        SimCamera::instance().reset();
        SetCameraPause([](int) {});
        SystemActions::clearRecorded();
        LedDevice::clearRequests();
    }
    MoJuWizard& run()
    {
        BoxHook::setAnswer([this](QDialog*, const QString&) { return answer; });
        win = std::make_unique<MoJuWizard>();
        return *win;
    }
    ~Start()
    {
        WindowRig::release(win);
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
    }

    void constructorBranches_data();
    void constructorBranches();
    void startingDetection_data();
    void startingDetection();
    void camerasStreamIntoTheirViews();
    void viewsTiledForTheCamerasInUse();
    void screensAndLevels();
    void setupOffersRegion_data();
    void setupOffersRegion();
    void sidePanel();
    void ioStrip();
    void idleTimersAndDarkScreen();
    void calibrationHold();
    void heartbeatAndWatchdog();
    void countersWrittenByFlushAndExit();
    void recordLinesHeldAtTheEndWrittenAtTheNextStart();
};

void TestMainWindow::constructorBranches_data()
{
    QTest::addColumn<int>("cameraCount");
    QTest::addColumn<int>("bound");          // serials bound in "SN.db"
    QTest::addColumn<bool>("recordMissing");
    QTest::addColumn<QByteArray>("timeTxt"); // "-": absent
    QTest::addColumn<int>("answer");         // of every question box
    QTest::addColumn<int>("inUse");          // numCamera
    QTest::addColumn<QList<int>>("texts");   // boxes shown, in order (text table entries)
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("boundAfter");
    QTest::addColumn<QStringList>("archived");  // ./RECORD after start-up

    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    QTest::newRow("two cameras, fresh folder")
        << 2 << 0 << false << QByteArray("-") << 0 << 2 << QList<int>{} << QStringList{} << 0 << QStringList{};
    QTest::newRow("record missing") << 2 << 0 << true << QByteArray("-") << 0 << 2 << QList<int>{135}
                                    << QStringList{"reboot"} << 0 << QStringList{};
    QTest::newRow("time.txt garbage") << 2 << 0 << false << QByteArray("garbage") << 0 << 2 << QList<int>{}
                                      << QStringList{} << 0 << QStringList{today + ".db"};
    QTest::newRow("time.txt yesterday") << 2 << 0 << false
                                        << QDate::currentDate().addDays(-1).toString("yyyy-MM-dd").toLatin1() << 0 << 2
                                        << QList<int>{} << QStringList{} << 0
                                        << QStringList{QDate::currentDate().addDays(-1).toString("yyyy-MM-dd") + ".db"};
    QTest::newRow("no camera, keep serials") << 0 << 2 << false << QByteArray("-") << 0 << 5 << QList<int>{134}
                                             << QStringList{} << 2 << QStringList{};
    QTest::newRow("no camera, clear serials") << 0 << 2 << false << QByteArray("-") << 1 << 5 << QList<int>{134}
                                              << QStringList{} << 0 << QStringList{};
    QTest::newRow("three found, two bound, keep") << 3 << 2 << false << QByteArray("-") << 0 << 3 << QList<int>{360}
                                                  << QStringList{} << 2 << QStringList{};
    QTest::newRow("three found, two bound, clear") << 3 << 2 << false << QByteArray("-") << 1 << 3 << QList<int>{360}
                                                   << QStringList{"reboot"} << 0 << QStringList{};
    QTest::newRow("two found, two bound") << 2 << 2 << false << QByteArray("-") << 1 << 2 << QList<int>{}
                                          << QStringList{} << 2 << QStringList{};
}

void TestMainWindow::constructorBranches()
{
    QFETCH(int, cameraCount);
    QFETCH(int, bound);
    QFETCH(bool, recordMissing);
    QFETCH(QByteArray, timeTxt);
    QFETCH(int, answer);
    QFETCH(int, inUse);
    QFETCH(QList<int>, texts);
    QFETCH(QStringList, actions);
    QFETCH(int, boundAfter);
    QFETCH(QStringList, archived);

    Start s(cameraCount ? cameras(cameraCount) : QByteArray());
    for (int i = 0; i < bound; ++i)
        QVERIFY(sqlExec("SN.db", {QStringLiteral("update sysparam set value = 'MV000000%1' where name = 'serialNB%2'")
                                      .arg(i + 1).arg(i)}));
    if (recordMissing)
        QVERIFY(QFile::remove("RECORD.db"));
    if (timeTxt != "-")
        QVERIFY(s.tf.write("time.txt", timeTxt));
    s.answer = answer;
    MoJuWizard& w = s.run();

    QCOMPARE(numCamera, inUse);
    QCOMPARE(gCameraID, cameraCount ? int(CameraKind::MindVision) : int(CameraKind::None));
    QStringList expectedBoxes;
    for (int k : texts)
        expectedBoxes << (k == 135 ? gaLanStr[135][1] : LanStr(k));
    // The start-up notice is the first thing on screen after any repair.
    QStringList shown = s.boxes();
    QCOMPARE(shown.removeAll(LanStr(133)), 1);
    QCOMPARE(shown, expectedBoxes);
    if (recordMissing)
        QCOMPARE(s.boxes().indexOf(gaLanStr[135][1]), 0);
    QCOMPARE(SystemActions::recorded(), actions);
    QCOMPARE(w.showCammer, inUse == 1 ? 0 : inUse);
    QCOMPARE(gpWPara->serialCount >= 0, true);

    // "time.txt" names today; archives only of an earlier or unknown day.
    QFile t("time.txt");
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(t.readAll()), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(QDir("RECORD").entryList(QDir::Files), archived);
    for (const char* d : {"ResStatistics", "RunTime", "RECORD"})
        QVERIFY(QFileInfo(d).isDir());
    // Folders of every camera in use, and none beyond.
    for (int c = 1; c <= 8; ++c)
        for (const QString& f : {QStringLiteral("alarmimage/camera%1/detect8/NG").arg(c),
                                 QStringLiteral("alarmimage/camera%1/detect1/OK").arg(c),
                                 QStringLiteral("cammer%1%2").arg(c).arg(8),
                                 QStringLiteral("originalimage/cammer%1%2").arg(c).arg(1)})
            QCOMPARE(QFileInfo(f).isDir(), c <= inUse);

    w.FLushAll();
    // The ready line counts the cameras there are: none without a camera.
    QVERIFY(records().contains(LanStr(150).arg(cameraCount ? inUse : 0)));
    // The serials as stored now.
    int stored = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sn");
        db.setDatabaseName("SN.db");
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.exec("select count(*) from sysparam where value <> '0' and value <> ''");
        q.next();
        stored = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("sn");
    QCOMPARE(stored, boundAfter);
}

void TestMainWindow::startingDetection_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("firstDetect");
    QTest::addColumn<int>("multiCount");
    QTest::addColumn<int>("curDetect");
    QTest::addColumn<int>("chainStep");
    QTest::addColumn<int>("clamp"); // withheld at the end of start-up
    // No board answers (its device is missing): its inputs are not known,
    // so a mould that may be open keeps the clamp withheld; the
    // multi-detection chain has no such hold.
    QTest::newRow("standard") << 0 << 1 << 2 << 0 << 0 << 1;
    QTest::newRow("standard, no product detection") << 0 << 0 << 2 << 1 << 0 << 1;
    QTest::newRow("multi-detection, three") << 4 << 1 << 3 << 2 << 2 << 0;
    QTest::newRow("multi-detection, eight") << 4 << 0 << 8 << 7 << 7 << 0;
}

void TestMainWindow::startingDetection()
{
    QFETCH(int, type);
    QFETCH(int, firstDetect);
    QFETCH(int, multiCount);
    QFETCH(int, curDetect);
    QFETCH(int, chainStep);
    QFETCH(int, clamp);
    Start s(cameras(1));
    editParameters([&](WizardPara& p) {
        p.machineType = p.machineTypePending = type;
        p.enableFirstDetect = firstDetect;
        p.multiDetectCount = multiCount;
    });
    MoJuWizard& w = s.run();
    QCOMPARE(w.cycle().state().curDetect, curDetect);
    QCOMPARE(w.cycle().state().chainStep, chainStep);
    QCOMPARE(w.cycle().state().manualTrigReq, gDNum);
    QCOMPARE(w.cycle().state().runState, int(RunState::Detecting));
    QCOMPARE(w.cycle().state().showState, int(ShowState::Live));
    QCOMPARE(w.userLevel, int(UserLevel::Unlogged));
    QVERIFY(w.runTimer->isActive() && w.checkDateTimer->isActive() && w.fpsTimer->isActive());
    // The result-picture writer runs; no result buffer is taken before a picture.
    QVERIFY(gpSaveFialImageThread && gpSaveFialImageThread->isRunning());
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 8; ++d)
            QVERIFY(!gpFailImage[c][d][0] && !gpFailImage[c][d][1]);
    QCOMPARE(gpControlIO->IOState(1, OutputIndex::Clamp), clamp);
}

void TestMainWindow::camerasStreamIntoTheirViews()
{
    Start s(cameras(2));
    MoJuWizard& w = s.run();
    QCOMPARE(numCamera, 2);
    QTRY_VERIFY_WITH_TIMEOUT(w.frameCount[0] > 3 && w.frameCount[1] > 3, 10000);
    // The shown picture follows the frames.
    QVERIFY(w.cammerWidget[0]->isVisible() || !w.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w.cameraFps[0] > 0, 30000);
}

void TestMainWindow::viewsTiledForTheCamerasInUse()
{
    Start s(cameras(4));
    MoJuWizard& w = s.run();
    const int W = gShowW, H = gShowH;
    QCOMPARE(w.viewCells(), (QVector<QRect>{QRect(0, 0, W / 2, H / 2), QRect(W / 2, 0, W / 2, H / 2),
                                            QRect(0, H / 2, W / 2, H / 2), QRect(W / 2, H / 2, W / 2, H / 2)}));
    QCOMPARE(w.winScaleX, float(W / 2) / float(W));
    // One view alone, then all again.
    w.showCammer = 2;
    w.ChangeCammer();
    QCOMPARE(w.viewCells(), QVector<QRect>{QRect(0, 0, W, H)});
    QCOMPARE(w.cammerWidget[2]->showScaleX, double(float(W) / float(gImageW)));
    w.SlotReturn();
    QCOMPARE(w.showCammer, 4);
    QCOMPARE(w.viewCells().size(), 4);
}

void TestMainWindow::screensAndLevels()
{
    Start s(cameras(1));
    editParameters([](WizardPara& p) { p.isPswUsed = 1; });
    MoJuWizard& w = s.run();
    QCOMPARE(w.showCammer, 0);
    // "Multi-screen" with one camera keeps the view.
    w.SlotReturn();
    QCOMPARE(w.showCammer, 0);

    // A refused password leaves the settings screen closed.
    s.answer = 0;
    w.SlotSystemPara();
    QVERIFY(!w.wizardParaWidget->isVisible());
    // Logged in: the edit copy is taken and the screen shows; the camera
    // setters then read the edit copy.
    w.userLevel = UserLevel::Advanced;
    gpWPara->exposeTime[0] = 77;
    w.show();
    w.SlotSystemPara();
    QCOMPARE(w.userLevel, int(UserLevel::Primary));
    QVERIFY(w.wizardParaWidget->isVisible());
    QCOMPARE(gpWParaBak->exposeTime[0], 77);
    QVERIFY(VisionHost::instance().settingsScreenVisible());
    // While it is open neither set-up nor a second settings screen opens.
    w.SlotAdjustArea();
    QCOMPARE(w.cycle().state().showState, int(ShowState::Live));
    w.wizardParaWidget->hide();
    QVERIFY(!VisionHost::instance().settingsScreenVisible());

    // Set-up hides the side panel and the strip; its return brings them back.
    w.SlotAdjustArea();
    QCOMPARE(w.cycle().state().showState, int(ShowState::Setup));
    QVERIFY(w.drawROIWidget->isVisible());
    QVERIFY(!w.ioStatusWidget->isVisible());
    w.SlotSystemPara();
    QVERIFY(!w.wizardParaWidget->isVisible());
    QMetaObject::invokeMethod(w.drawROIWidget, "SlotReturn");
    QCOMPARE(w.cycle().state().showState, int(ShowState::Live));
    QVERIFY(w.ioStatusWidget->isVisible());
    // During an alarm stop nothing opens.
    stageCycle(w.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::AlarmStop; });
    w.SlotAdjustArea();
    w.SlotSystemPara();
    QVERIFY(!w.drawROIWidget->isVisible() && !w.wizardParaWidget->isVisible());
    stageCycle(w.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::Live; });

    // Help and statistics.
    w.SlotHelp();
    QVERIFY(w.helpWidget->isVisible());
    w.SlotStatistics();
    QVERIFY(w.statisticsScreen()->isVisible());
    w.statisticsScreen()->hide();

    // The automatic logout.
    w.TimerLogout();
    QCOMPARE(w.userLevel, int(UserLevel::Unlogged));
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Unlogged));
}

void TestMainWindow::setupOffersRegion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("differ");   // the base templates of detections 0 and 1 differ
    QTest::addColumn<int>("toolAfter"); // only a generated region resets the drawing tool
    QTest::newRow("yes, templates differ: generated") << 1 << true << 0;
    QTest::newRow("yes, equal templates: nothing comes out") << 1 << false << 2;
    QTest::newRow("no") << 0 << true << 2;
}

namespace {

// Counts the paint events of one widget.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Set-up of a detection without regions offers one made from the template;
// the cavity boxes come up with it.
void TestMainWindow::setupOffersRegion()
{
    QFETCH(int, answer);
    QFETCH(bool, differ);
    QFETCH(int, toolAfter);
    Start s(cameras(1));
    editParameters([](WizardPara& p) {
        p.isPswUsed = 0;
        p.autoGenerateArea = 1;
        p.showCavityNo = 1;
    });
    MoJuWizard& w = s.run();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CammerWidget* v = w.cammerWidget[0];
    if (differ) {
        // A block beside the white box of the mould check's base template.
        unsigned char* t = v->TemplateForWrite(1, 0);
        QVERIFY(t);
        for (int y = 20; y < 120; ++y)
            std::memset(t + size_t(y) * size_t(gImageW) + 20, 200, 100);
    }
    s.answer = answer;
    w.drawTool = 2;
    PaintCount painted(&w);
    w.SlotAdjustArea();
    QCOMPARE(w.cycle().state().showState, int(ShowState::Setup));
    QCOMPARE(s.boxes().last(), LanStr(354));
    QCOMPARE(w.drawTool, toolAfter);
    const bool generated = toolAfter == 0;
    QCOMPARE(int(v->pSingletonEdit->roiCount[std::clamp(w.editDetect, 0, 7)]), generated ? 1 : 0);
    if (generated) {
        QCOMPARE(v->selectedRoi, -1);
        QTRY_VERIFY(painted.paints > 0); // the window is repainted with the new region
    }
    // The cavity boxes of the shown view are up.
    QVERIFY(v->cavityBoxes[0] && v->cavityBoxes[0]->isVisibleTo(v));
}

void TestMainWindow::sidePanel()
{
    Start s(cameras(2));
    editParameters([](WizardPara& p) {
        p.showManualSnapshot = 1;
        p.enableFirstDetect = 1;
    });
    MoJuWizard& w = s.run();
    w.show();
    IndexButton* b = w.indexButton;
    QVERIFY(!b->isVisible());
    QVERIFY(b->btnManualTrig0->isVisibleTo(b) && b->btnManualTrig1->isVisibleTo(b));
    QVERIFY(!b->btnMultiTrig->isVisibleTo(b) && !b->comboManualTrig->isVisibleTo(b));
    // The first touch on a camera view brings the panel up and does nothing else.
    QTest::mouseClick(w.cammerWidget[0], Qt::LeftButton);
    QVERIFY(b->isVisible());
    QVERIFY(b->GetShowFlag());
    QCOMPARE(b->hideTimer->interval(), 120000);
    QVERIFY(b->hideTimer->isActive());
    // The panel stands at the right edge over the views, full height.
    QCOMPARE(b->geometry(), QRect(gShowW - (gShowW > 1024 ? 240 : 120), 0, gShowW > 1024 ? 240 : 120, gShowH));
    for (QWidget* c : {static_cast<QWidget*>(b->btnReturn), static_cast<QWidget*>(b->btnStatistics),
                       static_cast<QWidget*>(b->btnManualTrig0)})
        QVERIFY(b->rect().contains(c->geometry()));
    // The timeout hides it again.
    b->SlotShowHideTimeout();
    QVERIFY(!b->isVisible() && !b->GetShowFlag() && !b->hideTimer->isActive());
    // Its "Multi-screen" is the main window's.
    w.showCammer = 1;
    w.ChangeCammer();
    b->btnReturn->click();
    QCOMPARE(w.showCammer, 2);
    // Its other commands are the main window's too.
    b->btnHelp->click();
    QVERIFY(w.helpWidget->isVisible());
    w.helpWidget->hide();
    b->btnStatistics->click();
    QVERIFY(w.statisticsScreen()->isVisible());
    w.statisticsScreen()->hide();
    b->btnSystemPara->click();
    QVERIFY(w.wizardParaWidget->isVisible());
    w.wizardParaWidget->hide();
    b->btnAdjustArea->click();
    QVERIFY(w.drawROIWidget->isVisible());
    QMetaObject::invokeMethod(w.drawROIWidget, "SlotReturn");
    QCOMPARE(w.cycle().state().showState, int(ShowState::Live));
    // Multi-detection offers the combo with one entry per detection.
    gpWPara->machineType = MachineType::MultiDetect;
    gpWPara->multiDetectCount = 3;
    b->ShowHide(3);
    b->ResetComboChooseManualTrig();
    QVERIFY(b->btnMultiTrig->isVisibleTo(b) && !b->btnManualTrig0->isVisibleTo(b));
    QCOMPARE(b->comboManualTrig->count(), 3);
    QCOMPARE(b->comboManualTrig->itemText(2), LanStr(479));
    b->comboManualTrig->setCurrentIndex(1);
    QCOMPARE(b->CurChooseTrig(), 1);
}

void TestMainWindow::ioStrip()
{
    QCOMPARE(IOStatusWidget::cycleText(123), QStringLiteral("12.3"));
    QCOMPARE(IOStatusWidget::cycleText(5), QStringLiteral(" 0.5"));
    QCOMPARE(IOStatusWidget::cycleText(0), QStringLiteral(" 0.0"));
    Start s(cameras(1));
    MoJuWizard& w = s.run();
    w.show();
    QCOMPARE(w.ioStatusWidget->geometry(), QRect(0, gShowH - (gShowW > 1024 ? 180 : 50), gShowW, gShowW > 1024 ? 180 : 50));
    w.userLevel = UserLevel::Advanced;
    QTest::mouseClick(w.ioStatusWidget, Qt::LeftButton);
    QCOMPARE(w.userLevel, int(UserLevel::Unlogged));
    // It paints without the parameters' IO names going out of range.
    QImage img = w.ioStatusWidget->grab().toImage();
    QVERIFY(!img.isNull());
}

void TestMainWindow::idleTimersAndDarkScreen()
{
    Start s(cameras(1));
    editParameters([](WizardPara& p) {
        p.autoLogoutSeconds = 0;
        p.screenOffSeconds = 30;
    });
    MoJuWizard& w = s.run();
    QVERIFY(w.lcdTimer->isActive());
    QCOMPARE(w.lcdTimer->interval(), 30000);
    QVERIFY(!w.logoutTimer->isActive());
    w.lcdTimer->stop();
    QVERIFY(!w.TouchPress());
    QVERIFY(w.lcdTimer->isActive());
    QVERIFY(!w.logoutTimer->isActive());
    // The screen-off timer darkens the screen; the next press wakes it and is swallowed.
    LedDevice::clearRequests();
    w.TimerLCD();
    QVERIFY(w.isScreenDark());
    QVERIFY(!w.lcdTimer->isActive());
    QVERIFY(w.TouchPress());
    QVERIFY(!w.isScreenDark());
    QCOMPARE(LedDevice::requests(), (QList<unsigned long>{kBacklightOff, kBacklightOn}));
    QVERIFY(!w.TouchPress());
    // A warning shown on a dark screen wakes it too and counts the
    // screen-off time again.
    w.TimerLCD();
    LedDevice::clearRequests();
    gpWarnBox->setText("x");
    gpWarnBox->show();
    QVERIFY(!w.isScreenDark());
    QCOMPARE(LedDevice::requests(), QList<unsigned long>{kBacklightOn});
    QVERIFY(w.lcdTimer->isActive());
    QCOMPARE(w.lcdTimer->interval(), 30000);
    gpWarnBox->hide();
    // On a lit screen it leaves the backlight and the screen-off time alone.
    w.lcdTimer->stop();
    LedDevice::clearRequests();
    gpWarnBox->show();
    QVERIFY(LedDevice::requests().isEmpty());
    QVERIFY(!w.lcdTimer->isActive());
    gpWarnBox->hide();
}

void TestMainWindow::calibrationHold()
{
    Start s;  // no camera
    MoJuWizard& w = s.run();
    QCOMPARE(gCameraID, int(CameraKind::None));
    // Lifted before 3 s: nothing armed.
    w.TouchPress();
    QVERIFY(w.calibrateTimer->isActive());
    w.TouchRelease();
    QVERIFY(!w.calibrateTimer->isActive());
    QVERIFY(!w.calibrationArmed());
    // Held: the message, then the release closes the databases.
    w.TouchPress();
    w.TSClibrate();
    QVERIFY(w.calibrationArmed());
    QCOMPARE(s.boxes().last(), LanStr(370));
    w.TouchRelease();
    QVERIFY(!w.calibrationArmed());
    QVERIFY(!w.paramDb.isOpen() && !w.snDb.isOpen());
    QVERIFY(!QSqlDatabase::database("dbRecord", false).isOpen());
}

void TestMainWindow::heartbeatAndWatchdog()
{
    Start s(cameras(1));
    MoJuWizard& w = s.run();
    w.fpsTimer->stop();
    w.runTimer->stop();
    ResetLampMask();
    LedDevice::clearRequests();
    w.SlotFPS();
    w.SlotFPS();
    QCOMPARE(LedDevice::requests(), (QList<unsigned long>{kLampMask | 0xDF, kLampMask | 0xFF}));
    stageCycle(w.cycle(), [](InspectionCycle::State& s) { s.runState = RunState::Stopped; });
    w.SlotFPS();
    QCOMPARE(LedDevice::requests().last(), kLampMask | 0xFF);
    // Frames counted: the rate of the last second.
    w.frameCount[0] = w.lastFrameCount[0] + 17;
    w.SlotFPS();
    QCOMPARE(w.cameraFps[0], 17);
    // A camera is alive while it delivers frames, also while the poll
    // stands and takes none of them over.
    auto delivered = [] {
        QMutexLocker lock(pMutex);
        return gFrameDeliveries[0];
    };
    for (int i = 0, last = int(delivered()); i < 7; ++i) {
        QTRY_VERIFY(int(delivered()) != last);
        last = int(delivered());
        w.SlotFPS();
        QCOMPARE(gisLost, 0);
    }
    // One that delivers none is handed to the recovery at the sixth tick
    // without a frame (the first after it stalled may still count some).
    QVERIFY(SimCamera::instance().stall(QStringLiteral("MV0000001")));
    unsigned before = 0;
    do { // the frames on their way when it stalled
        before = delivered();
        QTest::qWait(200);
    } while (delivered() != before);
    int ticks = 0;
    while (!gisLost && ticks < 10) {
        w.SlotFPS();
        ++ticks;
    }
    QVERIFY2(ticks == 6 || ticks == 7, qPrintable(QString::number(ticks)));
    QCOMPARE(w.noFrameTicks[0], 0);
}

// The counters of the last cycles are in the file once the databases are
// flushed for a reboot, and when the window ends.
void TestMainWindow::countersWrittenByFlushAndExit()
{
    Start s(cameras(1));
    MoJuWizard& w = s.run();
    QVERIFY(w.statWriter);
    const QString file = s.tf.file("ResStatistics.db");
    DetectResult r;
    r.done[0][0] = true;
    r.ok[0][0] = false;
    for (int k = 0; k < 3; ++k) {
        ResultsStatistics::updateCount(w.countAll, r);
        w.statWriter->save(w.countAll);
    }
    w.FLushAll();
    QCOMPARE(wholeCount(file), QStringLiteral("0 |3 "));
    r.ok[0][0] = true;
    ResultsStatistics::updateCount(w.countAll, r);
    w.statWriter->save(w.countAll);
    WindowRig::release(s.win);
    QCOMPARE(wholeCount(file), QStringLiteral("1 |3 "));
}

// "RECORD.db" held by another process when the program ends: its last
// lines are written at the next start, before that start's own.
void TestMainWindow::recordLinesHeldAtTheEndWrittenAtTheNextStart()
{
    Start s(cameras(1));
    s.run();
    auto lock = std::make_unique<DbLock>();
    QVERIFY2(lock->start({s.tf.file("RECORD.db")}, 60000), qPrintable(lock->error()));
    s.win->InsertRecord(QStringLiteral("alarm while held"));
    WindowRig::release(s.win);
    lock.reset();
    QVERIFY(!records().contains(QStringLiteral("alarm while held")));
    QVERIFY(QFile::exists("RECORD.db.unsaved"));

    s.run();
    s.win->InsertRecord(QStringLiteral("second start"));
    const QStringList lines = records();
    QVERIFY2(lines.indexOf("alarm while held") >= 0
                 && lines.indexOf("alarm while held") < lines.indexOf("second start"),
             qPrintable(lines.join(" / ")));
    QCOMPARE(lines.count("alarm while held"), 1);
    QTRY_VERIFY(!QFile::exists("RECORD.db.unsaved"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
