/*
 * Passes requests from the settings code on to the main window, the UI host, the operation record
 * or the count file. The installed window is looked up anew on use rather than kept, so these
 * functions also work before it exists. Without one, the calls that need it do nothing, return a
 * fallback value, or do the job in a simpler way themselves, as flushAll() and countWrite() do.
 */
#include "settings/mainwindowcalls.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/recordhost.h"
#include "base/systemactions.h"
#include "cycle/records/operationrecord.h"
#include "cycle/statistics/countfile.h"
#include "cycle/window/windowcalls.h"
#include "ui/uihost.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QSqlDatabase>
#include <QThread>
#include <cstdlib>

namespace {
// The flag while no main window exists (tests of the settings alone).
bool gSaveOriginals = false;

// The main window; null while there is none.
WindowCalls* window()
{
    return WindowCalls::installed();
}
}

int MainWindowCalls::userLevel()
{
    return UiHost::userLevel();
}

void MainWindowCalls::setUserLevel(int level)
{
    UiHost::setUserLevel(level);
}

// With a main window the decision is its own; without one the level alone counts, and only exactly
// 2 passes.
bool MainWindowCalls::checkRoot()
{
    return window() ? window()->checkRoot() : UiHost::userLevel() == 2;
}

void MainWindowCalls::insertRecord(const QString& text)
{
    InsertRecordLine(text);
}

ALSATools* MainWindowCalls::soundPlayer()
{
    return window() ? window()->soundPlayer() : nullptr;
}

bool MainWindowCalls::saveOriginals()
{
    return window() ? window()->saveOriginals() : gSaveOriginals;
}

// The local copy is updated even when a window is present, so saveOriginals() still returns the
// last value set here if the window is gone later.
void MainWindowCalls::setSaveOriginals(bool on)
{
    gSaveOriginals = on;
    if (window())
        window()->setSaveOriginals(on);
}

void MainWindowCalls::showCameraAlone(int camera)
{
    // Cameras count from 0, so numCamera itself is refused: with 4 cameras, 0 to 3 pass.
    if (!window() || camera < 0 || camera >= numCamera)
        return;
    window()->showCameraAlone(camera);
}

void MainWindowCalls::repaintMainWindow()
{
    UiHost::instance().repaintMainWindow();
}

CammerWidget* MainWindowCalls::cameraView(int camera)
{
    // The bound is 8 and not numCamera, so a camera number beyond those in use is looked up as
    // well.
    return (camera >= 0 && camera < 8) ? gpCammerViews[camera] : nullptr;
}

void MainWindowCalls::detectionCountChanged(int n)
{
    if (window())
        window()->detectionCountChanged(n);
}

void MainWindowCalls::refreshManualTriggers()
{
    if (window())
        window()->refreshManualTriggers();
}

void MainWindowCalls::refreshManualTriggerChoice()
{
    if (window())
        window()->refreshManualTriggerChoice();
}

void MainWindowCalls::flushAll()
{
    if (window()) {
        window()->flushAll();
        return;
    }
    // Without a main window: the connections it would hold.
    for (const char* name : {"dbIn", "dbRS", "dbRTS", "dbRecord", "dbT"}) {
        // contains() skips names that were never added, and the false argument keeps database()
        // from opening a closed connection just to close it again.
        if (QSqlDatabase::contains(QLatin1String(name)))
            QSqlDatabase::database(QLatin1String(name), false).close();
    }
    QThread::msleep(500);
}

void MainWindowCalls::countWrite()
{
    if (window()) {
        window()->countWrite();
        return;
    }
    CountFile::writeNow();
}

void MainWindowCalls::setCurrentSide(int side)
{
    if (window())
        window()->setCurrentSide(side);
}

// In record mode this returns, so code after the call still runs. Otherwise std::exit() ends the
// process without destroying the local objects of the callers.
void MainWindowCalls::exitProgram(int code)
{
    if (DeviceSettings::instance().actionMode == DeviceSettings::ActionMode::Record) {
        SystemActions::run(QStringLiteral("exit"), {QString::number(code)});
        return;
    }
    QThread::msleep(1000);
    std::exit(code);
}

QWidget* MainWindowCalls::ioNamesDialog()
{
    return window() ? window()->ioNamesDialog() : nullptr;
}

QWidget* MainWindowCalls::cameraRenumberingDialog()
{
    return window() ? window()->cameraRenumberingDialog() : nullptr;
}

QWidget* MainWindowCalls::linkSettingsDialog()
{
    return window() ? window()->linkSettingsDialog() : nullptr;
}

QSqlDatabase MainWindowCalls::recordDatabase()
{
    OperationRecord::open();
    return OperationRecord::database();
}

QString MainWindowCalls::recordArchiveDir()
{
    return window() ? window()->recordArchiveDir() : QStringLiteral("./RECORD");
}

quint64 MainWindowCalls::alarmStops()
{
    // Without a window the count stays at 0, so a comparison with an earlier value still holds and
    // questions are not withdrawn.
    return window() ? window()->alarmStops() : 0;
}
