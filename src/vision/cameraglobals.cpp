/*
 * Holds the state the camera layer shares, and forwards questions about the screens to VisionHost.
 * All of it starts at zero: no camera open, no view registered.
 */
#include "vision/cameraglobals.h"

#include "base/globals.h"
#include "base/types.h"
#include "vision/visionhost.h"

#include <QThread>

#include <cstring>

int gFindCamera = 0;
int gOW = 0, gOH = 0;
int gSensorColor = 0;
MvResolution gImageResolution = {};
MvDeviceInfo gCList[12] = {};
MvccDeviceList gDevList = {};
int gisLost = 0;
bool gCameraOpen[8] = {};
CammerWidget* gpCammerViews[8] = {};

namespace {
std::function<void(int)> gPause;
} // namespace

QByteArray BoundSerial(int camera)
{
    // The length stops one short of the entry's size, so the read stays inside it even without a
    // terminator.
    const char* s = gSerialNB[camera];
    return QByteArray(s, int(strnlen(s, sizeof gSerialNB[camera] - 1)));
}

bool SettingsScreenVisible()
{
    return VisionHost::instance().settingsScreenVisible();
}

int CycleRunState()
{
    return VisionHost::instance().cycleRunState();
}

void CameraPause(int ms)
{
    // An empty function brings back the real sleep, which blocks the calling thread.
    if (gPause)
        gPause(ms);
    else
        QThread::msleep(ulong(ms));
}

void SetCameraPause(std::function<void(int)> pause)
{
    gPause = std::move(pause);
}
