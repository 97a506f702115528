// The alarm actions of the set-up panel in the real main window, on an alarm
// stop of the mould detection raised by a manual trigger: re-detection,
// "Don't Detect" for one view and for all, "Not check and stop" with its
// password and door rule.
#include "setup/panelrig.h"

#include "io/controlport.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "vision/cammerrecongnize.h"
#include "vision/roislot.h"

#include <QImage>
#include <QtTest>

using PanelRig::Window;
using WindowRig::records;

namespace {

// Two cameras, both NG on the mould detection, in an alarm stop.
bool twoNgCameras(Window& w)
{
    w.run();
    w.commit([&] {
        w.ngSpots(0, 1);
        w.ngSpots(1, 1);
    });
    return w.alarm(1);
}

} // namespace

class TestPanelAlarm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
    }
    void reDetectionStillNgShowsNgCamera();
    void dontDetectOneViewThenLift();
    void dontDetectAllViews();
    void notCheckAndStopGates_data();
    void notCheckAndStopGates();
    void notCheckAndStopStopsDetection();
    void endSetDuringAlarmStaysOpen();
    void ignoreAlarmPointsAndDeleteThem();
    void alarmOverOpenSetupAsksNothing();
};

void TestPanelAlarm::reDetectionStillNgShowsNgCamera()
{
    Window w(2);
    QVERIFY(twoNgCameras(w));
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();
    QVERIFY(!p.isHidden());
    QCOMPARE(gSource, int(ImageSource::Live));
    QVERIFY(!p.btnReCheck->isHidden());

    // Camera 1 passes now, camera 2 stays NG: shown alone is camera 1, the
    // re-detection moves to camera 2 and the alarm stop holds.
    w.okSpots(0, 1);
    win.showCammer = 0;
    win.ChangeCammer();
    p.btnReCheck->click();
    QVERIFY(w.reDetected());
    QCOMPARE(win.cycle().state().showState, int(ShowState::AlarmStop));
    QVERIFY(w.view(0).resultOk);
    QVERIFY(!w.view(1).resultOk);
    QCOMPARE(win.showCammer, 1);
    QCOMPARE(p.cameraCombo->currentIndex(), 1);
    QCOMPARE(gSource, int(ImageSource::Live));

    // Both pass: the alarm is lifted and the panel closes on the running view.
    w.okSpots(1, 1);
    p.btnReCheck->click();
    QVERIFY(w.reDetected());
    QVERIFY(win.cycle().state().showState != ShowState::AlarmStop);
    QVERIFY(p.isHidden());
    QCOMPARE(gSource, int(ImageSource::None));
    QCOMPARE(win.cycle().state().runState, int(RunState::Detecting));
}

void TestPanelAlarm::dontDetectOneViewThenLift()
{
    Window w(2);
    QVERIFY(twoNgCameras(w));
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();

    // With camera 1 shown alone and passing, "Don't Detect" points to the alarm camera.
    win.showCammer = 0;
    w.view(0).resultOk = true;
    p.noDetectButton->click();
    QCOMPARE(w.boxes().last(), LanStr(107));
    QVERIFY(!w.view(0).noDetect[1]);
    w.view(0).resultOk = false;

    // Refused: nothing changes.
    w.answer = 0;
    p.noDetectButton->click();
    QCOMPARE(w.boxes().last(), LanStr(105).arg(1));
    QVERIFY(!w.view(0).noDetect[1]);

    // Camera 1 left out of this mould; camera 2 is inspected again, still NG.
    w.answer = 1;
    p.noDetectButton->click();
    QVERIFY(w.reDetected());
    QVERIFY(w.view(0).noDetect[1]);
    QVERIFY(records().contains(LanStr(106).arg(1)));
    QCOMPARE(win.cycle().state().showState, int(ShowState::AlarmStop));
    QCOMPARE(win.showCammer, 1);

    // Camera 2 passes: with camera 1 still left out the alarm is lifted.
    w.okSpots(1, 1);
    p.btnReCheck->click();
    QVERIFY(w.reDetected());
    QVERIFY(win.cycle().state().showState != ShowState::AlarmStop);
    QVERIFY(p.isHidden());
    QVERIFY(w.view(0).resultOk); // not inspected, reset to OK
    QCOMPARE(gSource, int(ImageSource::None));
}

void TestPanelAlarm::dontDetectAllViews()
{
    Window w(2);
    QVERIFY(twoNgCameras(w));
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();
    QCOMPARE(win.showCammer, 2); // the alarm stop tiles every view
    const int before = records().size();
    p.noDetectButton->click();
    QCOMPARE(w.boxes().last(), LanStr(102));
    QVERIFY(win.cycle().state().showState != ShowState::AlarmStop);
    QVERIFY(p.isHidden());
    QCOMPARE(gSource, int(ImageSource::None));
    QVERIFY(!w.view(0).noDetect[1] && !w.view(1).noDetect[1]);
    QCOMPARE(records().mid(before).count(LanStr(103)), 1);
    QCOMPARE(win.cycle().state().runState, int(RunState::Detecting)); // detection goes on
}

void TestPanelAlarm::notCheckAndStopGates_data()
{
    QTest::addColumn<bool>("password"); // pswNoDetect, password refused
    QTest::addColumn<bool>("door");     // doorClearsAlarm, door not opened
    QTest::addColumn<int>("warning");   // text of the box shown, 0: none

    QTest::newRow("password refused") << true << false << 0;
    QTest::newRow("door not opened") << false << true << 195;
}

void TestPanelAlarm::notCheckAndStopGates()
{
    QFETCH(bool, password);
    QFETCH(bool, door);
    QFETCH(int, warning);

    Window w(2);
    w.parameters([&](WizardPara& p) {
        p.isPswUsed = password ? 1 : 0;
        p.pswNoDetect = password ? 1 : 0;
        p.doorClearsAlarm = door ? 1 : 0;
    });
    MoJuWizard& win = w.run();
    win.userLevel = UserLevel::Advanced; // for the set-up itself
    w.commit([&] {
        w.ngSpots(0, 1);
        w.ngSpots(1, 1);
    });
    QVERIFY(w.alarm(1));
    DrawROIWidget& p = w.panel();
    win.userLevel = UserLevel::Unlogged;
    gisSafeDoorOpen = false;
    w.answer = 0; // the password box gives nothing
    const int boxes = w.boxes().size();
    const int lines = records().size();
    const int run = win.cycle().state().runState;

    for (ColorButton* b : {p.notCheckStopButton, p.noDetectButton}) {
        b->click();
        const QStringList shown = w.boxes().mid(boxes);
        if (warning)
            QCOMPARE(shown.last(), LanStr(warning));
        QVERIFY(!shown.contains(LanStr(102)));
        QCOMPARE(win.cycle().state().showState, int(ShowState::AlarmStop));
        QCOMPARE(win.cycle().state().runState, run);
        QCOMPARE(records().size(), lines);
    }
}

void TestPanelAlarm::notCheckAndStopStopsDetection()
{
    Window w(2);
    w.parameters([](WizardPara& p) { p.doorClearsAlarm = 1; });
    QVERIFY(twoNgCameras(w));
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();
    gisSafeDoorOpen = true;
    const int before = records().size();
    p.notCheckStopButton->click();
    QCOMPARE(w.boxes().last(), LanStr(102));
    QVERIFY(win.cycle().state().showState != ShowState::AlarmStop);
    QVERIFY(p.isHidden());
    QCOMPARE(gSource, int(ImageSource::None));
    QCOMPARE(win.cycle().state().runState, int(RunState::Stopped));
    QCOMPARE(records().mid(before).count(LanStr(103)), 1);
    gisSafeDoorOpen = false;
}

void TestPanelAlarm::endSetDuringAlarmStaysOpen()
{
    Window w(2);
    QVERIFY(twoNgCameras(w));
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();
    win.showCammer = 0;
    p.sourceCombo->setCurrentIndex(ImageSource::Template);
    QCOMPARE(gSource, int(ImageSource::Template));
    // An edit on the templates, ended with End Set: saved, back on the live view.
    w.addRect(0, 1, QRect(300, 300, 40, 40), RoiFunc::Defect, 3, 70, 100);
    const int before = records().size();
    p.endSetButton->click();
    QCOMPARE(records().size(), before + 1);
    QCOMPARE(w.view(0).pSingleton->roiCount[1], 2);
    QCOMPARE(gSource, int(ImageSource::Live));
    QCOMPARE(win.cycle().state().showState, int(ShowState::AlarmStop));
    QVERIFY(!p.isHidden());
    QVERIFY(!p.btnReCheck->isHidden());
    QVERIFY(p.endSetButton->isHidden());
}

namespace {

int ignorePoints(const CammerWidget& v, int d)
{
    return int(std::count_if(v.pIgnoreMask[d], v.pIgnoreMask[d] + gImageLen, [](uchar b) { return b != 0; }));
}

// The points set in the mask file of camera 1, detection d.
int filePoints(int d)
{
    const QImage img(QStringLiteral("cammer1%1/ignorepoint.bmp").arg(d + 1));
    if (img.isNull() || img.width() != gImageW || img.height() != gImageH || img.depth() != 8)
        return -1;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        n += int(std::count_if(img.constScanLine(y), img.constScanLine(y) + img.width(), [](uchar b) { return b; }));
    return n;
}

} // namespace

void TestPanelAlarm::ignoreAlarmPointsAndDeleteThem()
{
    // Camera 1 is NG on the mould detection through one region; a second
    // region finds pixels too, within its limits.
    Window w(2);
    MoJuWizard& win = w.run();
    int okRoi = -1;
    w.commit([&] {
        w.ngSpots(0, 1);
        okRoi = w.addRect(0, 1, QRect(400, 100, 100, 100), RoiFunc::Spot, 0xFF00, 0, 100000000);
    });
    QVERIFY(w.alarm(1));
    DrawROIWidget& p = w.panel();
    CammerWidget& v = w.view(0);
    QVERIFY(!p.ignoreAlarmButton->isHidden() && !p.deleteIgnoreButton->isHidden());

    // With every view shown there is no camera to act on.
    p.ignoreAlarmButton->click();
    QCOMPARE(w.boxes().last(), LanStr(107));
    win.showCammer = 0;
    win.ChangeCammer();

    // Refused: nothing changes.
    w.answer = 0;
    p.ignoreAlarmButton->click();
    QCOMPARE(w.boxes().last(), LanStr(113));
    QCOMPARE(ignorePoints(v, 1), 0);
    w.answer = 1;

    // The alarm points of the NG region become ignore points, in memory and
    // in the file at once; those of the passing region do not.
    const QRect okBox = RoiSlot(*v.pSingleton, 1, okRoi).imageBox();
    auto defectsIn = [&](const QRect& box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += v.pDefectMask[y * gImageW + x] ? 1 : 0;
        return n;
    };
    QVERIFY(defectsIn(okBox) > 0);
    p.ignoreAlarmButton->click();
    QVERIFY(records().contains(LanStr(114).arg(1)));
    const int ignored = ignorePoints(v, 1);
    QVERIFY(ignored > 0);
    QCOMPARE(filePoints(1), ignored);
    int first = -1;
    for (int i = 0; i < gImageLen; ++i) {
        if (!v.pIgnoreMask[1][i])
            continue;
        QVERIFY(v.pDefectMask[i]);
        QVERIFY(!okBox.contains(i % gImageW, i / gImageW));
        if (first < 0)
            first = i;
    }
    // The engine is retrained: the points are no longer inspected.
    QCOMPARE(int(v.pRecong->detectMask[1].data[first]), 0);
    QCOMPARE(win.cycle().state().showState, int(ShowState::AlarmStop));

    // Deleting them: the mask and its file are empty, the points inspected again.
    p.deleteIgnoreButton->click();
    QCOMPARE(w.boxes().last(), LanStr(116));
    QVERIFY(records().contains(LanStr(117).arg(1)));
    QCOMPARE(ignorePoints(v, 1), 0);
    QCOMPARE(filePoints(1), 0);
    QCOMPARE(int(v.pRecong->detectMask[1].data[first]), 255);

    // Ignored again, the re-detection of the same mould passes.
    p.ignoreAlarmButton->click();
    p.btnReCheck->click();
    QVERIFY(w.reDetected());
    QVERIFY(v.resultOk);
    QVERIFY(win.cycle().state().showState != ShowState::AlarmStop);
}

// The set-up panel open on the templates of the product detection while the
// mould detection runs: the mould's alarm stop (decided in the cycle's
// pass) turns the panel to the mould detection on the live image without
// the note or question a change of detection asks.
void TestPanelAlarm::alarmOverOpenSetupAsksNothing()
{
    Window w(1);
    w.parameters([](WizardPara& p) {
        p.machineType = MachineType::Standard;
        p.enableFirstDetect = 1;
        p.cavityFollowsProduct = 1;
    });
    MoJuWizard& win = w.run();
    w.commit([&] { w.ngSpots(0, 0); }); // the mould detection takes the product's regions
    win.SlotAdjustArea();
    QCOMPARE(win.editDetect, 0);
    QCOMPARE(gSource, int(ImageSource::Template));
    const int boxes = w.boxes().size();
    win.cycle().manualTrigger(1); // as the machine's input would, beneath the open panel
    QVERIFY(QTest::qWaitFor([&] { return win.cycle().state().showState == ShowState::AlarmStop; }, 10000));
    QCOMPARE(w.boxes().mid(boxes), QStringList());
    QCOMPARE(win.editDetect, 1);
    QCOMPARE(w.panel().detectCombo->currentIndex(), 1);
    QCOMPARE(gSource, int(ImageSource::Live));
}

QTEST_MAIN(TestPanelAlarm)
#include "tst_panelalarm.moc"
