// The simulated camera bus on its own: what it lists, what it answers, how it
// takes faults from its control file.

#include "common/logcapture.h"
#include "common/testfolder.h"
#include "platform/sdk_hikvision.h"
#include "platform/sdk_mindvision.h"
#include "platform/sdk_ueye.h"
#include "platform/simcamera.h"

#include <QFile>
#include <QtTest>

#include <cstring>

namespace {

// Cameras 1 and 4 name no SDK and take the bus's mindvision, 2 and 3 are Hikvision and 5 is uEye.
// The tests count on this split (2, 2 and 1), on the order of the sections and on the 200 fps,
// which means a frame about every 5 ms.
const QByteArray kBus = "[bus]\nsdk=mindvision\n"
                        "[camera1]\nserial=MVA000001\nwidth=64\nheight=48\nfps=200\n"
                        "[camera2]\nsdk=hikvision\nserial=HKB000002\nwidth=64\nheight=48\nmodel=SIM-9C\n"
                        "[camera3]\nsdk=hikvision\nserial=HKU000003\ntransport=usb\n"
                        "[camera4]\nserial=MVC000004\nwidth=64\nheight=48\nfps=200\n"
                        "[camera5]\nsdk=ueye\nserial=4102000005\nwidth=64\nheight=48\nfps=200\n";

// Asks through the SDK's own enumeration, not the simulator's device table, so the answer is what
// an application would see: MindVision cameras that are plugged in, in bus order.
QStringList mindVisionSerials()
{
    MvDeviceInfo list[12];
    // In and out: the room in the list on the way in, the number of cameras found on the way out.
    int n = 12;
    CameraEnumerateDevice(list, &n);
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromLatin1(list[i].acSn);
    return out;
}

// kBus with `line` in place of the first camera's line of the same key.
QByteArray busWithLine(const QString& line)
{
    // The text before the first "=", without blanks: "height = -48" gives "height".
    const QString key = line.section('=', 0, 0).trimmed();
    QStringList lines = QString::fromLatin1(kBus).split('\n');
    const int at = lines.indexOf("[camera1]");
    // Ends at the next section header, so the width of [camera2] stays when the first camera's is
    // replaced. kBus has no blanks around "=", so key + "=" matches its lines from the start; a
    // key it lacks, such as maxWidth, removes nothing and the new line is simply added. The i--
    // makes the loop look again at the place the next line has moved into.
    for (int i = at + 1; i < lines.size() && !lines[i].startsWith('['); ++i)
        if (lines[i].startsWith(key + "="))
            lines.removeAt(i--);
    lines.insert(at + 1, line);
    return lines.join('\n').toUtf8();
}

// One value of a device as the description gives it.
QString deviceValue(const SimCamera::Device& d, const QString& key)
{
    if (key == "fps")
        return QString::number(d.fps);
    if (key == "trigger")
        return QString::number(d.triggerPeriodMs);
    if (key == "colour")
        return d.colour ? "true" : "false";
    if (key == "transport")
        return d.gige ? "gige" : "usb";
    if (key == "sdk")
        return d.sdk == SimCamera::MindVision ? "mindvision" : d.sdk == SimCamera::Hikvision ? "hikvision" : "ueye";
    if (key == "maxWidth")
        return QString::number(d.maxWidth);
    if (key == "maxHeight")
        return QString::number(d.maxHeight);
    // Reached for the remaining key, presets: the first three and the total, so twelve presets
    // that begin 32x24, 16x16, 64x48 give "32x24 16x16 64x48 (12)".
    QStringList presets;
    for (const SimCamera::Preset& p : d.presets)
        presets << QStringLiteral("%1x%2").arg(p.width).arg(p.height);
    return presets.mid(0, 3).join(' ') + " (" + QString::number(d.presets.size()) + ")";
}

} // namespace

// SimCamera is one shared instance, so each test, and each row of a data-driven one, starts from
// kBus freshly loaded by init() and ends with the reset in cleanup(). Tests that need another
// description write cameras.ini again and load it a second time; the bus then holds what the new
// file says and nothing of the old one.
class TestSimCamera : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsEachSdksCameras();
    void noDescriptionNoCamera();
    void controlFileInjectsFaults();
    void readsAnswerFromTheCameraState();
    void lockedMemoryIsNotWritten();
    void framesSizedAsConfiguredAndOnlyWhileStreaming();
    // Qt Test calls the function with the _data suffix first, then the test of the same name once
    // for each row it added.
    void sizeNotAPositiveNumberRefusesTheCamera_data();
    void sizeNotAPositiveNumberRefusesTheCamera();
    void valueRefusedOrClampedIsNamed_data();
    void valueRefusedOrClampedIsNamed();
    void descriptionThatIsNoIniText_data();
    void descriptionThatIsNoIniText();
    void busSdkUnknownNamed();

private:
    // Made in init() and released in cleanup(), after the bus has been reset.
    std::unique_ptr<TestFolder> m_folder;
};

void TestSimCamera::init()
{
    m_folder = std::make_unique<TestFolder>();
    m_folder->write(QStringLiteral("cameras.ini"), kBus);
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
}

void TestSimCamera::cleanup()
{
    SimCamera::instance().reset();
    m_folder.reset();
}

// Each SDK must list its own cameras and none of the others', although all five stand in one
// description.
void TestSimCamera::listsEachSdksCameras()
{
    QCOMPARE(mindVisionSerials(), (QStringList{"MVA000001", "MVC000004"}));
    MvccDeviceList hik = {};
    QCOMPARE(MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &hik), MV_OK);
    QCOMPARE(hik.nDeviceNum, 2u);
    // Camera 2 names no transport and is listed as GigE; camera 3 asks for USB. The transport also
    // decides which member of the device info holds the serial.
    QCOMPARE(hik.pDeviceInfo[0]->nTLayerType, MV_GIGE_DEVICE);
    QCOMPARE(QByteArray(hik.pDeviceInfo[0]->stGigEInfo.chSerialNumber), QByteArray("HKB000002"));
    QCOMPARE(hik.pDeviceInfo[1]->nTLayerType, MV_USB_DEVICE);
    QCOMPARE(QByteArray(hik.pDeviceInfo[1]->stUsb3VInfo.chSerialNumber), QByteArray("HKU000003"));
    // The layer mask filters the list: with USB alone, one of the two Hikvision cameras is left.
    QCOMPARE(MV_CC_EnumDevices(MV_USB_DEVICE, &hik), MV_OK);
    QCOMPARE(hik.nDeviceNum, 1u);
    int n = 0;
    QCOMPARE(is_GetNumberOfCameras(&n), IS_SUCCESS);
    QCOMPARE(n, 1);
    // The handle is in and out too: with the flag it selects the camera by device ID, here 1, and
    // after the call it is the handle of the open camera.
    HIDS h = IS_USE_DEVICE_ID | 1;
    QCOMPARE(is_InitCamera(&h, nullptr), IS_SUCCESS);
    UeyeCameraInfo info = {};
    QCOMPARE(is_GetCameraInfo(h, &info), IS_SUCCESS);
    QCOMPARE(QByteArray(info.serial), QByteArray("4102000005"));
    // Exclusive: a second open of the same camera fails.
    HIDS again = IS_USE_DEVICE_ID | 1;
    QCOMPARE(is_InitCamera(&again, nullptr), IS_NO_SUCCESS);
    // The second open failed, so this is the one handle to give back.
    is_ExitCamera(h);
}

// init() has already put five cameras on the bus, so this also shows that loading a missing file
// empties it and does not leave the earlier cameras in place.
void TestSimCamera::noDescriptionNoCamera()
{
    QFile::remove(QStringLiteral("cameras.ini"));
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
    QVERIFY(mindVisionSerials().isEmpty());
    MvccDeviceList hik = {};
    MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &hik);
    QCOMPARE(hik.nDeviceNum, 0u);
    // No count can be -1, so the 0 below must have been written by the call.
    int n = -1;
    is_GetNumberOfCameras(&n);
    QCOMPARE(n, 0);
}

// Faults are given while the bus runs: the test writes command lines to camctl.txt and waits for
// the simulator to pick them up, which is why the lists are polled and not compared at once.
void TestSimCamera::controlFileInjectsFaults()
{
    // The second line is no command; it must not keep the first from taking effect.
    m_folder->write(QStringLiteral("camctl.txt"), "unplug MVA000001\nnonsense\n");
    QTRY_COMPARE_WITH_TIMEOUT(mindVisionSerials(), QStringList{"MVC000004"}, 30000);
    // The file is gone once its lines have taken effect, so the next write starts a new one.
    QVERIFY(!QFile::exists(QStringLiteral("camctl.txt")));
    // Replugging alone would give back the first order, MVA000001 before MVC000004; the reversed
    // list shows that the swap was carried out as well.
    m_folder->write(QStringLiteral("camctl.txt"), "replug MVA000001\nswap MVA000001 MVC000004\n");
    QTRY_COMPARE_WITH_TIMEOUT(mindVisionSerials(), (QStringList{"MVC000004", "MVA000001"}), 30000);
    // control() takes the same commands directly and returns false for a serial that is not on the
    // bus.
    QVERIFY(!SimCamera::instance().control(QStringLiteral("unplug NOSUCH")));
}

// Values set by node name must come back from the getters named after the feature, so both ways
// have to work on one state of the camera.
void TestSimCamera::readsAnswerFromTheCameraState()
{
    MvccDeviceList hik = {};
    // GigE only, so entry 0 is HKB000002, the camera the call log and the unplugging below refer
    // to.
    MV_CC_EnumDevices(MV_GIGE_DEVICE, &hik);
    void* h = nullptr;
    QCOMPARE(MV_CC_CreateHandle(&h, hik.pDeviceInfo[0]), MV_OK);
    QCOMPARE(MV_CC_OpenDevice(h, MV_ACCESS_EXCLUSIVE, 0), MV_OK);
    MV_CC_SetFloatValue(h, "Gain", 12.5f);
    MV_CC_SetIntValue(h, "Sharpness", 70);
    MV_CC_SetFloatValue(h, "ExposureTime", 2500.0f);
    MvccFloatValue f = {};
    MvccIntValue i = {};
    MV_CC_GetGain(h, &f);
    QCOMPARE(f.fCurValue, 12.5f);
    QVERIFY(f.fMax > f.fMin);
    MV_CC_GetSharpness(h, &i);
    QCOMPARE(i.nCurValue, int64_t(70));
    MV_CC_GetExposureTime(h, &f);
    QCOMPARE(f.fCurValue, 2500.0f);
    // Loading the user set throws away the gain of 12.5 set above; 4.0 is the simulated camera's
    // stored value.
    MV_CC_SetCommandValue(h, "UserSetLoad");
    MV_CC_GetGain(h, &f);
    QCOMPARE(f.fCurValue, 4.0f);
    MvccStringValue s = {};
    QCOMPARE(MV_CC_GetStringValue(h, "DeviceModelName", &s), MV_OK);
    QCOMPARE(QByteArray(s.chCurValue), QByteArray("SIM-9C"));
    // A log line is the function, the serial, the node and the value, joined by blanks; the float
    // is written without trailing zeros.
    QVERIFY(SimCamera::instance().calls().contains(QStringLiteral("MV_CC_SetFloatValue HKB000002 Gain 12.5")));
    // Unplugged, the handle answers with errors until it is closed.
    SimCamera::instance().unplug(QStringLiteral("HKB000002"));
    QVERIFY(MV_CC_GetGain(h, &f) != MV_OK);
    // Closing and destroying must still succeed on an unplugged camera, or an application could
    // not clean up after losing one.
    QCOMPARE(MV_CC_CloseDevice(h), MV_OK);
    QCOMPARE(MV_CC_DestroyHandle(h), MV_OK);
    // Counts the handles not yet destroyed, so a handle leaked on the error path would show here.
    QCOMPARE(MvSimLiveHandles(), 0);
}

// Follows one image buffer through capture, lock and unlock: its bytes must change while it is
// free and stand still while it is locked.
void TestSimCamera::lockedMemoryIsNotWritten()
{
    // No device number beside the flag: the bus has a single uEye camera, so there is only one
    // this can open.
    HIDS h = IS_USE_DEVICE_ID;
    QCOMPARE(is_InitCamera(&h, nullptr), IS_SUCCESS);
    char* mem = nullptr;
    int id = 0;
    QCOMPARE(is_AllocImageMem(h, 64, 48, 8, &mem, &id), IS_SUCCESS);
    QCOMPARE(is_SetImageMem(h, mem, id), IS_SUCCESS);
    QCOMPARE(is_CaptureVideo(h, IS_WAIT), IS_SUCCESS);
    // Waits for a first frame, seen by a non-zero value in one of the first two bytes.
    QTRY_VERIFY(mem[0] != 0 || mem[1] != 0);
    // IS_IGNORE_PARAMETER takes the place of the sequence number, so the buffer is found by its
    // address.
    QCOMPARE(is_LockSeqBuf(h, IS_IGNORE_PARAMETER, mem), IS_SUCCESS);
    // Copied after the lock; before it, a frame could still come in between the copy and the lock
    // and make the comparison fail.
    QByteArray held(mem, 64 * 48);
    // At 200 fps about twelve frames fall due in 60 ms, enough to overwrite the buffer if the lock
    // were ignored.
    QTest::qWait(60);
    QCOMPARE(QByteArray(mem, 64 * 48), held);
    is_UnlockSeqBuf(h, IS_IGNORE_PARAMETER, mem);
    // Still capturing, so once unlocked the buffer must take a new picture. Without this, a camera
    // that had stopped altogether would pass the check above.
    QTRY_VERIFY(QByteArray(mem, 64 * 48) != held);
    is_StopLiveVideo(h, IS_FORCE_VIDEO_STOP);
    is_ExitCamera(h);
}

void TestSimCamera::framesSizedAsConfiguredAndOnlyWhileStreaming()
{
    MvDeviceInfo list[12];
    int n = 12;
    CameraEnumerateDevice(list, &n);
    int h = 0;
    QCOMPARE(CameraInit(&list[0], -1, -1, &h), MV_STATUS_SUCCESS);
    MvResolution r = {};
    r.iIndex = MV_RESOLUTION_CUSTOM;
    r.iWidth = r.iWidthFOV = 32;
    r.iHeight = r.iHeightFOV = 16;
    // The camera is not streaming yet; the size set here is the one its frames must have later.
    QCOMPARE(CameraSetImageResolution(h, &r), MV_STATUS_SUCCESS);
    r.iWidth = 128; // larger than the sensor
    // Only the width has changed, to 128 on a sensor 64 wide. The 32 x 16 frames checked below
    // show that a refused size leaves the earlier one in force.
    QCOMPARE(CameraSetImageResolution(h, &r), MV_STATUS_PARAMETER);
    MvFrameHead head = {};
    unsigned char* raw = nullptr;
    // Initialised but not started: 50 ms would be time for ten frames at 200 fps, and none may
    // come.
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 50), MV_STATUS_TIMEOUT);
    CameraPlay(h);
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 500), MV_STATUS_SUCCESS);
    QCOMPARE(head.iWidth, 32);
    QCOMPARE(head.iHeight, 16);
    QCOMPARE(head.uiMediaType, MV_MEDIA_MONO8);
    // Copied before the release, because the buffer then goes back to the SDK. MONO8 has one byte
    // per pixel, so the frame is 32 * 16 = 512 bytes.
    const QByteArray first(reinterpret_cast<char*>(raw), 32 * 16);
    CameraReleaseImageBuffer(h, raw);
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 500), MV_STATUS_SUCCESS);
    // The picture must change from frame to frame, so that a repeated frame can be told from a new
    // one.
    QVERIFY(QByteArray(reinterpret_cast<char*>(raw), 32 * 16) != first);
    CameraReleaseImageBuffer(h, raw);
    CameraStop(h);
    // The status is left unchecked, since there may or may not be such a frame; taking it makes
    // sure that the next call can only time out.
    CameraGetImageBuffer(h, &head, &raw, 20); // a frame that was waiting
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 50), MV_STATUS_TIMEOUT);
    CameraUnInit(h);
}

void TestSimCamera::sizeNotAPositiveNumberRefusesTheCamera_data()
{
    QTest::addColumn<QString>("line"); // one size line of the first camera
    QTest::addColumn<QString>("log");  // the warning; empty: the camera is on the bus
    QTest::addColumn<QSize>("frame");  // its frame size when on the bus
    // The log quotes the value as the loader read it, which is why each refused row spells it out
    // again.
    const QString refused = "simulated camera [camera1] MVA000001 refused: %1 is no positive number";
    // Refused rows give an empty size, which the test does not look at.
    QTest::newRow("width a word") << "width = abc" << refused.arg("width = \"abc\"") << QSize();
    QTest::newRow("width 0") << "width = 0" << refused.arg("width = \"0\"") << QSize();
    QTest::newRow("height negative") << "height = -48" << refused.arg("height = \"-48\"") << QSize();
    QTest::newRow("height empty") << "height =" << refused.arg("height = \"\"") << QSize();
    QTest::newRow("width a list") << "width = 64, 48" << refused.arg("width = \"64, 48\"") << QSize();
    QTest::newRow("sensor width a word") << "maxWidth = wide" << refused.arg("maxWidth = \"wide\"") << QSize();
    QTest::newRow("sensor height 0") << "maxHeight = 0" << refused.arg("maxHeight = \"0\"") << QSize();
    QTest::newRow("width 640") << "width = 640" << QString() << QSize(640, 48);
    // A positive size below 8 is not refused: it is raised to 8, and without a warning.
    QTest::newRow("small height raised to 8") << "height = 3" << QString() << QSize(64, 8);
}

void TestSimCamera::sizeNotAPositiveNumberRefusesTheCamera()
{
    QFETCH(QString, line);
    QFETCH(QString, log);
    QFETCH(QSize, frame);
    // The first camera of the bus with `line` in place of its own size line.
    m_folder->write(QStringLiteral("cameras.ini"), busWithLine(line));
    // Made before the load, because the warnings are written while the description is read.
    LogCapture capture;
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
    const QStringList warnings = capture.matching("simulated camera [");
    if (log.isEmpty()) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QCOMPARE(mindVisionSerials(), (QStringList{"MVA000001", "MVC000004"}));
        // findSerial() gives the position on the bus that device() takes.
        const SimCamera::Device d = SimCamera::instance().device(SimCamera::instance().findSerial("MVA000001"));
        QCOMPARE(QSize(d.width, d.height), frame);
    } else {
        QCOMPARE(warnings, QStringList{log});
        // The others stay on the bus.
        QCOMPARE(mindVisionSerials(), QStringList{"MVC000004"});
        // Five cameras are described and one is refused. The count covers all SDKs, so the camera
        // is really off the bus and not just missing from the MindVision list.
        QCOMPARE(SimCamera::instance().deviceCount(), 4);
    }
}

// Two outcomes are told apart: a value that cannot be read is refused and the default kept, while
// a readable one out of range is moved to the nearest bound. The last column has the form
// deviceValue() gives.
void TestSimCamera::valueRefusedOrClampedIsNamed_data()
{
    QTest::addColumn<QString>("line");  // one line of the first camera (64 x 48)
    QTest::addColumn<QString>("log");   // after "simulated camera [camera1] MVA000001: "; empty: none
    QTest::addColumn<QString>("value"); // what the camera then has
    QTest::newRow("fps taken") << "fps = 12.5"
                               << ""
                               << "12.5";
    // 20 is the default, not the 200 of kBus: busWithLine() has taken the camera's own fps line
    // out.
    QTest::newRow("fps a word") << "fps = fast"
                                << "fps = \"fast\" refused (no number), 20 kept"
                                << "20";
    QTest::newRow("fps too high") << "fps = 5000"
                                  << "fps = \"5000\" out of 0.5..2000, 2000 taken"
                                  << "2000";
    // (Not of the size of the line it replaces: the INI reader would take
    // the file for the one it read in the same second.)
    QTest::newRow("fps zero") << "fps = 0.0"
                              << "fps = \"0.0\" out of 0.5..2000, 0.5 taken"
                              << "0.5";
    // Qt's number parsing accepts "inf", so a plain check that the text is a number would let it
    // through.
    QTest::newRow("fps not finite") << "fps = inf"
                                    << "fps = \"inf\" refused (no number), 20 kept"
                                    << "20";
    QTest::newRow("trigger negative") << "trigger = -5"
                                      << "trigger = \"-5\" out of 0..3600000, 0 taken"
                                      << "0";
    // Not cut down to 1: a whole number is wanted, so the text is refused and the default of 0
    // stays.
    QTest::newRow("trigger a fraction") << "trigger = 1.5"
                                        << "trigger = \"1.5\" refused (no whole number), 0 kept"
                                        << "0";
    QTest::newRow("trigger a list") << "trigger = 5, 6"
                                    << "trigger = \"5, 6\" refused (a list), 0 kept"
                                    << "0";
    QTest::newRow("colour yes") << "colour = yes"
                                << "colour = \"yes\" refused (not true, false, 1 or 0), false kept"
                                << "false";
    QTest::newRow("colour 1") << "colour = 1"
                              << ""
                              << "true";
    QTest::newRow("transport firewire") << "transport = firewire"
                                        << "transport = \"firewire\" refused (not gige or usb), gige kept"
                                        << "gige";
    // Case does not matter, and nothing is logged when a value is taken as it stands.
    QTest::newRow("transport USB") << "transport = USB"
                                   << ""
                                   << "usb";
    // A camera of no known SDK would be listed by none: the bus's own is kept.
    QTest::newRow("sdk unknown") << "sdk = canon"
                                 << "sdk = \"canon\" refused (not mindvision, hikvision or ueye), mindvision kept"
                                 << "mindvision";
    QTest::newRow("sdk a list") << "sdk = ueye, hikvision"
                                << "sdk = \"ueye, hikvision\" refused (a list), mindvision kept"
                                << "mindvision";
    QTest::newRow("sdk in capitals") << "sdk = MindVision "
                                     << ""
                                     << "mindvision";
    // The frame size wins over the sensor size: with frames 64 wide, a sensor of 32 is raised to
    // 64 and the camera stays usable.
    QTest::newRow("sensor narrower than the frame") << "maxWidth = 32"
                                                    << "maxWidth = \"32\" below the frame width, 64 taken"
                                                    << "64";
    QTest::newRow("sensor lower than the frame") << "maxHeight = 40"
                                                 << "maxHeight = \"40\" below the frame height, 48 taken"
                                                 << "48";
    // The table has twelve presets even when fewer are named; the places not named keep 64x48, as
    // the third one shows.
    QTest::newRow("presets taken") << "presets = 32x24 16x16"
                                   << ""
                                   << "32x24 16x16 64x48 (12)";
    // The unreadable word uses up the first place, so 16x16 stays second and an application's
    // preset index still means the same entry.
    QTest::newRow("preset unreadable keeps its place")
        << "presets = big 16x16"
        << "presets = \"big\" refused (not WIDTHxHEIGHT), the default kept"
        << "64x48 16x16 64x48 (12)";
    QTest::newRow("preset beyond the sensor") << "presets = 640x480"
                                              << "presets = \"640x480\" out of 8x8..64x48, 64x48 taken"
                                              << "64x48 64x48 64x48 (12)";
    QTest::newRow("preset below 8") << "presets = 4x4"
                                    << "presets = \"4x4\" out of 8x8..64x48, 8x8 taken"
                                    << "8x8 64x48 64x48 (12)";
    // The line holds eighteen: sixteen of 16x16 and two more. The table ends at 16, and the two
    // left over are named in a single warning.
    QTest::newRow("seventeen presets") << "presets = " + QString("16x16 ").repeated(16) + "8x8 9x9"
                                       << "presets = \"8x8 9x9\" beyond the 16th preset, ignored"
                                       << "16x16 16x16 16x16 (16)";
}

void TestSimCamera::valueRefusedOrClampedIsNamed()
{
    QFETCH(QString, line);
    QFETCH(QString, log);
    QFETCH(QString, value);
    m_folder->write(QStringLiteral("cameras.ini"), busWithLine(line));
    LogCapture capture;
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
    const QStringList warnings = capture.matching("simulated camera [");
    const QString prefix = "simulated camera [camera1] MVA000001: ";
    // The whole list is compared, so a second warning or an unexpected one fails the row too.
    QCOMPARE(warnings, log.isEmpty() ? QStringList() : QStringList{prefix + log});
    // The camera stays on the bus with the value kept or clamped.
    QCOMPARE(mindVisionSerials(), (QStringList{"MVA000001", "MVC000004"}));
    const QString key = line.section('=', 0, 0).trimmed();
    // The key comes from the line itself, so a new row whose key deviceValue() does not know would
    // be compared with the presets text.
    QCOMPARE(deviceValue(SimCamera::instance().device(SimCamera::instance().findSerial("MVA000001")), key), value);
}

void TestSimCamera::descriptionThatIsNoIniText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    // 0x89 cannot begin a UTF-8 character. The bytes also hold the control character 0x1a, so the
    // reason expected here requires the encoding to be judged first.
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR") << "not UTF-8";
    QTest::newRow("control characters") << QByteArray("[camera1]\nserial=MVA000001\x01\n") << "control characters";
    // 0xe4 opens a character of three bytes and the third is missing. All of kBus before it is
    // good, yet the whole description is turned down.
    QTest::newRow("cut in a character") << kBus + QByteArray("\xe4\xb8") << "not UTF-8";
}

void TestSimCamera::descriptionThatIsNoIniText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    m_folder->write(QStringLiteral("cameras.ini"), content);
    LogCapture capture;
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
    QCOMPARE(capture.matching("is no INI text"),
             QStringList{"simulated cameras: cameras.ini is no INI text (" + why + "): no camera on the bus"});
    // Nothing is left of the five cameras init() had loaded.
    QCOMPARE(SimCamera::instance().deviceCount(), 0);
}

// The bus's SDK, taken by every camera that names none of its own.
void TestSimCamera::busSdkUnknownNamed()
{
    QByteArray bus = kBus;
    // Only the bus section changes; cameras 2, 3 and 5 name their own SDK and are not touched by
    // it.
    bus.replace("[bus]\nsdk=mindvision\n", "[bus]\nsdk=basler\n");
    m_folder->write(QStringLiteral("cameras.ini"), bus);
    LogCapture capture;
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
    QCOMPARE(capture.matching("[bus]"), QStringList{"simulated cameras [bus]: sdk = \"basler\" refused (not "
                                                    "mindvision, hikvision or ueye), mindvision kept"});
    // Cameras 1 and 4 take the bus's SDK, so they are still listed only if the fallback has
    // reached them.
    QCOMPARE(mindVisionSerials(), (QStringList{"MVA000001", "MVC000004"}));
}

QTEST_MAIN(TestSimCamera)
#include "tst_simcamera.moc"
