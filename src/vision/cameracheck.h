#pragma once
// Camera supervision: start-up detection of the camera kind, count and frame
// size, the serial binding of the camera numbers ("SN.db"), the lost-camera
// handling and its recovery, and the capture speed. GUI thread only.

#include <QString>
#include <QStringList>

class QTimer;

// Start-up detection: sets gCameraID, gFindCamera, gImageW, gImageH and per
// SDK gOW, gOH, gSensorColor, gImageResolution, gCList, gDevList.
void CheckCameraID();
// A camera (number 0..7) showed itself lost.
void CameraCheck(int camera);
// One recovery attempt (the cycle repeats it every 3 s while gisLost is set).
void CameraRestart();
// Applies captureSpeed to every camera in use.
void CameraSetSpeed();
// Clears (1) or takes (0) the serial of every camera in use and stores them.
void SaveSN(int clear);
// One tick of the serial check after a recovery (slot of SerialCheckTimer()).
void ChecSN();

// The serial check's timer (created on first use, 1000 ms ticks) and the
// ticks left.
QTimer* SerialCheckTimer();
extern int snCheckCount;

// MindVision recovery: the network cards of "/proc/net/dev" restarted through
// the system actions (skipped when the file cannot be read).
void RestartNetworkCards();
// Interface names in a "/proc/net/dev" text, in order.
QStringList NetworkCardNames(const QString& procNetDev);
// A name that may be handed to ip/ifdown/ifup: letters, digits, '_', '.', '-',
// 1 to 15 characters, not beginning with '-'.
bool PlainInterfaceName(const QString& name);

// The frame size MindVision start-up chooses for a sensor of maxW x maxH with
// cropping `cut`; `presetW` x `presetH` is the sensor's eleventh preset.
struct FrameSize {
    int width;
    int height;
};
FrameSize MindVisionFrameSize(int maxW, int maxH, bool cut, int presetW, int presetH);
