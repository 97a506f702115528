#include "settings/mainwindowcalls.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/systemactions.h"
#include "cycle/indexbutton.h"
#include "cycle/mojuwizard.h"
#include "cycle/operationrecord.h"
#include "ui/uihost.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QSqlDatabase>
#include <QThread>
#include <cstdlib>

namespace {
// The flag while no main window exists (tests of the settings alone).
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
    return gpWin ? gpWin->alsaTools : nullptr;
}

bool MainWindowCalls::saveOriginals()
{
    return gpWin ? gpWin->saveOriginals : gSaveOriginals;
}

void MainWindowCalls::setSaveOriginals(bool on)
{
    gSaveOriginals = on;
    if (gpWin)
        gpWin->saveOriginals = on;
}

void MainWindowCalls::showCameraAlone(int camera)
{
    if (!gpWin || camera < 0 || camera >= numCamera)
        return;
    gpWin->showCammer = camera;
    gpWin->ChangeCammer();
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
    if (gpWin)
        gpWin->resetForDetectionCount(n);
}

void MainWindowCalls::refreshManualTriggers()
{
    if (gpWin && gpWin->indexButton)
        gpWin->indexButton->ShowHide(3);
}

void MainWindowCalls::refreshManualTriggerChoice()
{
    if (gpWin && gpWin->indexButton)
        gpWin->indexButton->ResetComboChooseManualTrig();
}

void MainWindowCalls::flushAll()
{
    if (gpWin) {
        gpWin->FLushAll();
        return;
    }
    // Without a main window: the connections it would hold.
    for (const char* name : {"dbIn", "dbRS", "dbRTS", "dbRecord", "dbT"}) {
        if (QSqlDatabase::contains(QLatin1String(name)))
            QSqlDatabase::database(QLatin1String(name), false).close();
    }
    QThread::msleep(500);
}

void MainWindowCalls::setCurrentSide(int side)
{
    if (gpWin)
        gpWin->cycle().setSide(side);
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

QWidget* MainWindowCalls::ioNamesDialog()
{
    return gpWin ? gpWin->customIONameWidget : nullptr;
}

QWidget* MainWindowCalls::cameraRenumberingDialog()
{
    return gpWin ? gpWin->widgetChangeCamera : nullptr;
}

QSqlDatabase MainWindowCalls::recordDatabase()
{
    OperationRecord::open();
    return OperationRecord::database();
}

QString MainWindowCalls::recordArchiveDir()
{
    return gpWin ? gpWin->days.recordDir.path() : QStringLiteral("./RECORD");
}

quint64 MainWindowCalls::alarmStops()
{
    return gpWin ? gpWin->cycle().alarmStopSerial() : 0;
}
