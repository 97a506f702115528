// Camera tuning and renumbering against the simulated SDKs' call logs: the
// page's values reach the edit copy first and then the camera; the one-key
// automatic exposure stays on the camera it started on and a failed read
// changes nothing; renumbering refuses a repeated number and stores the
// serials under the chosen numbers.

#include "vision/tst_camerarig.h"

#include "base/texttable.h"
#include "settings/cameratuning.h"
#include "settings/widgetchangecamera.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Gives null for a camera that has no view. The rig is captured by reference, so it must outlive
// the CameraTuning; the tests therefore declare the rig first.
CameraTuning::ViewLookup lookup(CameraRig& rig)
{
    return [&rig](int c) { return c < int(rig.views.size()) ? rig.view(c) : nullptr; };
}

// Matches a whole line of the log, so function, serial and values must all agree.
bool logged(const QString& line)
{
    return SimCamera::instance().calls().contains(line);
}

} // namespace

// Two sets of settings are watched throughout: gpWParaBak, the copy being edited, and gpWPara, the
// applied one. The simulator's call log shows what reached which camera.
class TestCameraTuning : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void valuesGoToTheEditCopyThenTheCamera_data();
    void valuesGoToTheEditCopyThenTheCamera();
    void switchCamera();
    void autoExposureStaysOnItsCamera();
    void autoExposureFailedReadChangesNothing();
    void autoExposureOtherKindsDoNothing();
    void renumbering();
};

void TestCameraTuning::initTestCase()
{
    // renumbering() compares a message with LanStr(), which needs the text table.
    FillTextTable();
    gLan = 1;
}

void TestCameraTuning::valuesGoToTheEditCopyThenTheCamera_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("call");   // on camera 2 (curCamera 1)
    const QString s = QStringLiteral(" SN2000002 ");
    // The page counts exposure in milliseconds, the SDK in microseconds: 35 becomes 35000.
    QTest::newRow("exposure") << "exposure" << 35 << "CameraSetExposureTime" + s + "35000";
    QTest::newRow("gain") << "gain" << 20 << "CameraSetAnalogGain" + s + "20";
    QTest::newRow("sharpness") << "sharp" << 40 << "CameraSetSharpness" + s + "40";
    QTest::newRow("contrast") << "contrast" << 90 << "CameraSetContrast" + s + "90";
    QTest::newRow("gamma") << "gamma" << 120 << "CameraSetGamma" + s + "120";
    // The first number is the direction, 0 horizontal and 1 vertical; the second switches it on.
    QTest::newRow("h mirror") << "hMirror" << 1 << "CameraSetMirror" + s + "0 1";
    QTest::newRow("v mirror") << "vMirror" << 1 << "CameraSetMirror" + s + "1 1";
    // The setting is a number, the camera's switch a boolean: 2 arrives as true.
    QTest::newRow("shading, all cameras") << "autoWDR" << 2 << "CameraCommonCall" + s + "set_awdr_enable(true)";
}

void TestCameraTuning::valuesGoToTheEditCopyThenTheCamera()
{
    QFETCH(QString, setter);
    QFETCH(int, value);
    QFETCH(QString, call);
    CameraRig rig(iniFor(CameraKind::MindVision, 2));
    rig.detectAndBuild(2);
    rig.screens.settingsShown = true;
    CameraTuning t(lookup(rig));
    t.curCamera = 1;
    // Building the rig talks to the cameras too; from here the log holds only what the setter
    // causes.
    SimCamera::instance().clearCalls();
    const WizardPara applied = *gpWPara;
    // No row uses -1, so a setter name that no branch knows fails the comparison below.
    int stored = -1;
    if (setter == "exposure") {
        t.setExposeTime(value);
        stored = gpWParaBak->exposeTime[1];
    } else if (setter == "gain") {
        t.setAdjust(value);
        stored = gpWParaBak->adjustPlus[1];
    } else if (setter == "sharp") {
        t.setSharp(value);
        stored = gpWParaBak->sharp[1];
    } else if (setter == "contrast") {
        t.setContrast(value);
        stored = gpWParaBak->contrast[1];
    } else if (setter == "gamma") {
        t.setGamma(value);
        stored = gpWParaBak->gamma[1];
    } else if (setter == "hMirror") {
        // The mirrors are switches; the row's value of 1 is what true must be stored as.
        t.setHMirror(true);
        stored = gpWParaBak->hMirror[1];
    } else if (setter == "vMirror") {
        t.setVMirror(true);
        stored = gpWParaBak->vMirror[1];
    } else if (setter == "autoWDR") {
        t.setAutoWDR(value);
        stored = gpWParaBak->autoWDR;
        // The row's own line checks camera 2, this one camera 1, although curCamera is 1.
        QVERIFY(logged("CameraCommonCall SN1000001 set_awdr_enable(true)"));
    }
    QCOMPARE(stored, value);
    QVERIFY2(logged(call), qPrintable(SimCamera::instance().calls().join('\n')));
    QVERIFY(*gpWPara == applied);  // nothing applied before the settings are accepted
    // Camera 1 is not the one tuned (only shading reaches every camera).
    if (setter != "autoWDR")
        QCOMPARE(calls("CameraSet").filter("SN1000001").size(), 0);
}

// Goes on to the next camera and wraps round: of three, index 2 is followed by 0. With a single
// camera it returns false and stays.
void TestCameraTuning::switchCamera()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 3));
    rig.detectAndBuild(3);
    CameraTuning t(lookup(rig));
    QCOMPARE(numCamera, 3);
    t.curCamera = 2;
    QVERIFY(t.switchCamera());
    QCOMPARE(t.curCamera, 0);
    numCamera = 1;
    QVERIFY(!t.switchCamera());
    QCOMPARE(t.curCamera, 0);
}

// The run must remember the camera it began on: curCamera moves on while it is under way, and
// result, storage and final calls must still belong to camera 1.
void TestCameraTuning::autoExposureStaysOnItsCamera()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 2));
    rig.detectAndBuild(2);
    rig.screens.settingsShown = true;
    CameraTuning t(lookup(rig));
    QSignalSpy done(&t, &CameraTuning::autoExposeDone);
    SimCamera::instance().clearCalls();
    t.startAutoExpose();
    const QString s = QStringLiteral(" SN1000001 ");
    for (const QString& c : {"CameraSetAeState" + s + "1", "CameraSetAeTarget" + s + "120",
                             "CameraSetAeExposureRange" + s + "0 100000", "CameraSetAntiFlick" + s + "1"})
        QVERIFY2(logged(c), qPrintable(c));
    // The camera settles at 8.5 ms and gain 12 while the user goes on to camera 2.
    const int dev = SimCamera::instance().findSerial("SN1000001");
    // Plays the camera's automatic exposure by writing the settled values straight into the
    // simulated device.
    SimCamera::instance().editDevice(dev, [](SimCamera::Device& d) {
        d.exposureUs = 8500.0;
        d.gain = 12;
    });
    t.curCamera = 1;
    QVERIFY(done.wait(5000));
    // The signal carries camera index, exposure and gain. 8500 us is cut to 8 whole milliseconds.
    QCOMPARE(done.at(0), (QVariantList{0, 8, 12}));
    QCOMPARE(gpWParaBak->exposeTime[0], 8);
    QCOMPARE(gpWParaBak->adjustPlus[0], 12);
    QCOMPARE(gpWParaBak->exposeTime[1], gpWPara->exposeTime[1]);
    QVERIFY(logged("CameraSetAeState" + s + "0"));
    // With automatic exposure off, the stored value is written back, 8 ms as 8000 us, so the
    // camera runs at what the settings say and not at 8500.
    QVERIFY(logged("CameraSetExposureTime" + s + "8000"));
    QVERIFY(logged("CameraSetAnalogGain" + s + "12"));
    QCOMPARE(calls("CameraSetAeState SN2000002").size(), 0);
    // -1 means that no run is under way.
    QCOMPARE(t.autoExposeCamera(), -1);
}

void TestCameraTuning::autoExposureFailedReadChangesNothing()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 1));
    rig.detectAndBuild(1);
    rig.screens.settingsShown = true;
    CameraTuning t(lookup(rig));
    QSignalSpy done(&t, &CameraTuning::autoExposeDone);
    // Values easy to recognise, put into the edit copy so that an overwrite by the failed run
    // would show.
    gpWParaBak->exposeTime[0] = 33;
    gpWParaBak->adjustPlus[0] = 7;
    t.startAutoExpose();
    // Unplugged only after the start, so it is reading the result that fails.
    QVERIFY(SimCamera::instance().unplug("SN1000001"));
    // The timer must stop after a failure as well, with neither the signal nor a stored value.
    QTRY_VERIFY_WITH_TIMEOUT(!t.autoExposeTimer()->isActive(), 30000);
    QCOMPARE(done.count(), 0);
    QCOMPARE(gpWParaBak->exposeTime[0], 33);
    QCOMPARE(gpWParaBak->adjustPlus[0], 7);
}

// On a Hikvision camera the timer starts and runs out as usual, but no SDK call is made, no
// setting changes and no result is signalled.
void TestCameraTuning::autoExposureOtherKindsDoNothing()
{
    CameraRig rig(iniFor(CameraKind::Hikvision, 1));
    rig.detectAndBuild(1);
    rig.screens.settingsShown = true;
    CameraTuning t(lookup(rig));
    QSignalSpy done(&t, &CameraTuning::autoExposeDone);
    const WizardPara before = *gpWParaBak;
    SimCamera::instance().clearCalls();
    t.startAutoExpose();
    QVERIFY(t.autoExposeTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!t.autoExposeTimer()->isActive(), 30000);
    QCOMPARE(done.count(), 0);
    QVERIFY(*gpWParaBak == before);
    QCOMPARE(SimCamera::instance().calls(), QStringList());
}

void TestCameraTuning::renumbering()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 3));
    rig.detectAndBuild(3);
    Skin::loadSkin();
    gpWarnBox = new WarnBox;
    // Sets the answer for the message box in advance, so the refusal below does not wait for a
    // user.
    BoxHook::setAnswer(1);
    WidgetChangeCamera w(rig.win.get());
    QSignalSpy confirmed(&w, &WidgetChangeCamera::confirmed);
    QCOMPARE(w.positions(), 3);
    QCOMPARE(gCamNO[2], 2);
    w.show();
    // Positions 1, 2 and 3 now ask for numbers 2, 1 and 2, so number 2 is taken twice.
    w.combo(0)->setCurrentIndex(1);
    w.combo(1)->setCurrentIndex(0);
    w.combo(2)->setCurrentIndex(1);
    QTest::mouseClick(w.confirmButton(), Qt::LeftButton);
    // The message counts from 1: combo index 1 is number 2. The window stays open and signals
    // nothing, so the choice can be corrected.
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(361).arg(2)});
    QVERIFY(!w.isHidden());
    QCOMPARE(confirmed.count(), 0);

    w.combo(2)->setCurrentIndex(2);   // positions 1 and 2 swapped
    QTest::mouseClick(w.confirmButton(), Qt::LeftButton);
    QVERIFY(w.isHidden());
    QCOMPARE(confirmed.count(), 1);
    // gSerialNB is indexed by the chosen number: position 1 chose number 2, so its serial now
    // stands at index 1 and the other one at 0.
    QCOMPARE(QByteArray(gSerialNB[0]), QByteArray("SN2000002"));
    QCOMPARE(QByteArray(gSerialNB[1]), QByteArray("SN1000001"));
    QCOMPARE(QByteArray(gSerialNB[2]), QByteArray("SN3000003"));
    QVERIFY(!rig.records.lines.isEmpty());
    // The hook and the global box outlast the window, so both are cleared up here.
    BoxHook::clear();
    delete gpWarnBox;
}

QTEST_MAIN(TestCameraTuning)
#include "tst_cameratuning.moc"
