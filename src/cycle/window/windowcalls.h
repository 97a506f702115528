#pragma once
// What the screens above the main window ask of it (the settings screen
// reaches it through MainWindowCalls): the administrator check, the sound
// player, the raw-image flag, the shown camera, the side panel's manual
// triggers, the database flush, the count file, the cycle's side, its dialogs, the folder of
// the record's archives and the alarm stops. The main window installs itself
// from the first step of its start-up on; installed() is null while there
// is none.

#include "vision/hostslot.h"

#include <QString>
#include <QtGlobal>

class ALSATools;
class QWidget;

class WindowCalls : public HostSlot<WindowCalls>
{
public:
    virtual ~WindowCalls() = default;

    virtual bool checkRoot() = 0;
    virtual ALSATools* soundPlayer() const = 0;
    virtual bool saveOriginals() const = 0;
    virtual void setSaveOriginals(bool on) = 0;
    // Camera `camera` (in use) alone on the main screen.
    virtual void showCameraAlone(int camera) = 0;
    virtual void detectionCountChanged(int n) = 0;
    virtual void refreshManualTriggers() = 0;
    virtual void refreshManualTriggerChoice() = 0;
    virtual void flushAll() = 0;
    // "count.txt" with the counters as they are now.
    virtual void countWrite() = 0;
    virtual void setCurrentSide(int side) = 0;
    virtual QWidget* ioNamesDialog() const = 0;
    virtual QWidget* cameraRenumberingDialog() const = 0;
    virtual QWidget* linkSettingsDialog() const = 0;
    virtual QString recordArchiveDir() const = 0;
    virtual quint64 alarmStops() const = 0;
};
