// Confirm: widgets into the edit copy, validation, the question, the change
// record, the machine-type rules, commit, save, apply; and the four leaving
// actions built on it.

#include "settings/wizardparawidget.h"

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/sound/alsatools.h"
#include "link/network.h"
#include "settings/maintenance.h"
#include "settings/maintenancetexts.h"
#include "settings/mainwindowcalls.h"
#include "settings/networkfiles.h"
#include "settings/networksetup.h"
#include "settings/settingsrecord.h"
#include "store/cammersingleton.h"
#include "store/detectionplan.h"
#include "store/wizardpara.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/choosebox.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/editdatetime.h"
#include "ui/modifytimewidget.h"
#include "ui/warnbox.h"
#include "vision/cameracheck.h"
#include "vision/cammerrecongnize.h"
#include "vision/cammerwidget.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>

namespace {

// With none of these six switches on, takeEdits() refuses the Confirm. enableIgnoreArea and
// enableManualLocate do not count, so a copy with only those two on is turned down.
bool anyAlgorithm(const WizardPara& p)
{
    return p.enableDefectAlgo || p.enableSpotAlgo || p.enableWhiteArea || p.enableWhiteCount || p.enableBlackArea
           || p.enableSimilarity;
}

// What accept compares before the question.
struct Changes {
    // One flag per camera, so that a declined edit resets only the cameras whose own value
    // differs.
    bool exposure[8], gain[8], sharp[8], contrast[8], gamma[8], hMirror[8], vMirror[8];
    bool autoSwitch;
    bool positioning;
    bool firstDetect, cavityFollows, captureSpeed, templateCount, recordCounts, diffMultiplier;
    bool restartIo, externalTrigger, manualSnapshot, moldSide, maxOffset, machineType;
};

// Here a is the set in force and e the edit copy. It has to run after takeEdits() has filled e and
// before applyTypeRules() and commitAndSave() alter the two sets.
Changes compare(const WizardPara& a, const WizardPara& e)
{
    Changes c{};
    for (int i = 0; i < 8; ++i) {
        // readWidgets() does not write these per-camera arrays, so a difference found here was
        // already in the edit copy when Confirm was pressed.
        c.exposure[i] = a.exposeTime[i] != e.exposeTime[i];
        c.gain[i] = a.adjustPlus[i] != e.adjustPlus[i];
        c.sharp[i] = a.sharp[i] != e.sharp[i];
        c.contrast[i] = a.contrast[i] != e.contrast[i];
        c.gamma[i] = a.gamma[i] != e.gamma[i];
        c.hMirror[i] = a.hMirror[i] != e.hMirror[i];
        c.vMirror[i] = a.vMirror[i] != e.vMirror[i];
    }
    c.autoSwitch = a.autoExpose != e.autoExpose || a.autoWDR != e.autoWDR;
    c.positioning = a.motionCorrection != e.motionCorrection || a.rotationAngle != e.rotationAngle;
    c.firstDetect = a.enableFirstDetect != e.enableFirstDetect;
    c.cavityFollows = a.cavityFollowsProduct != e.cavityFollowsProduct;
    c.captureSpeed = a.captureSpeed != e.captureSpeed;
    c.templateCount = a.templateCount != e.templateCount;
    c.recordCounts = a.ngRecordCount != e.ngRecordCount || a.okRecordCount != e.okRecordCount;
    c.diffMultiplier = a.diffMultiplier != e.diffMultiplier;
    c.restartIo = a.serialPort != e.serialPort || a.colorCamera != e.colorCamera || a.grayChannel != e.grayChannel
                  || a.noLensOptimize != e.noLensOptimize;
    c.externalTrigger = a.externalTrigger != e.externalTrigger;
    c.manualSnapshot = a.showManualSnapshot != e.showManualSnapshot;
    c.moldSide = a.moldSide != e.moldSide;
    c.maxOffset = a.maxOffset != e.maxOffset;
    // The chosen type stands in machineTypePending, and e.machineType follows it only later, in
    // applyTypeRules(). With TwoColor in force and Turntable chosen, this flag is true although
    // the two machineType fields may still be equal.
    c.machineType = a.machineType != e.machineTypePending;
    return c;
}

CammerWidget* view(int c)
{
    // May give null for a camera without a view; the callers check before using it.
    return MainWindowCalls::cameraView(c);
}

// Every enabled detection of the applied plan, on every camera in use.
template <class F>
void eachEnabledDetection(F f)
{
    // Works on gpWPara and gDNum as they stand at the call, so accept() commits first and retrains
    // afterwards. The limit of 8 matches the per-camera and per-detection arrays even if a count
    // were larger.
    for (int c = 0; c < numCamera && c < 8; ++c) {
        CammerWidget* v = view(c);
        if (!v || !v->pRecong)
            continue;
        for (int d = 0; d < gDNum && d < 8; ++d) {
            if (gpWPara->detectEnabled[d])
                f(v, d);
        }
    }
}

// 1, 2: the alarm sound ends; the administrator level never outlives a Confirm.
void stopSoundAndLowerLevel(const WizardPara& a)
{
    // The player is only asked to stop; nothing here waits until it has ended.
    if (ALSATools* sound = MainWindowCalls::soundPlayer()) {
        if (sound->isRunning())
            sound->stopRequest = true;
    }
    // Takes the password setting in force, since the checkbox on the screen has not been read yet
    // at this point. Levels other than Advanced stay as they are.
    if (MainWindowCalls::userLevel() == UserLevel::Advanced)
        MainWindowCalls::setUserLevel(a.isPswUsed ? UserLevel::Primary : UserLevel::Unlogged);
}

// 6: a changed server list restarts the relay, whatever the answer.
void restartRelayForServers()
{
    // Reached only once validation has passed; after a failed one the flag stays set for the next
    // Confirm. Clearing it after the restart keeps a later Confirm from restarting the relay
    // again.
    if (gpNet && gpNet->serverInfoChanged) {
        CNT_Net::CNT_ReStart();
        gpNet->serverInfoChanged = false;
    }
}

// 7: the host name and the interfaces as they are in force.
bool networkUnchanged()
{
    // Without a network object there is nothing to compare, so the answer is unchanged and
    // accept() decides by the parameters alone.
    return !gpNet
           || (gpNet->netCardBak.hostName == gpNet->netCard.hostName
               && gpNet->netCardBak.interfaces == gpNet->netCard.interfaces);
}

// 9: the edit copy and the edited network snapshot take the values in force
// again; every camera whose values were changed gets them back.
void declineEdits(const Changes& ch, const WizardPara& a, WizardPara& e)
{
    // The copy is restored first, so that both parameter sets already agree when the camera
    // setters below are called.
    e = a;
    // The network values live outside WizardPara, so the assignment above does not cover them.
    if (gpNet) {
        gpNet->netCardBak.interfaces = gpNet->netCard.interfaces;
        gpNet->netCardBak.macs = gpNet->netCard.macs;
        gpNet->netCardBak.hostName = gpNet->netCard.hostName;
    }
    for (int c = 0; c < 8; ++c) {
        CammerWidget* v = view(c);
        if (!v)
            continue;
        // The automatic exposure and WDR switches are shared by all cameras. If only autoWDR was
        // toggled, no exposure flag is set, yet each camera with a view has its exposure set
        // again.
        if (ch.exposure[c] || ch.autoSwitch)
            v->SetExposeTime();
        if (ch.gain[c])
            v->SetAdjustPlus();
        if (ch.sharp[c])
            v->SetSharp();
        if (ch.contrast[c])
            v->SetContrast();
        if (ch.gamma[c])
            v->SetGamma();
        if (ch.hMirror[c])
            v->SetHMirror();
        if (ch.vMirror[c])
            v->SetVMirror();
    }
}

// What the machine-type rules decided: whether the multi-detection plan
// applies and its detection count.
struct TypeRules {
    bool multiPlan = false;
    // Used by commitAndSave() only when multiPlan is true; otherwise gDNum stays as it is.
    int newCount = 0;
};

// 11: machine-type rules on the edit copy, by the chosen and the applied type.
TypeRules applyTypeRules(WizardPara& e, int applied)
{
    const int chosen = e.machineTypePending;
    TypeRules rules;
    rules.newCount = gDNum;
    if (chosen == MachineType::MultiDetect && applied == MachineType::MultiDetect) {
        rules.multiPlan = true;
        rules.newCount = SettingsRules::multiCount(e.multiDetectCount);
        // The listener gets the new count while gDNum still holds the old one; commitAndSave()
        // changes gDNum later, together with the parameters.
        if (rules.newCount != gDNum)
            MainWindowCalls::detectionCountChanged(rules.newCount);
        e.machineType = MachineType::MultiDetect;
        DetectionPlan::derive(e);
    } else if (chosen != MachineType::MultiDetect && applied != MachineType::MultiDetect) {
        e.machineType = chosen;
        // derive() reads the edit copy, so the new machine type has to be in it before the call.
        const DetectionPlan::Outcome plan = DetectionPlan::derive(e);
        // Set after derive(), so the value is 4 whatever the plan left there.
        e.detectSlots = 4;
        if (plan.side != DetectionPlan::kSideUnchanged)
            MainWindowCalls::setCurrentSide(plan.side);
    }
    return rules;
}

// 13: the device network's staging files; the mask of what changed.
int stageNetwork(const WizardPara& e, const WizardPara& a)
{
    if (!gpNet)
        return 0;
    // Compares the edited snapshot with the one in force, so it must run before commitAndSave()
    // makes the two equal.
    const int netMask = NetworkSetup::stage(gpNet->netCardBak, gpNet->netCard, e, a, gpNet->serverInfoChanged);
    if (netMask != 0) {
        WarnBox::warn(LanStr(418));
        gpNet->serverInfoChanged = false;
    }
    return netMask;
}

// 14, 15, 16: commit and save; the staged network files replace the
// system's, then the relay restarts.
void commitAndSave(WizardPara& a, const WizardPara& e, const TypeRules& rules, int netMask)
{
    // From here on the new values are in force. Everything that needs the old ones, such as the
    // change flags, the record text and the staging, must have been done before.
    a = e;
    if (gpNet) {
        gpNet->netCard.interfaces = gpNet->netCardBak.interfaces;
        gpNet->netCard.macs = gpNet->netCardBak.macs;
        gpNet->netCard.hostName = gpNet->netCardBak.hostName;
    }
    if (rules.multiPlan) {
        // The new detection count is set before the names are built, and both come before the
        // save, so the file is written from the finished parameters.
        gDNum = rules.newCount;
        a.BuildIoNames(false);
    }
    a.SaveDatatoFile();
    // A mask of 0 means that nothing was staged, so the system's files and the relay are left
    // alone.
    if (gpNet && netMask != 0)
        NetworkSetup::install(gpNet->netCard);
}

// 17.3 to 17.5, outside the multi-detection plan: positioning models rebuilt,
// paired detections given their parameters again, templates retrained.
void retrainForChanges(const Changes& ch)
{
    // Each of these three changes calls for new positioning models. They are built before any
    // training below.
    const bool shapes = ch.positioning || ch.moldSide || ch.maxOffset;
    if (shapes)
        eachEnabledDetection([](CammerWidget* v, int d) { v->pRecong->CreateShape(d); });
    if (ch.firstDetect || ch.cavityFollows || ch.moldSide) {
        // Paired detections that share their parameters get them again.
        const WizardPara& a = *gpWPara;
        const int type = a.machineType;
        // Two-colour and turntable machines pair their detections by type; Standard and AutoParts
        // do so only with first detection on. Standard with cavityFollowsProduct set but
        // enableFirstDetect off is therefore not paired, and the loop below does not run.
        const bool paired
            = a.cavityFollowsProduct
              && (type == MachineType::TwoColor || type == MachineType::Turntable
                  || ((type == MachineType::Standard || type == MachineType::AutoParts) && a.enableFirstDetect));
        for (int c = 0; paired && c < numCamera && c < 8; ++c) {
            CammerWidget* v = view(c);
            if (!v || !v->pSingleton)
                continue;
            // The copied parameters are saved per camera, and before the training below, which
            // then works with the shared values.
            v->CopyPara();
            v->pSingleton->SaveDatatoFile();
        }
        // True when the first step has already built the models for positioning or offset. If only
        // firstDetect changed, shapes and rebuilt are both false, so each enabled detection gets
        // CreateShape() here and then VarTrain().
        const bool rebuilt = ch.positioning || ch.maxOffset;
        eachEnabledDetection([rebuilt](CammerWidget* v, int d) {
            if (!rebuilt)
                v->pRecong->CreateShape(d);
            v->pRecong->VarTrain(d);
        });
    } else if (ch.diffMultiplier) {
        eachEnabledDetection([](CammerWidget* v, int d) { v->pRecong->VarTrain(d); });
    }
}

// 17: cameras and engines follow what changed.
void applyToCameras(const Changes& ch, bool multiPlan)
{
    // The trigger mode is switched on all cameras in use, whether or not any detection is enabled
    // on them.
    if (ch.externalTrigger) {
        for (int c = 0; c < numCamera && c < 8; ++c) {
            if (CammerWidget* v = view(c))
                v->CameraChangeTrig();
        }
    }
    if (ch.captureSpeed)
        CameraSetSpeed();
    // In the multi-detection plan everything enabled is rebuilt and retrained on each confirmed
    // change, without looking at which value changed.
    if (multiPlan) {
        eachEnabledDetection([](CammerWidget* v, int d) {
            v->pRecong->CreateShape(d);
            v->pRecong->VarTrain(d);
        });
    } else {
        retrainForChanges(ch);
    }
}

// 18: what waits for the next start.
void restartNotes(const Changes& ch)
{
    // The three notes are independent, so one Confirm can show several of them one after the
    // other.
    if (ch.templateCount || ch.recordCounts)
        WarnBox::warn(LanStr(276));
    if (ch.restartIo)
        WarnBox::warn(LanStr(309));
    if (ch.machineType)
        WarnBox::warn(LanStr(277));
}

// The change is recorded under the level that made it, although the level
// was lowered when Confirm was pressed.
void recordAs(int level, const QString& text)
{
    // The current level is put back at the end, so the raised level lasts just for the one record
    // line.
    const int now = MainWindowCalls::userLevel();
    MainWindowCalls::setUserLevel(level);
    MainWindowCalls::insertRecord(text);
    MainWindowCalls::setUserLevel(now);
}

} // namespace

void WizardParaWidget::readWidgets(WizardPara& p)
{
    // Goes by the machine type in force, not by the one chosen in the combo box. Outside
    // MultiDetect only the first two trigger delays and the first four output states are read; the
    // others keep what the edit copy had.
    const bool multi = gpWPara && gpWPara->machineType == MachineType::MultiDetect;
    for (int k = 0; k < 8; ++k) {
        if (boxTrigDelay[k] && (k < 2 || multi))
            p.trigInDelay[k] = boxTrigDelay[k]->value();
    }
    p.recheckCount = boxRecheck->value();
    p.filterSize = boxFilterSize->value();
    p.alarmArea = boxAlarmArea->value();
    p.enableFirstDetect = chkFirstDetect->value();
    p.semiAuto = chkSemiAuto->value();
    p.cavityFollowsProduct = chkCavityFollows->value();
    // Stored as a number: 0 when checked, -1 when not.
    p.motionCorrection = chkMotionCorrection->isChecked() ? 0 : -1;
    p.isPswUsed = chkPassword->value();
    p.templateAutoUpdate = chkTemplateAutoUpdate->value();

    p.captureSpeed = boxCaptureSpeed->value();
    p.noLensOptimize = chkNoLensOptimize->value();
    p.colorCamera = chkColorCamera->value();
    p.grayChannel = chkGrayChannel->value();
    p.externalTrigger = chkExternalTrigger->value();
    p.enableDefectAlgo = chkDefectAlgo->value();
    p.enableSpotAlgo = chkSpotAlgo->value();
    p.enableIgnoreArea = chkIgnoreArea->value();
    p.enableManualLocate = chkManualLocate->value();
    p.enableBlackArea = chkBlackArea->value();
    p.enableWhiteArea = chkWhiteArea->value();
    p.enableWhiteCount = chkWhiteCount->value();
    p.enableSimilarity = chkSimilarity->value();
    // Any of these four algorithms forces the show-all box on. This must come before the box is
    // read below, so that the screen and the edit copy agree.
    if (p.enableSpotAlgo || p.enableWhiteArea || p.enableBlackArea || p.enableWhiteCount)
        chkShowAllParams->setChecked(true);
    p.showAllParams = chkShowAllParams->value();

    p.cntNetEnable = chkCntNet->value();
    // The value now in the copy is passed along with the combo box; the other combo boxes are read
    // the same way.
    p.serialPort = comboValue(cmbSerialPort, p.serialPort);
    p.videoType = comboValue(cmbVideoType, p.videoType);
    p.videoFpsIndex = comboValue(cmbVideoFps, p.videoFpsIndex);

    p.inputTimeout = boxInputTimeout->value();
    p.ejectorPulse = boxEjectorPulse->value();
    p.clampPulse = boxClampPulse->value();
    p.preCutClamp = boxPreCutClamp->value();
    p.debounceTime = boxDebounce->value();
    p.spareInputFunction = comboValue(cmbSpareInput, p.spareInputFunction);
    p.spareOutputFunction = comboValue(cmbSpareOutput, p.spareOutputFunction);
    for (int k = 0; k < 9; ++k) {
        if (cmbOutInit[k] && (k < 4 || multi))
            p.outInitState[k] = comboValue(cmbOutInit[k], p.outInitState[k]);
    }
    p.stopClampWhenStopped = chkStopClamp->value();
    p.cutEjectorWhenClamp = chkCutEjectorWhenClamp->value();
    p.productNoEjectorControl = chkProductNoEjector->value();
    p.ngEjectorPulseNoAlarm = chkNgEjectorPulse->value();
    p.okNgPulses = chkOkNgPulses->value();
    p.cutClampTimedAfterOk = chkCutClampTimed->value();
    p.cutEjectorTimedAfterOk = chkCutEjectorTimed->value();
    p.doorTriggersDetect = chkDoorTriggers->value();
    p.doorBuzzer = chkDoorBuzzer->value();
    p.doorClearsAlarm = chkDoorClearsAlarm->value();
    p.cutEjectorOnProductAlarm = chkCutEjectorOnAlarm->value();
    p.cutClampOnCavityAlarm = chkCutClampOnAlarm->value();
    p.machineTypePending = comboValue(cmbMachineType, p.machineTypePending);
    p.moldSide = comboValue(cmbMoldSide, p.moldSide);

    p.maxOffset = boxMaxOffset->value();
    p.diffMultiplier = boxDiffMultiplier->value();
    p.minSpot = boxMinSpot->value();
    p.rotationAngle = boxRotation->value();
    p.screenOffSeconds = boxScreenOff->value();
    p.autoLogoutSeconds = boxAutoLogout->value();
    p.templateCount = boxTemplateCount->value();
    p.ngRecordCount = boxNgRecord->value();
    p.okRecordCount = boxOkRecord->value();
    p.showFactoryParams = chkFactoryParams->value();
    p.showManualSnapshot = chkManualSnapshot->value();
    p.screenSound = chkScreenSound->value();
    p.autoGenerateArea = chkAutoGenerateArea->value();
    p.saveProductOkRecord = chkSaveProductOk->value();
    p.pswNoDetect = chkPswNoDetect->value();
    p.pswAddTemplate = chkPswAddTemplate->value();
    p.pswIgnoreAlarmPoint = chkPswIgnorePoint->value();
    p.templateIsNg = chkTemplateIsNg->value();
    p.showRoiLive = chkShowRoiLive->value();
    p.showCavityNo = chkShowCavityNo->value();
    // An untouched slider leaves the stored volume alone.
    if (m_volumeMoved)
        p.volume = sliderVolume->value();
    // Goes straight to the main window and not into p, so it takes part neither in the comparison
    // nor in the question.
    MainWindowCalls::setSaveOriginals(chkSaveOriginals->isChecked());
}

// Returns false after a message when a check fails. The widget values stay in the edit copy then,
// and the next Confirm reads the widgets again.
bool WizardParaWidget::takeEdits(WizardPara& e)
{
    readWidgets(e);
    if (gpNet)
        gpNet->netCardBak.hostName = editHostName->text();
    if (!anyAlgorithm(e)) {
        WarnBox::warn(LanStr(232));
        return false;
    }
    // A network value that may not reach a system file keeps the screen open,
    // and so does a host name typed in that cannot be one (the name in force
    // stays as it is).
    if (gpNet) {
        const QString& host = gpNet->netCardBak.hostName;
        // Only a changed name is checked, so a name already in force that would not pass cannot
        // block the other settings.
        if (host != gpNet->netCard.hostName && !NetworkFiles::isPlainHostName(host)) {
            WarnBox::warn(MaintenanceTexts::text(MaintenanceTexts::HostNameInvalid));
            return false;
        }
        // An empty result means that all is well; otherwise the text names what was refused and is
        // put into the message.
        const QString bad = NetworkSetup::validate(gpNet->netCardBak);
        if (!bad.isEmpty()) {
            WarnBox::warn(MaintenanceTexts::text(MaintenanceTexts::NetworkInvalid).arg(bad));
            return false;
        }
    }
    return true;
}

// Leaves in one of four ways: a failed check keeps the screen open, unchanged values or a declined
// question close it without a commit, and a yes runs the whole sequence. The four leaving actions
// call it and get no result back.
void WizardParaWidget::accept()
{
    if (!gpWPara || !gpWParaBak)
        return;
    WizardPara& a = *gpWPara;
    WizardPara& e = *gpWParaBak;

    // 1, 2
    const int changedBy = MainWindowCalls::userLevel();
    stopSoundAndLowerLevel(a);
    // 3, 4: widgets into the edit copy; a failed validation keeps the screen open.
    if (!takeEdits(e))
        return;

    // 5, 6
    const Changes ch = compare(a, e);
    restartRelayForServers();

    // 7: unchanged, byte for byte.
    if (a.sameAs(e) && networkUnchanged()) {
        closeScreen();
        return;
    }

    // 8, 9: declined.
    if (!Maintenance::ask(234)) {
        declineEdits(ch, a, e);
        closeScreen();
        return;
    }

    // 10: the record text, against the values in force.
    const QString record = SettingsRecord::text(a, e, gLan);
    // 11
    const TypeRules rules = applyTypeRules(e, a.machineType);
    // 12, 13: the record line, then the device network's staging files.
    recordAs(changedBy, record);
    const int netMask = stageNetwork(e, a);
    // 14, 15, 16
    commitAndSave(a, e, rules, netMask);
    // 17, 18
    applyToCameras(ch, rules.multiPlan);
    restartNotes(ch);

    // 19, 20
    if (ch.manualSnapshot || ch.firstDetect)
        MainWindowCalls::refreshManualTriggers();
    closeScreen();
}

void WizardParaWidget::closeScreen()
{
    // hide() delivers its event before it returns, so the flag is set exactly while code reacting
    // to the hiding runs and can tell this close from another.
    m_closingByAccept = true;
    hide();
    m_closingByAccept = false;
    MainWindowCalls::refreshManualTriggerChoice();
    for (int c = 0; c < numCamera && c < 8; ++c) {
        if (CammerWidget* v = view(c))
            v->update();
    }
}

void WizardParaWidget::SlotShutDown()
{
    if (!Maintenance::ask(291)) {
        // Declined after the renumbering dialog, with the screen gone: the
        // cameras go back to the values in force.
        if (!isVisible())
            restoreAppliedCameraValues();
        return;
    }
    accept();
    // accept() may return without saving, for example when nothing changed, so the values in force
    // are written here in any case.
    gpWPara->SaveDatatoFile();
    MainWindowCalls::insertRecord(LanStr(292));
    Maintenance::StopWTD(this);
    // Comes after the record has been inserted and before the system goes down, so that the record
    // is part of what gets flushed.
    MainWindowCalls::flushAll();
    // Every answer goes on: the program is ending either way.
    if (ChooseBox::ask(293))
        SystemActions::run(QStringLiteral("reboot"));
    else
        SystemActions::run(QStringLiteral("init"), {QStringLiteral("0")});
}

void WizardParaWidget::SlotChangeLan()
{
    if (!Maintenance::ask(318))
        return;
    // Inserted before accept(), which may lower the user level.
    MainWindowCalls::insertRecord(LanStr(319));
    accept();
    // Switches between languages 0 and 1. It follows accept() because the change record is written
    // with gLan and should still be in the language the user was working in.
    gLan = 1 - gLan;
    gpWPara->SaveDatatoFile();
    Maintenance::StopWTD(this);
    MainWindowCalls::flushAll();
    SystemActions::run(QStringLiteral("reboot"));
}

void WizardParaWidget::SlotExit()
{
    if (!Maintenance::ask(294))
        return;
    MainWindowCalls::insertRecord(LanStr(295));
    accept();
    gpWPara->SaveDatatoFile();
    WarnBox::warn(LanStr(296));
    MainWindowCalls::exitProgram(0);
}

void WizardParaWidget::SlotModifyTime()
{
    // Taken before the dialog opens, so the question later gets the count from before the time was
    // edited, not one that moved on meanwhile.
    const quint64 alarmStops = MainWindowCalls::alarmStops();
    modifyTimeWidget->dateTimeEdit->ShowDateTime();
    // Any result other than 1 leaves the clock and the settings untouched.
    if (modifyTimeWidget->exec() != 1)
        return;
    if (!Maintenance::ask(402, alarmStops))
        return;
    modifyTimeWidget->dateTimeEdit->setSysDateTime();
    // The real-time clock too, so that the time survives the reboot.
    SystemActions::run(QStringLiteral("hwclock"), {QStringLiteral("--systohc")});
    accept();
    gpWPara->SaveDatatoFile();
    MainWindowCalls::insertRecord(LanStr(401));
    Maintenance::StopWTD(this);
    MainWindowCalls::flushAll();
    // Blocks this thread for one second between the flush and the reboot.
    QThread::msleep(1000);
    SystemActions::run(QStringLiteral("reboot"));
}
