/*
 * Runs maintenance flows from the first question to the closing warning or reboot. ask() ties a
 * question to the number of alarm stops begun so far, so that a newer stop withdraws it. File
 * copying and the calibration tool go through LongWork::run(), which returns only once the worker
 * is done, so the steps after it can rely on its result. An update, a calibration and a restore
 * end in reboot(), which calls the installed flush first.
 */
#include "settings/maintenance.h"

#include "base/globals.h"
#include "base/recordhost.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "cycle/statistics/countfile.h"
#include "settings/dataexport.h"
#include "settings/longwork.h"
#include "settings/maintenancetexts.h"
#include "settings/mainwindowcalls.h"
#include "settings/paragroups.h"
#include "settings/programupdate.h"
#include "settings/usbstick.h"
#include "store/wizardpara.h"
#include "ui/boxcondition.h"
#include "ui/choosebox.h"
#include "ui/choosecalinumwidget.h"
#include "ui/combobox.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QFileDialog>
#include <QThread>

namespace {
std::function<void()> gFlush;
// The watchdog stop (StopWTD): a pause of one second.
constexpr int kStopWtdMs = 1000;

// What the screen's questions ask about: no alarm stop begun since.
const QString kNoNewStop = QStringLiteral("the settings screen without an alarm stop");
// The count is captured by value when the question is asked. With 3 stops begun by then, a fourth
// makes the comparison 4 == 3 and the condition fails. Stops that began earlier do not matter.
BoxCondition::Holds noStopSince(quint64 alarmStops)
{
    return [alarmStops] { return MainWindowCalls::alarmStops() == alarmStops; };
}
}

void Maintenance::setFlush(std::function<void()> flush)
{
    gFlush = std::move(flush);
}

// Does nothing until setFlush() has installed a function.
void Maintenance::flush()
{
    if (gFlush)
        gFlush();
}

void Maintenance::reboot()
{
    flush();
    SystemActions::run(QStringLiteral("reboot"));
}

void Maintenance::StopWTD(QWidget* parent)
{
    // The lambda returns a value because LongWork::run() allocates storage for the result of the
    // work, which a void result would not allow.
    LongWork::run(parent, [](const LongWork::Progress&) {
        LongWork::pause(kStopWtdMs);
        return true;
    });
}

bool Maintenance::ask(int entry, quint64 alarmStops)
{
    return ChooseBox::ask(entry, noStopSince(alarmStops), kNoNewStop);
}

bool Maintenance::ask(int entry)
{
    return ask(entry, MainWindowCalls::alarmStops());
}

// A YES searches by hand and then repeats the FindU() test, so true is returned only when that
// test has succeeded. A NO, including one caused by an alarm stop, leaves the loop.
bool Maintenance::waitForStick()
{
    while (!FindU()) {
        if (!ask(320))
            return false;
        FindU_ByManual();
    }
    return true;
}

void Maintenance::resetCount()
{
    // Eight slots are cleared, whatever numCamera is, and before countWrite(), so that the
    // counters written are the zeros.
    for (int c = 0; c < 8; ++c)
        gAllNum[c] = gFailNum[c] = 0;
    InsertRecordLine(LanStr(255));
    MainWindowCalls::countWrite();
    gLost = 0;
}

// Emptiness is tested before equality, so one filled and one empty box give 278, not 280. `edit`
// is changed only on the way to 279.
int Maintenance::changePassword(const QString& newPwd, const QString& confirm, WizardPara& edit)
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (newPwd.isEmpty() || confirm.isEmpty())
        return 278;
    if (newPwd != confirm)
        return 280;
    edit.SetUserPassword(newPwd);
    return 279;
}

void Maintenance::exportData(QWidget* parent)
{
    if (!ask(324) || !waitForStick())
        return;
    const QString stick = UsbStick::mountPoint();
    // Copied to locals because the GUI thread goes on handling events while the worker runs; the
    // export then works with one fixed set of values.
    const int cameras = numCamera, detections = gDNum;
    const DataExport::Outcome o = LongWork::run(parent, [=](const LongWork::Progress& p) {
        return DataExport::run(stick, cameras, detections, [] { return FindU(); }, p);
    });
    WarnBox::warn(DataExport::message(o));
}

void Maintenance::updateApp(QWidget* parent, const QString& chosen)
{
    if (!waitForStick())
        return;
    QString path = chosen;
    if (path.isEmpty()) {
        QFileDialog dlg(parent, QString::fromUtf8("选择投影数据文件目录"), UsbStick::mountPoint());
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setViewMode(QFileDialog::List);
        dlg.setNameFilter(QStringLiteral("*.tar.gz"));
        dlg.resize(gShowW - 50, gShowH - 100);
        dlg.setFont(Skin::uiFont(gShowW > 800 ? 30 : 20));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return;
        path = dlg.selectedFiles().first();
    }
    // The confirmation comes after the choice of the archive and before any staging, so declining
    // it leaves nothing to undo.
    if (path.size() <= 2 || !ask(323))
        return;
    // The pauses belong to the work: on its thread, so the screen and the
    // cycle keep running meanwhile.
    StopWTD(parent);
    // The extra pause follows only a successful staging. The result then decides between a warning
    // without a reboot and the reboot.
    const ProgramUpdate::Result r = LongWork::run(parent, [path](const LongWork::Progress& p) {
        const ProgramUpdate::Result staged = ProgramUpdate::stage(path, p);
        if (staged == ProgramUpdate::Result::Staged)
            LongWork::pause(300);
        return staged;
    });
    if (r != ProgramUpdate::Result::Staged) {
        WarnBox::warn(ProgramUpdate::message(r));
        return;
    }
    reboot();
}

void Maintenance::calibrate(ChooseCaliNumWidget* box, QWidget* parent)
{
    if (!box)
        return;
    // Asked like every question of the screen: an alarm stop that begins
    // while it is open closes it as a NO.
    const quint64 alarmStops = MainWindowCalls::alarmStops();
    box->setText(LanStr(459));
    box->pointCombo->setCurrentIndex(0);
    if (BoxCondition::exec(*box, LanStr(459), noStopSince(alarmStops), kNoNewStop) != 1)
        return;
    const int index = box->pointCombo->currentIndex();
    // Index 1 gives 9 points and index 2 gives 25; everything else, including -1 for no selection,
    // gives 4.
    const int points = index == 1 ? 9 : index == 2 ? 25 : 4;
    // The tool runs until the user has touched every point; it and the pause
    // after it take the worker, not the GUI thread.
    LongWork::run(parent, [points](const LongWork::Progress&) {
        SystemActions::run(QStringLiteral("./tsc"), {QString::number(points)});
        LongWork::pause(500);
        return true;
    });
    reboot();
}

// The name is checked before the questions, and the second question appears only for a name
// already in `existing`, which is the caller's list and not a fresh look at the disk.
bool Maintenance::backupGroup(QWidget* parent, const QString& name, const QStringList& existing)
{
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    if (name.isEmpty()) {
        WarnBox::warn(LanStr(282));
        return false;
    }
    if (!ParaGroups::validName(name)) {
        WarnBox::warn(ParaGroups::message(ParaGroups::Result::BadName));
        return false;
    }
    if (!ask(283))
        return false;
    const bool exists = existing.contains(name);
    if (exists && !ask(284))
        return false;
    const int detections = gDNum;
    const ParaGroups::Result r = LongWork::run(
        parent, [name, detections](const LongWork::Progress& p) { return ParaGroups::backup(name, detections, p); });
    if (r != ParaGroups::Result::Done)
        WarnBox::warn(ParaGroups::message(r));
    return !exists;
}

void Maintenance::restoreGroup(QWidget* parent, const QString& name)
{
    if (!ask(285))
        return;
    // Checked before flush(), so a group that cannot be restored ends the flow with a warning, the
    // databases untouched and no reboot.
    const ParaGroups::Result ready = ParaGroups::restorable(name);
    if (ready != ParaGroups::Result::Done) {
        WarnBox::warn(ParaGroups::message(ready));
        return;
    }
    // The databases are closed before their files are replaced; the record
    // line, written once the copy is done, opens the record again, and the
    // reboot closes it.
    flush();
    const int detections = gDNum;
    const ParaGroups::Result r = LongWork::run(
        parent, [name, detections](const LongWork::Progress& p) { return ParaGroups::restore(name, detections, {}, p); });
    if (r != ParaGroups::Result::Done)
        WarnBox::warn(ParaGroups::message(r));
    InsertRecordLine(LanStr(286).arg(name));
    reboot();
}

// False covers both a declined question and a failed removal, so the caller keeps its list item in
// either case; only the failure shows a warning.
bool Maintenance::deleteGroup(QWidget* parent, const QString& name)
{
    if (!ask(287))
        return false;
    const ParaGroups::Result r
        = LongWork::run(parent, [name](const LongWork::Progress&) { return ParaGroups::remove(name); });
    if (r != ParaGroups::Result::Done) {
        WarnBox::warn(ParaGroups::message(r));
        return false;
    }
    return true;
}
