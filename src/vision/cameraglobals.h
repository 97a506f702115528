#pragma once
// State of the camera layer shared by acquisition, supervision, the cycle and
// the settings screen, and short forms of what it asks of the screens above
// it (VisionHost).

#include "platform/sdk_hikvision.h"
#include "platform/sdk_mindvision.h"

#include <QByteArray>

#include <functional>

class CammerWidget;

// Cameras found at start-up; views numbered at or above it are never opened.
extern int gFindCamera;
// Views the cycle uses in no-camera mode (views 0 .. kNoCameraViews - 1).
constexpr int kNoCameraViews = 5;
// Largest sensor size and colour sensor of the detected camera kind.
extern int gOW, gOH;
extern int gSensorColor;
// MindVision: preset resolution used for 2592-pixel sensors with cropping.
extern MvResolution gImageResolution;
// Device lists of the last enumeration.
extern MvDeviceInfo gCList[12];
extern MvccDeviceList gDevList;
// A camera is lost (recovery pending).
extern int gisLost;
// Per camera number: its camera is open (the main window shows and reads it).
extern bool gCameraOpen[8];
// The camera views by camera number, registered by their constructors.
extern CammerWidget* gpCammerViews[8];

// The serial bound to a camera number (gSerialNB, at most 99 characters).
QByteArray BoundSerial(int camera);

// The settings screen is shown: camera setters then read gpWParaBak
// (VisionHost::settingsScreenVisible).
bool SettingsScreenVisible();

// The cycle's run state (RunState, VisionHost::cycleRunState).
int CycleRunState();

// Pauses of camera detection and recovery (waits for cameras and network
// cards). Tests replace the pause to run without waiting.
void CameraPause(int ms);
void SetCameraPause(std::function<void(int)> pause);
