#pragma once
// The settings screen's maintenance actions as whole flows: the questions,
// the stick loop, the long file work on a worker thread with its progress
// box, the result shown as a text, and the ending reboot or power-off
// through the system-action seam. Each WizardParaWidget slot calls one:
//
//   SlotExportData:       Maintenance::exportData(this);
//   SlotUpdateApp:        Maintenance::updateApp(this);
//   SlotCalibration:      Maintenance::calibrate(chooseCaliNumWidget, this);
//   SlotParaGroupBackup:  if (Maintenance::backupGroup(this, editGroupName->text(), groupNames)) ParaGroupUpdateList();
//   SlotParaGroupRestore: Maintenance::restoreGroup(this, cmbGroups->currentText());
//   SlotParaGroupDelete:  if (Maintenance::deleteGroup(this, cmbGroups->currentText())) cmbGroups->removeItem(cmbGroups->currentIndex());
//   ParaGroupUpdateList:  cmbGroups->addItems(ParaGroups::list());
//   ResetTotal:           Maintenance::resetCount();
//   ChangePwd:            const int e = Maintenance::changePassword(a, b, *gpWParaBak); warn LanStr(e);
//                         if (e == 279) empty both boxes;
//
// The application installs the database flush (MoJuWizard::FLushAll) that
// runs before every reboot: Maintenance::setFlush(MainWindowCalls::flushAll).

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class ChooseCaliNumWidget;
class QWidget;
class WizardPara;

class Maintenance
{
public:
    static void setFlush(std::function<void()> flush);
    static void flush();

    // "reboot" after the databases are closed.
    static void reboot();
    // The watchdog stop before a reboot, a power-off, a language or a time
    // change: a pause of one second, taken by a worker under a progress box
    // over `parent`, so that the screen and the cycle keep running.
    static void StopWTD(QWidget* parent);

    // A question of the settings screen (text table entry `entry`), asked
    // when `alarmStops` alarm stops had begun (MainWindowCalls::alarmStops):
    // one beginning while it is open (it hides the screen) closes it as a
    // NO. Without `alarmStops`, those begun now.
    static bool ask(int entry, quint64 alarmStops);
    static bool ask(int entry);

    // Counters of every camera to zero (record line, "count.txt", gLost 0).
    static void resetCount();
    // A new user password from the two boxes: the text entry to show (278
    // a box empty, 280 they differ, 279 stored in `edit` as its hash).
    static int changePassword(const QString& newPwd, const QString& confirm, WizardPara& edit);

    static void exportData(QWidget* parent);
    // `chosen` is the archive to use (empty: a file dialog on the stick asks).
    static void updateApp(QWidget* parent, const QString& chosen = {});
    // The calibration tool and its pause run under a progress box over `parent`.
    static void calibrate(ChooseCaliNumWidget* box, QWidget* parent = nullptr);
    // True when a new group was made (the list is to be read again).
    static bool backupGroup(QWidget* parent, const QString& name, const QStringList& existing);
    static void restoreGroup(QWidget* parent, const QString& name);
    // True when the group was removed (its list item is to go).
    static bool deleteGroup(QWidget* parent, const QString& name);

private:
    static bool waitForStick();
};
