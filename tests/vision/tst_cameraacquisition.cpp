// Frames from the simulated cameras of each SDK into the frame buffers, and
// the configuration each SDK receives from opening and from the setters.

#include "tst_camerarig.h"

#include <QtTest>

namespace {

// Tells whether the first n bytes are equal; n of 0 or 1 gives true. The vector must hold at least
// n bytes. On a gray frame that the simulator fills with one value, a second value means that two
// frames were mixed.
bool uniform(const std::vector<unsigned char>& f, size_t n)
{
    for (size_t i = 1; i < n; ++i)
        if (f[i] != f[0])
            return false;
    return true;
}

} // namespace

// Each test builds its own rig of simulated cameras, works the view's camera methods and judges
// them by the frames that arrive or by the log of SDK calls. Qt runs a slot once per row of the
// function with the same name plus "_data". Where a test clears the log first, it does so after
// the setup, so that calls made while opening cannot satisfy the check.
class TestCameraAcquisition : public QObject
{
    Q_OBJECT
private slots:
    void framesFlow_data();
    void framesFlow();
    void framesAreNeverTorn_data();
    void framesAreNeverTorn();
    void framesOfAnotherSizeAreDropped_data();
    void framesOfAnotherSizeAreDropped();
    void openConfiguresTheCamera_data();
    void openConfiguresTheCamera();
    void settersSendTheTableValues_data();
    void settersSendTheTableValues();
    void settersReadTheEditCopyWhileSettingsAreShown();
    void externalTriggerGivesFramesOnlyOnTrigger_data();
    void externalTriggerGivesFramesOnlyOnTrigger();
    void restoreDefaultsReadsBackAndKeepsEmptyRanges();
    void stopAndStartAtOnceKeepsTheThread();
    void closedHikvisionCameraLeavesNoHandle();
    void cameraBeyondTheFoundOnesStaysClosed();
};

void TestCameraAcquisition::framesFlow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("colourSensor");
    QTest::addColumn<bool>("colourMode");
    QTest::newRow("uEye gray") << int(CameraKind::UEye) << false << false;
    QTest::newRow("MindVision gray") << int(CameraKind::MindVision) << false << false;
    QTest::newRow("MindVision colour") << int(CameraKind::MindVision) << true << true;
    // Sensor and mode are varied separately because colour output needs both: a colour sensor can
    // be run in gray mode, and a mono sensor has to cope with colour mode.
    QTest::newRow("MindVision colour sensor, gray mode") << int(CameraKind::MindVision) << true << false;
    QTest::newRow("Hikvision gray") << int(CameraKind::Hikvision) << false << false;
    QTest::newRow("Hikvision colour") << int(CameraKind::Hikvision) << true << true;
    QTest::newRow("Hikvision mono sensor, colour mode") << int(CameraKind::Hikvision) << false << true;
}

void TestCameraAcquisition::framesFlow()
{
    QFETCH(int, kind);
    QFETCH(bool, colourSensor);
    QFETCH(bool, colourMode);
    CameraRig rig(iniFor(kind, 2, colourSensor));
    rig.detectAndBuild(2, colourMode);
    QCOMPARE(gCameraID, kind);
    QCOMPARE(numCamera, 2);
    std::vector<unsigned char> a, b;
    for (int c = 0; c < 2; ++c) {
        QVERIFY(CameraRig::takeFrame(c, a));
        // Two frames are taken from each camera and must differ. A buffer that was handed out
        // twice without being refilled would pass a check for mere arrival but fails this one.
        QVERIFY(CameraRig::takeFrame(c, b));
        QVERIFY2(a != b, "consecutive frames differ");
    }
    // The log prints the format in decimal, so 0x01080001 appears as 17301505. The colour format
    // is expected only when sensor and mode are both colour. If no such call was logged, value(0)
    // yields an empty string and the comparison fails without an out-of-range access.
    if (kind == CameraKind::Hikvision)
        QCOMPARE(calls(QStringLiteral("MV_CC_SetEnumValue SN1000001 PixelFormat")).value(0),
                 QStringLiteral("MV_CC_SetEnumValue SN1000001 PixelFormat %1")
                     .arg(colourSensor && colourMode ? 0x01080009 : 0x01080001));
    // The mono Hikvision sensor is left out because it keeps its gray format even in colour mode,
    // so its frames have no fourth byte to check. The buffer b holds the last frame of the second
    // camera here.
    if (colourMode && !(kind == CameraKind::Hikvision && !colourSensor)) {
        // 32-bit pixels, opaque.
        for (size_t i = 3; i < b.size(); i += 4)
            QCOMPARE(int(b[i]), 255);
    }
}

void TestCameraAcquisition::framesAreNeverTorn_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("uEye") << int(CameraKind::UEye);
    QTest::newRow("MindVision") << int(CameraKind::MindVision);
    QTest::newRow("Hikvision") << int(CameraKind::Hikvision);
}

void TestCameraAcquisition::framesAreNeverTorn()
{
    QFETCH(int, kind);
    CameraRig rig(iniFor(kind, 1));
    rig.detectAndBuild(1);
    SimCamera::instance().setUniform(QStringLiteral("SN1000001"), true, 1000);
    std::vector<unsigned char> f;
    QVERIFY(CameraRig::takeFrame(0, f)); // the first frames after the switch may be the pattern
    // Gives frames that were under way at the switch time to pass. A pattern frame is not uniform
    // and would be reported as torn.
    QTest::qWait(30);
    // Counts how often the fill value changes from one frame to the next. Starting from -1, which
    // no byte can equal, makes the first frame count as a change.
    int values = 0, last = -1;
    for (int n = 0; n < 150; ++n) {
        QVERIFY(CameraRig::takeFrame(0, f));
        QVERIFY2(uniform(f, size_t(gImageLen)), qPrintable(QStringLiteral("frame %1 torn").arg(n)));
        if (f[0] != last)
            ++values;
        last = f[0];
    }
    // Uniform frames alone prove little: a buffer that is never refilled is uniform as well, but
    // would leave the count at 1. More than 20 changes show that new frames kept arriving while
    // they were checked.
    QVERIFY(values > 20);
}

void TestCameraAcquisition::framesOfAnotherSizeAreDropped_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("MindVision") << int(CameraKind::MindVision);
    QTest::newRow("Hikvision") << int(CameraKind::Hikvision);
    QTest::newRow("uEye whose sensor is smaller than the frame") << int(CameraKind::UEye);
}

void TestCameraAcquisition::framesOfAnotherSizeAreDropped()
{
    QFETCH(int, kind);
    // The uEye case has the wrong size from the start, whereas the other kinds first deliver a
    // good frame and then change size while running.
    if (kind == CameraKind::UEye) {
        // uEye frames are 1280 x 1024; this sensor cannot give them.
        CameraRig rig(cameraIni("ueye", 1, 640, 480));
        rig.detectAndBuild(1);
        // The camera still counts as open; only its frames are refused. More than one drop shows
        // that the refusal is repeated and that acquisition goes on after the first bad frame.
        QVERIFY(gCameraOpen[0]);
        QVERIFY(CameraRig::silent(0, 200));
        QVERIFY(rig.view(0)->droppedFrames > 1);
        return;
    }
    CameraRig rig(iniFor(kind, 1));
    rig.detectAndBuild(1);
    std::vector<unsigned char> f;
    QVERIFY(CameraRig::takeFrame(0, f));
    SimCamera::instance().setFrameSizeOverride(QStringLiteral("SN1000001"), 640, 480);
    // A frame of the right size may still be on its way when the override starts, so it gets 50 ms
    // to pass before silence is demanded.
    QTest::qWait(50);
    QVERIFY(CameraRig::silent(0, 200));
    QVERIFY(rig.view(0)->droppedFrames > 1);
    QVERIFY(rig.view(0)->badFrameLogged);
    // A size of 0 x 0 ends the override. The next frame must arrive without a restart, so dropping
    // frames may not stop the acquisition.
    SimCamera::instance().setFrameSizeOverride(QStringLiteral("SN1000001"), 0, 0);
    QVERIFY(CameraRig::takeFrame(0, f));
}

void TestCameraAcquisition::openConfiguresTheCamera_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("colourSensor");
    QTest::addColumn<bool>("colourMode");
    QTest::addColumn<QStringList>("expected");
    const QString s = QStringLiteral("SN1000001");
    // Image memory is allocated and made active before capture starts, as the SDK needs a buffer
    // to write into. The zeros that end the exposure, gain and gamma entries are the parameter
    // values at opening; the setter tests show the same calls with other values.
    QTest::newRow("uEye") << int(CameraKind::UEye) << false << false
                          << QStringList{"is_InitCamera 32769",
                                         "is_SetColorMode " + s + " 6",
                                         "is_AllocImageMem " + s + " 1280 1024 8",
                                         "is_SetImageMem " + s + " 1",
                                         "is_AOI " + s + " 5 1280 1024",
                                         "is_SetAutoParameter " + s + " 0x8800 0",
                                         "is_SetAutoParameter " + s + " 0x8802 0",
                                         "is_SetHardwareGamma " + s + " 1",
                                         "is_PixelClock " + s + " 6 5",
                                         "is_SetHardwareGain " + s + " 0 0 0 0",
                                         "is_Exposure " + s + " 12 0",
                                         "is_Gamma " + s + " 1 0",
                                         "is_CaptureVideo " + s + " 1"};
    // CameraPlay closes the list, so the settings above it must have been sent before streaming
    // begins. In the mirror calls the first number selects the direction, 0 horizontal and 1
    // vertical, and the second switches it.
    QTest::newRow("MindVision mono") << int(CameraKind::MindVision) << false << false
                                     << QStringList{"CameraInit SN1000001 -1 -1",
                                                    "CameraSetImageResolution " + s + " 255 0 0 320 240 320 240",
                                                    "CameraSetIspOutFormat " + s + " 0x01080001",
                                                    "CameraSetMonochrome " + s + " 0",
                                                    "CameraSetFrameSpeed " + s + " 0",
                                                    "CameraSetTriggerMode " + s + " 0",
                                                    "CameraSetAnalogGain " + s + " 0",
                                                    "CameraSetAeState " + s + " 0",
                                                    "CameraSetExposureTime " + s + " 0",
                                                    "CameraCommonCall " + s + " set_awdr_enable(false)",
                                                    "CameraSetContrast " + s + " 0",
                                                    "CameraSetSharpness " + s + " 0",
                                                    "CameraSetGamma " + s + " 0",
                                                    "CameraSetMirror " + s + " 0 0",
                                                    "CameraSetMirror " + s + " 1 0",
                                                    "CameraPlay " + s};
    // Lists only some of the calls, which is enough because the check allows others in between.
    // Together with the next row it pins what the mode changes on the same colour sensor: media
    // type 0 against 1, and another output format.
    QTest::newRow("MindVision colour") << int(CameraKind::MindVision) << true << true
                                       << QStringList{"CameraSetWbMode " + s + " 0",
                                                      "CameraSetMediaType " + s + " 0",
                                                      "CameraSetIspOutFormat " + s + " 0x02180014",
                                                      "CameraSetFrameSpeed " + s + " 0",
                                                      "CameraSetOnceWB " + s};
    QTest::newRow("MindVision colour sensor, gray mode")
        << int(CameraKind::MindVision) << true << false
        << QStringList{"CameraSetWbMode " + s + " 0", "CameraSetMediaType " + s + " 1",
                       "CameraSetIspOutFormat " + s + " 0x01080001"};
    // The order matters here: the handle exists before the device is opened, the user set is
    // loaded before the single values because loading would overwrite them, and the image callback
    // is registered before grabbing starts.
    QTest::newRow("Hikvision") << int(CameraKind::Hikvision) << false << false
                               << QStringList{"MV_CC_CreateHandle " + s,
                                              "MV_CC_OpenDevice " + s + " 1 0",
                                              "MV_CC_SetEnumValue " + s + " UserSetSelector 0",
                                              "MV_CC_SetCommandValue " + s + " UserSetLoad",
                                              "MV_GIGE_SetIpConfig " + s + " 0x06000000",
                                              "MV_CC_SetBoolValue " + s + " SharpnessEnable 1",
                                              "MV_CC_SetBoolValue " + s + " GammaEnable 1",
                                              "MV_CC_RegisterImageCallBack " + s,
                                              "MV_CC_SetEnumValue " + s + " PixelFormat 17301505",
                                              "MV_CC_SetEnumValue " + s + " TriggerMode 0",
                                              "MV_CC_SetEnumValue " + s + " GainAuto 0",
                                              "MV_CC_SetFloatValue " + s + " Gain 0",
                                              "MV_CC_SetEnumValue " + s + " ExposureMode 0",
                                              "MV_CC_SetEnumValue " + s + " ExposureAuto 0",
                                              "MV_CC_SetFloatValue " + s + " ExposureTime 0",
                                              "MV_CC_SetIntValue " + s + " Sharpness 0",
                                              "MV_CC_SetFloatValue " + s + " Gamma 0",
                                              "MV_CC_StartGrabbing " + s};
}

void TestCameraAcquisition::openConfiguresTheCamera()
{
    QFETCH(int, kind);
    QFETCH(bool, colourSensor);
    QFETCH(bool, colourMode);
    QFETCH(QStringList, expected);
    CameraRig rig(iniFor(kind, 1, colourSensor));
    // Detection and building are done as separate steps so that the log can be cleared between
    // them. What remains in it comes from opening and configuring the camera and not from the
    // search for devices.
    CheckCameraID();
    CameraRig::setGeometry(gImageW, gImageH, colourMode);
    SimCamera::instance().clearCalls();
    rig.build(1);
    // The expected calls come in this order (other calls may lie between).
    const QStringList log = SimCamera::instance().calls();
    int at = 0;
    for (const QString& e : expected) {
        // The search resumes behind the last match: a hit at index 4 makes the next search start
        // at 5. An entry that exists only earlier in the log therefore counts as missing. Entries
        // must match whole lines, arguments included.
        const int found = log.indexOf(e, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing or out of order: %1\n%2").arg(e, log.join('\n'))));
        at = found + 1;
    }
}

void TestCameraAcquisition::settersSendTheTableValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    const QString s = QStringLiteral(" SN1000001 ");
    const int U = CameraKind::UEye, M = CameraKind::MindVision, H = CameraKind::Hikvision;
    QTest::newRow("uEye exposure") << U << "exposure" << 35 << "is_Exposure" + s + "12 35";
    // The SDK call takes a master gain and three colour gains; the one parameter is sent for all
    // four.
    QTest::newRow("uEye gain") << U << "gain" << 20 << "is_SetHardwareGain" + s + "20 20 20 20";
    QTest::newRow("uEye gamma") << U << "gamma" << 160 << "is_Gamma" + s + "1 160";
    // The parameter is in milliseconds and the camera takes microseconds, so 35 becomes 35000. The
    // Hikvision row expects the same factor.
    QTest::newRow("MindVision exposure") << M << "exposure" << 35 << "CameraSetExposureTime" + s + "35000";
    QTest::newRow("MindVision auto exposure") << M << "autoExpose" << 1 << "CameraSetAeState" + s + "1";
    QTest::newRow("MindVision shading") << M << "autoWDR" << 1 << "CameraCommonCall" + s + "set_awdr_enable(true)";
    QTest::newRow("MindVision gain") << M << "gain" << 20 << "CameraSetAnalogGain" + s + "20";
    QTest::newRow("MindVision sharpness") << M << "sharp" << 40 << "CameraSetSharpness" + s + "40";
    QTest::newRow("MindVision contrast") << M << "contrast" << 90 << "CameraSetContrast" + s + "90";
    QTest::newRow("MindVision gamma") << M << "gamma" << 120 << "CameraSetGamma" + s + "120";
    // The value 3 must reach the camera as 1: the parameter is reduced to on or off and not passed
    // through.
    QTest::newRow("MindVision h mirror") << M << "hMirror" << 3 << "CameraSetMirror" + s + "0 1";
    QTest::newRow("MindVision v mirror") << M << "vMirror" << 1 << "CameraSetMirror" + s + "1 1";
    // Hikvision ranges of the simulated camera: gain 0..16, sharpness 0..100, gamma 0..4.
    QTest::newRow("Hikvision exposure") << H << "exposure" << 35 << "MV_CC_SetFloatValue" + s + "ExposureTime 35000";
    // These values are scaled to the range the camera reports. A gain of 32 is half of 64 steps
    // and gives 8 in 0..16; a gamma of 125 is half of 250 steps and gives 2 in 0..4. Sharpness 37
    // stays 37 because its range is already 0..100.
    QTest::newRow("Hikvision gain") << H << "gain" << 32 << "MV_CC_SetFloatValue" + s + "Gain 8";
    QTest::newRow("Hikvision sharpness") << H << "sharp" << 37 << "MV_CC_SetIntValue" + s + "Sharpness 37";
    QTest::newRow("Hikvision gamma") << H << "gamma" << 125 << "MV_CC_SetFloatValue" + s + "Gamma 2";
}

void TestCameraAcquisition::settersSendTheTableValues()
{
    QFETCH(int, kind);
    QFETCH(QString, setter);
    QFETCH(int, value);
    QFETCH(QString, expected);
    CameraRig rig(iniFor(kind, 1));
    rig.detectAndBuild(1);
    CammerWidget* v = rig.view(0);
    // Opening has already sent the same calls with the starting values, so the log is emptied to
    // leave only what the setter sends.
    SimCamera::instance().clearCalls();
    WizardPara* p = gpWPara;
    if (setter == "exposure") {
        p->exposeTime[0] = value;
        v->SetExposeTime();
    } else if (setter == "autoExpose") {
        // Auto exposure and the shading switch are single values shared by the cameras, unlike the
        // arrays indexed by camera, and both are sent by the exposure setter.
        p->autoExpose = value;
        v->SetExposeTime();
    } else if (setter == "autoWDR") {
        p->autoWDR = value;
        v->SetExposeTime();
    } else if (setter == "gain") {
        p->adjustPlus[0] = value;
        v->SetAdjustPlus();
    } else if (setter == "sharp") {
        p->sharp[0] = value;
        v->SetSharp();
    } else if (setter == "contrast") {
        p->contrast[0] = value;
        v->SetContrast();
    } else if (setter == "gamma") {
        p->gamma[0] = value;
        v->SetGamma();
    } else if (setter == "hMirror") {
        p->hMirror[0] = value;
        v->SetHMirror();
    } else if (setter == "vMirror") {
        p->vMirror[0] = value;
        v->SetVMirror();
    }
    const QStringList log = SimCamera::instance().calls();
    QVERIFY2(log.contains(expected), qPrintable(log.join('\n')));
}

void TestCameraAcquisition::settersReadTheEditCopyWhileSettingsAreShown()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 2));
    rig.detectAndBuild(2);
    // The applied and the edited exposure differ, so the value in the log tells which copy was
    // read: 60000 while the settings are shown, 10000 once they are hidden. Index 1 is the second
    // camera, SN2000002.
    gpWPara->exposeTime[1] = 10;
    gpWParaBak->exposeTime[1] = 60;
    SimCamera::instance().clearCalls();
    rig.screens.settingsShown = true;
    rig.view(1)->SetExposeTime();
    rig.screens.settingsShown = false;
    rig.view(1)->SetExposeTime();
    QCOMPARE(calls("CameraSetExposureTime"),
             (QStringList{"CameraSetExposureTime SN2000002 60000", "CameraSetExposureTime SN2000002 10000"}));
    // The trigger always follows the applied parameters.
    gpWParaBak->externalTrigger = 1;
    rig.screens.settingsShown = true;
    // Only the edit copy asks for the external trigger, and the settings are shown, which is when
    // the exposure setter would read that copy. Mode 0 in the log proves that the applied value
    // was used, even though the argument is true.
    rig.view(1)->CameraChangeTrig(true);
    rig.screens.settingsShown = false;
    QCOMPARE(calls("CameraSetTriggerMode").last(), QStringLiteral("CameraSetTriggerMode SN2000002 0"));
}

void TestCameraAcquisition::externalTriggerGivesFramesOnlyOnTrigger_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("MindVision") << int(CameraKind::MindVision) << QStringList{"CameraSetTriggerMode SN1000001 2"};
    // Hikvision needs two settings, the trigger mode switched on and a source chosen, while
    // MindVision puts both into one mode number.
    QTest::newRow("Hikvision") << int(CameraKind::Hikvision)
                               << QStringList{"MV_CC_SetEnumValue SN1000001 TriggerMode 1",
                                              "MV_CC_SetEnumValue SN1000001 TriggerSource 0"};
}

void TestCameraAcquisition::externalTriggerGivesFramesOnlyOnTrigger()
{
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    CameraRig rig(iniFor(kind, 1));
    CheckCameraID();
    CameraRig::setGeometry(gImageW, gImageH, false);
    // Set before the views are built, so the camera must come up in trigger mode straight from
    // opening, with no free-running frames first.
    gpWPara->externalTrigger = 1;
    rig.build(1);
    const QStringList log = SimCamera::instance().calls();
    for (const QString& e : expected)
        QVERIFY2(log.contains(e), qPrintable(e));
    QVERIFY(CameraRig::silent(0, 200));
    std::vector<unsigned char> f;
    // One trigger must give exactly one frame: the first wait finds it and the silence after it
    // shows that no second one follows.
    SimCamera::instance().trigger(QStringLiteral("SN1000001"));
    QVERIFY(CameraRig::takeFrame(0, f, 1000));
    QVERIFY(CameraRig::silent(0, 150));
    // Back to free run.
    gpWPara->externalTrigger = 0;
    rig.view(0)->CameraChangeTrig(false);
    QVERIFY(CameraRig::takeFrame(0, f, 1000));
}

void TestCameraAcquisition::restoreDefaultsReadsBackAndKeepsEmptyRanges()
{
    {
    // The enclosing block ends this rig before the second one is built, since both work on the one
    // simulator instance and the same global parameters.
    CameraRig rig(iniFor(CameraKind::Hikvision, 2));
    rig.detectAndBuild(2);
    // Camera 2 reports an empty gain and sharpness range.
    const int plug = SimCamera::instance().findSerial(QStringLiteral("SN2000002"));
    SimCamera::instance().editDevice(plug, [](SimCamera::Device& d) {
        // With minimum and maximum equal the range has no width, so a camera value cannot be
        // converted to a position in it. The stored parameter has to stay as it is.
        d.gainMin = d.gainMax = 4;
        d.sharpnessMin = d.sharpnessMax = 50;
    });
    // Moves the first camera away from its factory exposure. Reading 15 afterwards then shows that
    // the factory set was really loaded, since the camera held 3000 us before.
    gpWPara->exposeTime[0] = gpWPara->exposeTime[1] = 3;
    rig.view(0)->SetExposeTime();
    for (int c = 0; c < 2; ++c) {
        // Each edited value differs from the expected factory result, so a field that was not read
        // back is noticed. The results go into this edit copy, not into the applied parameters.
        gpWParaBak->exposeTime[c] = 1;
        gpWParaBak->adjustPlus[c] = 7;
        gpWParaBak->sharp[c] = 9;
        gpWParaBak->gamma[c] = 11;
        rig.view(c)->RestoreDefaultSettings();
    }
    // Factory set of the simulated camera: 15000 us, gain 4 of 0..16,
    // sharpness 50 of 0..100, gamma 0.7 of 0..4.
    QCOMPARE(gpWParaBak->exposeTime[0], 15);
    QCOMPARE(gpWParaBak->adjustPlus[0], 16);
    QCOMPARE(gpWParaBak->sharp[0], 50);
    QCOMPARE(gpWParaBak->gamma[0], 43);
    // Gain and sharpness of the second camera keep the 7 and 9 set above because their ranges are
    // empty, while its gamma, with a normal range, is still read back.
    QCOMPARE(gpWParaBak->adjustPlus[1], 7);
    QCOMPARE(gpWParaBak->sharp[1], 9);
    QCOMPARE(gpWParaBak->gamma[1], 43);
    // It restarted the camera: frames flow again.
    std::vector<unsigned char> f;
    QVERIFY(CameraRig::takeFrame(0, f));
    }

    // On a MindVision camera restoring the defaults must do nothing: no SDK call is logged and the
    // edited exposure stays 1.
    CameraRig other(iniFor(CameraKind::MindVision, 1));
    other.detectAndBuild(1);
    gpWParaBak->exposeTime[0] = 1;
    SimCamera::instance().clearCalls();
    other.view(0)->RestoreDefaultSettings();
    QVERIFY(SimCamera::instance().calls().isEmpty());
    QCOMPARE(gpWParaBak->exposeTime[0], 1);
}

void TestCameraAcquisition::stopAndStartAtOnceKeepsTheThread()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 1));
    rig.detectAndBuild(1);
    CammerWidget* v = rig.view(0);
    std::vector<unsigned char> f;
    // Most rounds start again at once, while the old thread may not have noticed the stop yet.
    // Rounds 0, 5, 10, 15 and 20 wait 5 ms, which lets the restart meet a thread that is about to
    // end. In both cases the start must succeed and leave a running thread.
    for (int i = 0; i < 25; ++i) {
        v->CameraStop();
        if (i % 5 == 0)
            QTest::qWait(5); // the thread sits in its last pass
        QVERIFY(v->CameraStart());
        QVERIFY(v->pCameraThread->isRunning());
    }
    QVERIFY(CameraRig::takeFrame(0, f));
    // A stop request left over from the loop could end the thread a little later, after the checks
    // above have passed. The pause gives that time to show, and the last frame proves that the
    // thread still delivers.
    QTest::qWait(150);
    QVERIFY(v->pCameraThread->isRunning());
    QVERIFY(CameraRig::takeFrame(0, f));
}

void TestCameraAcquisition::closedHikvisionCameraLeavesNoHandle()
{
    CameraRig rig(iniFor(CameraKind::Hikvision, 2));
    rig.detectAndBuild(2);
    QCOMPARE(MvSimLiveHandles(), 2);
    // Closing and reopening keeps the count at one handle per open camera. If closing kept its
    // handle, the three rounds on two cameras would raise the count from 2 to 8. Each camera is
    // stopped before it is closed and opened before it is started.
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 2; ++c) {
            rig.view(c)->CameraStop();
            rig.view(c)->CameraClose();
            rig.view(c)->CameraOpen();
            rig.view(c)->CameraStart();
        }
    QCOMPARE(MvSimLiveHandles(), 2);
    for (int c = 0; c < 2; ++c) {
        rig.view(c)->CameraStop();
        rig.view(c)->CameraClose();
    }
    QCOMPARE(MvSimLiveHandles(), 0);
    // A camera that does not open gives its handle back too.
    SimCamera::instance().setFailOpen(QStringLiteral("SN1000001"), true);
    rig.view(0)->CameraOpen();
    QVERIFY(!gCameraOpen[0]);
    QCOMPARE(MvSimLiveHandles(), 0);
}

void TestCameraAcquisition::cameraBeyondTheFoundOnesStaysClosed()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 2));
    // Asks for three views with only two cameras present. The camera count is cut to the number
    // found, and the third view exists without an open camera or a thread.
    rig.detectAndBuild(3);
    QCOMPARE(gFindCamera, 2);
    QCOMPARE(numCamera, 2);
    CammerWidget* v = rig.view(2);
    QVERIFY(!gCameraOpen[2]);
    QVERIFY(!v->pCameraThread);
    SimCamera::instance().clearCalls();
    // Starting must report failure, and the setters, the trigger change, stop and close must
    // return without reaching the SDK, as this view has no opened camera to address. The empty log
    // checks all of these calls at once.
    QVERIFY(!v->CameraStart());
    v->SetExposeTime();
    v->SetWB();
    v->CameraChangeTrig(false);
    v->CameraStop();
    v->CameraClose();
    QVERIFY(SimCamera::instance().calls().isEmpty());
}

QTEST_MAIN(TestCameraAcquisition)
#include "tst_cameraacquisition.moc"
