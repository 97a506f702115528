// The alarm actions of the set-up panel: re-detection, "Don't Detect" for
// the camera shown or for all, "Not check and stop", and the ignore points.
#include "setup/drawroiwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/window/mojuwizard.h"
#include "io/controlport.h"
#include "setup/alarmrules.h"
#include "store/wizardpara.h"
#include "ui/boxturn.h"
#include "ui/choosebox.h"
#include "ui/combobox.h"
#include "vision/cammerrecongnize.h"
#include "vision/cammerwidget.h"

#include <glog/logging.h>

#include <algorithm>
#include <vector>

void DrawROIWidget::SlotReCheck()
{
    if (!gpWPara)
        return;
    const Asked about = asked();
    SlotSaveData();
    if (!stillHolds(about)) {
        LOG(WARNING) << "re-detection given up: the alarm stop ended while the changes were asked about";
        return;
    }
    m_win->cycle().askReDetect();
}

void DrawROIWidget::clickReCheck()
{
    // In the cycle's pass: the re-detection comes once the pass is over and
    // no box is open.
    const quint64 stop = m_win->cycle().alarmStopSerial();
    const quint64 saves = m_saveRuns;
    BoxTurn::whenFree(
        this, [this, stop, saves] { doorReDetect(stop, saves); }, QStringLiteral("the door's re-detection"));
}

void DrawROIWidget::doorReDetect(quint64 stop, quint64 saves)
{
    // The edits are asked about once: an action that saved since (a
    // re-detection, "Don't Detect") asked already. The question is about
    // the edits whatever became of the stop meanwhile.
    const bool committed = saves == m_saveRuns && saveEdits([] { return ChooseBox::ask(72); });
    if (!alarmStop() || m_win->cycle().alarmStopSerial() != stop) {
        LOG(INFO) << "the door's re-detection dropped: its alarm stop is over";
        return;
    }
    // Over a box that was open the cycle re-detected on the applied
    // parameters already: again only on the saved ones.
    if (committed || m_win->cycle().doorReDetectDue())
        m_win->cycle().askReDetect();
}

void DrawROIWidget::reDetected()
{
    if (!alarmStop()) {
        gSource = ImageSource::None;
        return;
    }
    const int n = cameras();
    const int s = m_win->showCammer;
    if (s < 0 || s >= n || gSource != ImageSource::Live)
        return;
    std::vector<bool> ok(size_t(n), true);
    for (int c = 0; c < n; ++c)
        ok[size_t(c)] = !view(c) || view(c)->resultOk;
    const int next = AlarmRules::NextNgCamera(s, ok);
    m_win->showCammer = next;
    m_win->ChangeCammer();
    setCombo(cameraCombo, next);
}

bool DrawROIWidget::alarmGate(const Asked& about)
{
    if (!gpWPara)
        return false;
    const int password = AlarmRules::NeedsPassword(*gpWPara) ? checkPassword(about) : 2;
    switch (AlarmRules::Check(*gpWPara, password, gisSafeDoorOpen)) {
    case AlarmRules::PasswordRefused:
        return false;
    case AlarmRules::DoorNotOpened:
        warn(195);
        return false;
    default:
        return true;
    }
}

bool DrawROIWidget::notDetectAll(const Asked& about)
{
    const int d = std::clamp(m_win->cycle().state().curDetect, 0, 7);
    SlotSaveData();
    if (!stillHolds(about)) {
        LOG(WARNING) << "\"don't detect\" given up: the alarm stop ended while the changes were asked about";
        return false;
    }
    gSource = ImageSource::None;
    m_win->ResetRun();
    m_win->cycle().markLifted((1u << std::clamp(cameras(), 0, 8)) - 1, d, 4);
    m_win->CheckNG();
    // The lifted alarm leaves the views on the running inspection.
    if (!alarmStop())
        gSource = ImageSource::None;
    record(LanStr(103));
    return true;
}

void DrawROIWidget::SlotNoCheckCur()
{
    // Every question from here on is about the alarm stop that holds now.
    const Asked about = asked();
    if (!alarmGate(about))
        return;
    const int d = std::clamp(m_win->cycle().state().curDetect, 0, 7);
    if (m_win->showCammer == cameras() && cameras() > 1) {
        if (ask(about, 102))
            notDetectAll(about);
        return;
    }
    CammerWidget* v = shownView();
    if (!v)
        return;
    const int s = m_win->showCammer;
    if (v->resultOk) {
        warn(107);
        return;
    }
    if (!ask(about, 105, QString::number(s + 1)))
        return;
    v->noDetect[d] = true;
    if (s >= 0 && s < 8)
        m_win->cycle().markLifted(1u << s, d, 4);
    record(LanStr(106).arg(s + 1));
    SlotReCheck();
}

void DrawROIWidget::SlotNotCheckAndStop()
{
    // It does more than "Don't Detect" for all views: the same password and door rule.
    const Asked about = asked();
    if (!alarmGate(about))
        return;
    if (!ask(about, 102))
        return;
    if (notDetectAll(about))
        m_win->StopDetect();
}

void DrawROIWidget::SlotIgnoreAlarmPoint()
{
    if (!gpWPara)
        return;
    const Asked about = asked();
    CammerWidget* v = shownView();
    if (!v || v->resultOk) {
        warn(107);
        return;
    }
    if (gpWPara->pswIgnoreAlarmPoint && checkPassword(about) == 0)
        return;
    if (!ask(about, 113))
        return;
    const int d = std::clamp(m_win->cycle().state().curDetect, 0, 7);
    const int c = m_win->showCammer;
    const int added = v->IgnoreAlarmPoints(d);
    LOG(INFO) << "camera " << c + 1 << " detection " << d + 1 << ": " << added << " alarm points ignored";
    v->SaveIgnorePoint(d);
    if (v->pRecong)
        v->pRecong->VarTrain(d);
    record(LanStr(114).arg(c + 1));
    v->update();
}

void DrawROIWidget::SlotDeleteIgnorePoint()
{
    CammerWidget* v = shownView();
    if (!v) {
        warn(107);
        return;
    }
    if (!ask(116))
        return;
    const int d = std::clamp(m_win->cycle().state().curDetect, 0, 7);
    const int c = m_win->showCammer;
    v->ClearIgnorePoints(d);
    v->SaveIgnorePoint(d);
    if (v->pRecong)
        v->pRecong->VarTrain(d);
    record(LanStr(117).arg(c + 1));
    v->update();
}
