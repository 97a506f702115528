#include "settings/mainwindowcalls.h"

#include "base/devicesettings.h"
#include "base/systemactions.h"
#include "cycle/mojuwizard.h"
#include "ui/uihost.h"
#include "vision/cameraglobals.h"

#include <QThread>
#include <cstdlib>

namespace {
// Kept here until the main window carries the flag itself.
bool gSaveOriginals = false;
}

int MainWindowCalls::userLevel()
{
    return UiHost::userLevel();
}

void MainWindowCalls::setUserLevel(int level)
{
    UiHost::setUserLevel(level);
}

bool MainWindowCalls::checkRoot()
{
    return gpWin ? gpWin->CheckRoot() : UiHost::userLevel() == 2;
}

void MainWindowCalls::insertRecord(const QString& text)
{
    InsertRecordLine(text);
}

ALSATools* MainWindowCalls::soundPlayer()
{
    return nullptr;
}

bool MainWindowCalls::saveOriginals()
{
    return gSaveOriginals;
}

void MainWindowCalls::setSaveOriginals(bool on)
{
    gSaveOriginals = on;
}

void MainWindowCalls::showCameraAlone(int camera)
{
    Q_UNUSED(camera);
}

void MainWindowCalls::repaintMainWindow()
{
    UiHost::instance().repaintMainWindow();
}

CammerWidget* MainWindowCalls::cameraView(int camera)
{
    return (camera >= 0 && camera < 8) ? gpCammerViews[camera] : nullptr;
}

void MainWindowCalls::detectionCountChanged(int n)
{
    Q_UNUSED(n);
}

void MainWindowCalls::refreshManualTriggers() {}

void MainWindowCalls::refreshManualTriggerChoice() {}

void MainWindowCalls::flushAll() {}

void MainWindowCalls::setCurrentSide(int side)
{
    Q_UNUSED(side);
}

void MainWindowCalls::exitProgram(int code)
{
    if (DeviceSettings::instance().actionMode == DeviceSettings::ActionMode::Record) {
        SystemActions::run(QStringLiteral("exit"), {QString::number(code)});
        return;
    }
    QThread::msleep(1000);
    std::exit(code);
}
