// The simulated camera bus on its own: what it lists, what it answers, how it
// takes faults from its control file.

#include "common/testfolder.h"
#include "platform/sdk_hikvision.h"
#include "platform/sdk_mindvision.h"
#include "platform/sdk_ueye.h"
#include "platform/simcamera.h"

#include <QFile>
#include <QtTest>

#include <cstring>

namespace {

const QByteArray kBus = "[bus]\nsdk=mindvision\n"
                        "[camera1]\nserial=MVA000001\nwidth=64\nheight=48\nfps=200\n"
                        "[camera2]\nsdk=hikvision\nserial=HKB000002\nwidth=64\nheight=48\nmodel=SIM-9C\n"
                        "[camera3]\nsdk=hikvision\nserial=HKU000003\ntransport=usb\n"
                        "[camera4]\nserial=MVC000004\nwidth=64\nheight=48\nfps=200\n"
                        "[camera5]\nsdk=ueye\nserial=4102000005\nwidth=64\nheight=48\nfps=200\n";

QStringList mindVisionSerials()
{
    MvDeviceInfo list[12];
    int n = 12;
    CameraEnumerateDevice(list, &n);
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromLatin1(list[i].acSn);
    return out;
}

} // namespace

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

private:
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

void TestSimCamera::listsEachSdksCameras()
{
    QCOMPARE(mindVisionSerials(), (QStringList{"MVA000001", "MVC000004"}));
    MvccDeviceList hik = {};
    QCOMPARE(MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &hik), MV_OK);
    QCOMPARE(hik.nDeviceNum, 2u);
    QCOMPARE(hik.pDeviceInfo[0]->nTLayerType, MV_GIGE_DEVICE);
    QCOMPARE(QByteArray(hik.pDeviceInfo[0]->stGigEInfo.chSerialNumber), QByteArray("HKB000002"));
    QCOMPARE(hik.pDeviceInfo[1]->nTLayerType, MV_USB_DEVICE);
    QCOMPARE(QByteArray(hik.pDeviceInfo[1]->stUsb3VInfo.chSerialNumber), QByteArray("HKU000003"));
    QCOMPARE(MV_CC_EnumDevices(MV_USB_DEVICE, &hik), MV_OK);
    QCOMPARE(hik.nDeviceNum, 1u);
    int n = 0;
    QCOMPARE(is_GetNumberOfCameras(&n), IS_SUCCESS);
    QCOMPARE(n, 1);
    HIDS h = IS_USE_DEVICE_ID | 1;
    QCOMPARE(is_InitCamera(&h, nullptr), IS_SUCCESS);
    UeyeCameraInfo info = {};
    QCOMPARE(is_GetCameraInfo(h, &info), IS_SUCCESS);
    QCOMPARE(QByteArray(info.serial), QByteArray("4102000005"));
    // Exclusive: a second open of the same camera fails.
    HIDS again = IS_USE_DEVICE_ID | 1;
    QCOMPARE(is_InitCamera(&again, nullptr), IS_NO_SUCCESS);
    is_ExitCamera(h);
}

void TestSimCamera::noDescriptionNoCamera()
{
    QFile::remove(QStringLiteral("cameras.ini"));
    SimCamera::instance().load(QStringLiteral("cameras.ini"));
    QVERIFY(mindVisionSerials().isEmpty());
    MvccDeviceList hik = {};
    MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &hik);
    QCOMPARE(hik.nDeviceNum, 0u);
    int n = -1;
    is_GetNumberOfCameras(&n);
    QCOMPARE(n, 0);
}

void TestSimCamera::controlFileInjectsFaults()
{
    m_folder->write(QStringLiteral("camctl.txt"), "unplug MVA000001\nnonsense\n");
    QTRY_COMPARE_WITH_TIMEOUT(mindVisionSerials(), QStringList{"MVC000004"}, 3000);
    QVERIFY(!QFile::exists(QStringLiteral("camctl.txt")));
    m_folder->write(QStringLiteral("camctl.txt"), "replug MVA000001\nswap MVA000001 MVC000004\n");
    QTRY_COMPARE_WITH_TIMEOUT(mindVisionSerials(), (QStringList{"MVC000004", "MVA000001"}), 3000);
    QVERIFY(!SimCamera::instance().control(QStringLiteral("unplug NOSUCH")));
}

void TestSimCamera::readsAnswerFromTheCameraState()
{
    MvccDeviceList hik = {};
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
    MV_CC_SetCommandValue(h, "UserSetLoad");
    MV_CC_GetGain(h, &f);
    QCOMPARE(f.fCurValue, 4.0f);
    MvccStringValue s = {};
    QCOMPARE(MV_CC_GetStringValue(h, "DeviceModelName", &s), MV_OK);
    QCOMPARE(QByteArray(s.chCurValue), QByteArray("SIM-9C"));
    QVERIFY(SimCamera::instance().calls().contains(QStringLiteral("MV_CC_SetFloatValue HKB000002 Gain 12.5")));
    // Unplugged, the handle answers with errors until it is closed.
    SimCamera::instance().unplug(QStringLiteral("HKB000002"));
    QVERIFY(MV_CC_GetGain(h, &f) != MV_OK);
    QCOMPARE(MV_CC_CloseDevice(h), MV_OK);
    QCOMPARE(MV_CC_DestroyHandle(h), MV_OK);
    QCOMPARE(MvSimLiveHandles(), 0);
}

void TestSimCamera::lockedMemoryIsNotWritten()
{
    HIDS h = IS_USE_DEVICE_ID;
    QCOMPARE(is_InitCamera(&h, nullptr), IS_SUCCESS);
    char* mem = nullptr;
    int id = 0;
    QCOMPARE(is_AllocImageMem(h, 64, 48, 8, &mem, &id), IS_SUCCESS);
    QCOMPARE(is_SetImageMem(h, mem, id), IS_SUCCESS);
    QCOMPARE(is_CaptureVideo(h, IS_WAIT), IS_SUCCESS);
    QTRY_VERIFY(mem[0] != 0 || mem[1] != 0);
    QCOMPARE(is_LockSeqBuf(h, IS_IGNORE_PARAMETER, mem), IS_SUCCESS);
    QByteArray held(mem, 64 * 48);
    QTest::qWait(60);
    QCOMPARE(QByteArray(mem, 64 * 48), held);
    is_UnlockSeqBuf(h, IS_IGNORE_PARAMETER, mem);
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
    QCOMPARE(CameraSetImageResolution(h, &r), MV_STATUS_SUCCESS);
    r.iWidth = 128; // larger than the sensor
    QCOMPARE(CameraSetImageResolution(h, &r), MV_STATUS_PARAMETER);
    MvFrameHead head = {};
    unsigned char* raw = nullptr;
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 50), MV_STATUS_TIMEOUT);
    CameraPlay(h);
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 500), MV_STATUS_SUCCESS);
    QCOMPARE(head.iWidth, 32);
    QCOMPARE(head.iHeight, 16);
    QCOMPARE(head.uiMediaType, MV_MEDIA_MONO8);
    const QByteArray first(reinterpret_cast<char*>(raw), 32 * 16);
    CameraReleaseImageBuffer(h, raw);
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 500), MV_STATUS_SUCCESS);
    QVERIFY(QByteArray(reinterpret_cast<char*>(raw), 32 * 16) != first);
    CameraReleaseImageBuffer(h, raw);
    CameraStop(h);
    CameraGetImageBuffer(h, &head, &raw, 20); // a frame that was waiting
    QCOMPARE(CameraGetImageBuffer(h, &head, &raw, 50), MV_STATUS_TIMEOUT);
    CameraUnInit(h);
}

QTEST_MAIN(TestSimCamera)
#include "tst_simcamera.moc"
