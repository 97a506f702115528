/*
 * Detects the cameras at start-up and takes them through loss and recovery. CheckCameraID probes
 * one SDK after another and fills the global kind, count and frame size. CameraCheck sets gisLost
 * and closes the views; CameraRestart counts the cameras again, clears gisLost and reopens the
 * views. For MindVision it also starts a timer whose ticks run ChecSN, which compares the serials
 * with the stored binding and goes back to CameraCheck on a mismatch. SaveSN writes that binding.
 */
#include "vision/cameracheck.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "io/controlport.h"
#include "base/recordhost.h"
#include "platform/sdk_hikvision.h"
#include "platform/sdk_mindvision.h"
#include "platform/sdk_ueye.h"
#include "store/serialstore.h"
#include "store/wizardpara.h"
#include "ui/warnbox.h"
#include "vision/cameradevice.h"
#include "vision/cameraglobals.h"
#include "vision/cameraip.h"
#include "vision/cammerwidget.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <glog/logging.h>

#include <cstring>

// CameraRestart sets this to 5 before it starts the timer; ChecSN counts it down and stops the
// timer at zero.
int snCheckCount = 0;

namespace {

int camerasInUse()
{
    // The per-camera arrays indexed with this count, gCameraOpen and gpCammerViews, have eight
    // entries.
    return std::clamp(numCamera, 0, 8);
}

// The serial of an open camera as the binding keeps it; empty when unreadable.
QByteArray cameraSerial(CammerWidget* v, int* status = nullptr)
{
    // Stays -1 when the view is missing, its camera is closed or it has no device, so a caller
    // that tests the status sees a failed read.
    int st = -1;
    QByteArray serial;
    if (v && gCameraOpen[v->cameraIndex])
        if (CameraDevice* d = v->cameraDevice())
            serial = d->serial(&st);
    if (status)
        *status = st;
    return serial;
}

void setSerial(int slot, const QByteArray& s)
{
    // Clearing the whole entry first and copying at most its size less one keeps the text
    // terminated and leaves no tail of a longer old serial.
    std::memset(gSerialNB[slot], 0, sizeof gSerialNB[slot]);
    std::memcpy(gSerialNB[slot], s.constData(), std::min(size_t(s.size()), sizeof gSerialNB[slot] - 1));
}

// The uEye probe: the first camera opens and tells its sensor; the frame is
// 1280 x 1024.
bool probeUEye()
{
    int n = 0;
    if (is_GetNumberOfCameras(&n) != IS_SUCCESS || n <= 0)
        return false;
    HIDS h = IS_USE_DEVICE_ID;
    if (is_InitCamera(&h, nullptr) != IS_SUCCESS)
        return false;
    UeyeSensorInfo sensor = {};
    if (is_GetSensorInfo(h, &sensor) != IS_SUCCESS) {
        is_ExitCamera(h);
        return false;
    }
    gImageW = 1280;
    gImageH = 1024;
    gCameraID = CameraKind::UEye;
    CameraPause(3000);
    // Counted again after the pause; if this call fails, n stays 0 and no camera counts as found.
    n = 0;
    is_GetNumberOfCameras(&n);
    gFindCamera = std::clamp(n, 0, 8);
    is_ExitCamera(h);
    return true;
}

// The MindVision frame size of a sensor with capability `cap` (gOW x gOH
// already taken from it); a 2592-wide sensor with cropping takes its
// eleventh preset into gImageResolution.
FrameSize mindVisionFrame(const MvCapability& cap)
{
    int presetW = gOW, presetH = gOH;
    if (gOW == 2592 && gisCut) {
        // Index 10 is the eleventh preset, so the list needs at least 11 entries.
        if (cap.pImageSizeDesc && cap.iImageSizeDesc > 10) {
            gImageResolution = cap.pImageSizeDesc[10];
        } else {
            // No eleventh preset: the whole sensor as a custom size.
            gImageResolution = {};
            gImageResolution.iIndex = MV_RESOLUTION_CUSTOM;
            gImageResolution.iWidthFOV = gImageResolution.iWidth = gOW;
            gImageResolution.iHeightFOV = gImageResolution.iHeight = gOH;
        }
        presetW = gImageResolution.iWidth;
        presetH = gImageResolution.iHeight;
    }
    return MindVisionFrameSize(gOW, gOH, gisCut != 0, presetW, presetH);
}

// The MindVision probe: the first listed camera opens and tells its sensor
// (a camera that cannot tell it cannot set the frame size); the list is
// enumerated again after it is closed.
bool probeMindVision()
{
    // Goes in as the capacity of gCList and comes back as the number of cameras found.
    int n = 12;
    int status = CameraEnumerateDevice(gCList, &n);
    LOG(INFO) << "CameraEnumerateDevice iStatus =" << status << ", iCameraCounts = " << n;
    if (n <= 0)
        return false;
    int handle = 0;
    status = CameraInit(&gCList[0], -1, -1, &handle);
    LOG(INFO) << "CameraInit iStatus = " << status;
    if (status != MV_STATUS_SUCCESS)
        return false;
    MvCapability cap = {};
    status = CameraGetCapability(handle, &cap);
    LOG(INFO) << "CameraGetCapability iStatus = " << status;
    if (status != MV_STATUS_SUCCESS || cap.iWidthMax <= 0 || cap.iHeightMax <= 0) {
        CameraUnInit(handle);
        return false;
    }
    // Has to be set before mindVisionFrame runs, which reads gOW and gOH rather than the
    // capability's maximum.
    gOW = cap.iWidthMax;
    gOH = cap.iHeightMax;
    gSensorColor = cap.bMonoSensor ? 0 : 1;
    const FrameSize fs = mindVisionFrame(cap);
    gImageW = fs.width;
    gImageH = fs.height;
    gCameraID = CameraKind::MindVision;
    gFindCamera = std::clamp(n, 0, 12);
    status = CameraUnInit(handle);
    LOG(INFO) << "1 CameraUnInit iStatus = " << status;
    // The first enumeration overwrote n with its count, so the capacity is set again.
    n = 12;
    status = CameraEnumerateDevice(gCList, &n);
    LOG(INFO) << "2 CameraEnumerateDevice iStatus = " << status << ", iCameraCounts = " << n;
    return true;
}

// The Hikvision probe: the first GigE or USB device opens; its model name
// tells mono or colour, its integer values the sensor and frame size.
bool probeHikvision()
{
    if (MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &gDevList) != MV_OK || gDevList.nDeviceNum == 0)
        return false;
    void* h = nullptr;
    if (MV_CC_CreateHandle(&h, gDevList.pDeviceInfo[0]) != MV_OK)
        return false;
    if (MV_CC_OpenDevice(h, MV_ACCESS_EXCLUSIVE, 0) != MV_OK) {
        MV_CC_DestroyHandle(h);
        return false;
    }
    MvccStringValue model = {};
    MV_CC_GetStringValue(h, "DeviceModelName", &model);
    const size_t len = strnlen(model.chCurValue, sizeof model.chCurValue);
    // A model name ending in 'M' means a mono sensor; any other ending, or an empty name, counts
    // as colour.
    gSensorColor = (len == 0 || model.chCurValue[len - 1] != 'M') ? 1 : 0;
    MvccIntValue v = {};
    // Each value that cannot be read leaves its global as it was; the probe still succeeds.
    if (MV_CC_GetIntValue(h, "WidthMax", &v) == MV_OK)
        gOW = int(v.nCurValue);
    if (MV_CC_GetIntValue(h, "HeightMax", &v) == MV_OK)
        gOH = int(v.nCurValue);
    if (MV_CC_GetIntValue(h, "Width", &v) == MV_OK)
        gImageW = int(v.nCurValue);
    if (MV_CC_GetIntValue(h, "Height", &v) == MV_OK)
        gImageH = int(v.nCurValue);
    MV_CC_CloseDevice(h);
    MV_CC_DestroyHandle(h);
    gCameraID = CameraKind::Hikvision;
    gFindCamera = int(std::min(gDevList.nDeviceNum, 8u));
    return true;
}
} // namespace

// Without cropping the frame is the whole sensor. With it, the width alone picks the frame: 2048
// gives 1600 x 1200, 2592 takes the preset passed in, and a width not listed keeps the full size.
FrameSize MindVisionFrameSize(int maxW, int maxH, bool cut, int presetW, int presetH)
{
    if (!cut)
        return {maxW, maxH};
    switch (maxW) {
    case 1280:
        return {1120, 840};
    case 2048:
        return {1600, 1200};
    case 2592:
        return {presetW, presetH};
    case 3088:
        return {2592, 1944};
    default:
        return {maxW, maxH};
    }
}

void CheckCameraID()
{
    // The wait is needed only when at least one camera got a new address; a result of 0 or -1 goes
    // straight on.
    if (DeviceSettings::instance().gigeRepair && RepairAllCameraIP() > 0)
        CameraPause(6000);
    CameraSdkInit(0);
    CameraUSBDeviceInit();
    // The first probe that succeeds ends the search, so a later SDK cannot overwrite the globals
    // it set.
    if (probeUEye() || probeMindVision() || probeHikvision())
        return;
    // With no camera found the program still gets a usable geometry: six views of 1920 x 1080.
    gCameraID = CameraKind::None;
    gFindCamera = 6;
    gImageW = 1920;
    gImageH = 1080;
}

void CameraCheck(int camera)
{
    // One loss is handled once: further reports return here until CameraRestart clears gisLost, so
    // gLost counts losses and not reports.
    if (gisLost || gCameraID == CameraKind::None)
        return;
    gisLost = 1;
    ++gLost;
    InsertRecordLine(LanStr(332).arg(gLost).arg(camera + 1));
    // The clamp output is set only while the cycle is not stopped and a control port exists.
    if (CycleRunState() != RunState::Stopped && gpControlIO) {
        gpControlIO->IOSetOut(OutputIndex::Clamp, 1);
        gpControlIO->IOFlashOut();
    }
    // All views are closed, not just the lost one, because CameraRestart opens all of them again.
    for (int i = 0; i < camerasInUse(); ++i) {
        CammerWidget* v = gpCammerViews[i];
        if (!v)
            continue;
        v->resultOk = false;
        v->CameraStop();
        v->CameraClose();
    }
    WarnBox::notice(LanStr(39));
}

QStringList NetworkCardNames(const QString& procNetDev)
{
    QStringList names;
    // Takes the text between white space and a colon. "  eth0: 123" gives "eth0"; a name at the
    // start of a line matches too, as the line break before it is white space.
    static const QRegularExpression re(QStringLiteral("\\s+(\\S+):"));
    for (auto it = re.globalMatch(procNetDev); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

bool PlainInterfaceName(const QString& name)
{
    // The first character may not be '-', or the commands would take the name for an option. One
    // character plus up to 14 more makes the limit of 15.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.][A-Za-z0-9_.-]{0,14}$"));
    return re.match(name).hasMatch();
}

// Each card loses its addresses, then goes down and up again. The two pauses add about two seconds
// per card, during which the caller waits.
void RestartNetworkCards()
{
    QFile f(DeviceSettings::instance().systemPath(QStringLiteral("/proc/net/dev")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QStringList names = NetworkCardNames(QString::fromLocal8Bit(f.readAll()));
    for (const QString& name : names) {
        if (name == QLatin1String("lo"))
            continue;
        if (!PlainInterfaceName(name)) {
            LOG(WARNING) << "network card name refused: " << name.toStdString();
            continue;
        }
        SystemActions::run(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), name});
        CameraPause(1000);
        SystemActions::run(QStringLiteral("ifdown"), {name});
        SystemActions::run(QStringLiteral("ifup"), {name});
        CameraPause(1000);
    }
}

void CameraRestart()
{
    // Stays -1 when a Hikvision enumeration fails, so the comparison with numCamera below does not
    // take the failure for a count.
    int count = -1;
    switch (gCameraID) {
    case CameraKind::UEye:
        is_GetNumberOfCameras(&count);
        break;
    case CameraKind::MindVision:
        RestartNetworkCards();
        count = 12;
        CameraEnumerateDevice(gCList, &count);
        break;
    case CameraKind::Hikvision:
        if (MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &gDevList) == MV_OK)
            count = int(gDevList.nDeviceNum);
        break;
    default:
        return;
    }
    // Recovery goes on only when exactly the expected number is back; otherwise gisLost stays set
    // and a later attempt starts over.
    if (count != numCamera)
        return;
    // Cleared before the views open, because CameraCheck returns at once while it is set and could
    // not report a camera that fails to reopen below.
    gisLost = 0;
    WarnBox::endNotice();
    for (int i = 0; i < camerasInUse(); ++i)
        if (CammerWidget* v = gpCammerViews[i]) {
            v->CameraOpen();
            v->CameraStart();
        }
    InsertRecordLine(QStringLiteral("Camera Restart"));
    if (gCameraID == CameraKind::MindVision) {
        // Five ticks of 1000 ms: the serials are checked for about five seconds after the restart.
        snCheckCount = 5;
        SerialCheckTimer()->start(1000);
    }
    // Keeps the highest number that did not open. One is enough, since CameraCheck closes every
    // view in use anyway.
    int failed = -1;
    for (int i = 0; i < camerasInUse(); ++i)
        if (!gCameraOpen[i])
            failed = i;
    if (failed >= 0)
        CameraCheck(failed);
    else
        CameraSetSpeed();
}

// Each view is stopped around the change and started again afterwards, even when its camera is not
// open and no speed was set. Without loaded parameters the speed is 0.
void CameraSetSpeed()
{
    const int speed = gpWPara ? gpWPara->captureSpeed : 0;
    for (int i = 0; i < camerasInUse(); ++i) {
        CammerWidget* v = gpCammerViews[i];
        if (!v)
            continue;
        v->CameraStop();
        if (gCameraOpen[i])
            if (CameraDevice* d = v->cameraDevice())
                d->setCaptureSpeed(speed);
        v->CameraStart();
    }
}

void SaveSN(int clear)
{
    // "0" is shorter than nine characters, so a slot left at it counts as unbound in ChecSN.
    for (int i = 0; i < 8; ++i)
        setSerial(i, QByteArrayLiteral("0"));
    if (clear == 0)
        for (int i = 0; i < camerasInUse(); ++i) {
            // The serial goes to the slot that gCamNO gives for the view, not to the view's own
            // index; a number outside 0..7 is skipped.
            const int slot = gCamNO[i];
            if (slot < 0 || slot > 7)
                continue;
            // A serial that cannot be read replaces the "0" with an empty text, which is also
            // unbound.
            setSerial(slot, cameraSerial(gpCammerViews[i]));
        }
    if (!SerialStore::store(gSerialNB))
        LOG(ERROR) << "camera serials not stored";
    for (int i = 0; i < camerasInUse(); ++i)
        InsertRecordLine(QStringLiteral("Save SN %1: %2").arg(i + 1).arg(QString::fromLatin1(gSerialNB[i])));
}

QTimer* SerialCheckTimer()
{
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer;
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [] { ChecSN(); });
    }
    return timer;
}

void ChecSN()
{
    --snCheckCount;
    // The last tick stops the timer but still makes its check: a count of 5 gives five checks.
    if (snCheckCount <= 0)
        SerialCheckTimer()->stop();
    int swapped = -1;
    for (int i = 0; i < camerasInUse(); ++i) {
        const QByteArray bound = BoundSerial(i);
        // Eight characters or fewer bind by place in the list, so there is no serial to compare.
        if (bound.size() <= 8)
            continue;
        if (gCameraID == CameraKind::MindVision) {
            int status = -1;
            const QByteArray read = cameraSerial(gpCammerViews[i], &status);
            // A failed read counts as a mismatch even if the texts agree.
            if (status != MV_STATUS_SUCCESS || read != bound) {
                InsertRecordLine(QStringLiteral("Mind = %1, Exchange %2 - %3")
                                     .arg(status)
                                     .arg(QString::fromLatin1(bound), QString::fromLatin1(read)));
                swapped = i;
            }
        } else if (gCameraID == CameraKind::Hikvision) {
            // An unreadable serial comes back empty and so differs from the bound one, which has
            // at least nine characters here.
            if (cameraSerial(gpCammerViews[i]) != bound)
                swapped = i;
        }
    }
    // The remaining ticks are dropped, since CameraCheck closes the cameras they would read; the
    // next successful MindVision restart starts the timer again.
    if (swapped >= 0) {
        SerialCheckTimer()->stop();
        CameraCheck(swapped);
    }
}
