// Loading the widgets, page switching, simple and complete display, the
// widgets that follow other widgets, volume and camera tuning.

#include "settings/wizardparawidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/sound/alsatools.h"
#include "link/network.h"
#include "link/othernetwidget.h"
#include "settings/cameratuning.h"
#include "settings/connectiontest.h"
#include "settings/iowidget.h"
#include "settings/maintenance.h"
#include "settings/mainwindowcalls.h"
#include "settings/recordbrowser.h"
#include "store/wizardpara.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QListWidget>
#include <QMouseEvent>

namespace {

// Asks the applied parameters, not the type picked in cmbMachineType, so a pending choice does not
// rearrange the screen. Without applied parameters the answer is false.
bool appliedMulti()
{
    return gpWPara && gpWPara->machineType == MachineType::MultiDetect;
}

// Used on a page change and when the screen hides, so no keypad stays open for a box that is no
// longer shown. Either pad may be absent.
void closeKeypads()
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
}

} // namespace

void WizardParaWidget::setComboValue(ComboBox* combo, int value)
{
    // findData gives -1 for a value that has no item, and the combo then shows no selection.
    // comboValue relies on this to recognise a value it must keep.
    const int index = combo->findData(value);
    combo->setCurrentIndex(index);
}

// Counterpart of setComboValue. If a stored 7 has no item, the index is -1 and a caller passing 7
// as `kept` gets 7 back, so an unlisted value survives a round trip through the screen.
int WizardParaWidget::comboValue(const ComboBox* combo, int kept)
{
    if (combo->currentIndex() < 0)
        return kept;
    return combo->currentData().toInt();
}

// Looks through direct children only and returns the first whose object name matches, or null. The
// names listed in SettingsRules therefore have to equal the objectName of a direct child of this
// screen.
QWidget* WizardParaWidget::pageWidget(const QString& name) const
{
    for (QObject* o : children()) {
        if (o->isWidgetType() && o->objectName() == name)
            return static_cast<QWidget*>(o);
    }
    return nullptr;
}

// Mixes three sources on purpose of the layout rules: the machine type in force, the detection
// count from the edit copy, and the ticks as they stand on the screen. An unsaved tick thus
// changes the layout at once, while a new machine type does not. Without an edit copy the count is
// 2.
SettingsRules::PageState WizardParaWidget::pageState() const
{
    SettingsRules::PageState s;
    s.page = curPage;
    s.large = Skin::isLarge();
    s.appliedType = gpWPara ? gpWPara->machineType : MachineType::Standard;
    s.count = gpWParaBak ? gpWParaBak->multiDetectCount : 2;
    s.factory = chkFactoryParams->isChecked();
    s.allParams = chkShowAllParams->isChecked();
    s.cntNetEnable = chkCntNet->isChecked();
    s.machineCombo = cmbMachineType->currentIndex();
    return s;
}

// Loads the whole screen from the edit copy, and does nothing without one. The camera index goes
// back to 0 before loadCameraWidgets, which indexes the arrays with it. DoChangePage comes last,
// because it reads check boxes filled here and hides widgets that slots called during loading may
// have shown.
void WizardParaWidget::WizardParaInit()
{
    if (!gpWParaBak)
        return;
    const WizardPara& p = *gpWParaBak;
    const bool multi = appliedMulti();

    // 1
    curCamera = 0;
    simpleDisplay = false;
    btnShowMode->setText(LanStr(300));
    // 2 to 9: the pages' widgets, page by page
    loadCommonWidgets(p, multi);
    loadCameraWidgets(p);
    loadNetworkWidgets(p);
    loadInputOutputWidgets(p, multi);
    loadAdvancedWidgets(p);
    // 10
    DoChangePage();
}

// A box whose range is narrower than the one its parameter is stored in
// shows the stored value as it is (setStoredValue): untouched, it goes back
// unchanged; a box of the stored range holds a value to it (setValue).
void WizardParaWidget::loadCommonWidgets(const WizardPara& p, bool multi)
{
    // 2: the delays of detections 2 to 8 exist in multi-detection only.
    for (int k = 0; k < 8; ++k) {
        // The first two boxes are loaded for every machine type, the other six in multi-detection
        // alone; outside it those six keep their previous content. A missing box is skipped.
        if (boxTrigDelay[k] && (k < 2 || multi))
            boxTrigDelay[k]->setStoredValue(p.trigInDelay[k]);
    }

    // 3
    boxRecheck->setStoredValue(p.recheckCount);
    boxFilterSize->setStoredValue(p.filterSize);
    boxAlarmArea->setStoredValue(p.alarmArea);
    chkFirstDetect->setValue(p.enableFirstDetect);
    chkSemiAuto->setValue(p.semiAuto);
    chkCavityFollows->setValue(p.cavityFollowsProduct);
    // -1 is the stored value that shows as unticked; any other value, 0 included, shows as ticked.
    chkMotionCorrection->setValue(p.motionCorrection != -1);
    chkTemplateAutoUpdate->setValue(p.templateAutoUpdate);
}

void WizardParaWidget::loadCameraWidgets(const WizardPara& p)
{
    // 4: the boxes of camera 0 (curCamera), then the camera-wide values.
    showCameraValues();
    boxCaptureSpeed->setStoredValue(p.captureSpeed);
    // Automatic shading: its slot stores the check state and applies it.
    chkAutoWDR->setValue(p.autoWDR);
    chkNoLensOptimize->setValue(p.noLensOptimize);
    chkColorCamera->setValue(p.colorCamera);
    chkGrayChannel->setValue(p.grayChannel);
    chkShowAllParams->setValue(p.showAllParams);
    chkDefectAlgo->setValue(p.enableDefectAlgo);
    chkSpotAlgo->setValue(p.enableSpotAlgo);
    chkIgnoreArea->setValue(p.enableIgnoreArea);
    chkManualLocate->setValue(p.enableManualLocate);
    chkBlackArea->setValue(p.enableBlackArea);
    chkWhiteArea->setValue(p.enableWhiteArea);
    chkWhiteCount->setValue(p.enableWhiteCount);
    chkSimilarity->setValue(p.enableSimilarity);
    chkExternalTrigger->setValue(p.externalTrigger);
}

void WizardParaWidget::loadNetworkWidgets(const WizardPara& p)
{
    // 5
    chkCntNet->setValue(p.cntNetEnable);
    InitCntNetWidget();
    setComboValue(cmbSerialPort, p.serialPort);
}

void WizardParaWidget::loadInputOutputWidgets(const WizardPara& p, bool multi)
{
    // 6: idle states of outputs 5 to 9 in multi-detection only.
    boxInputTimeout->setStoredValue(p.inputTimeout);
    boxEjectorPulse->setStoredValue(p.ejectorPulse);
    boxClampPulse->setStoredValue(p.clampPulse);
    boxPreCutClamp->setStoredValue(p.preCutClamp);
    boxDebounce->setStoredValue(p.debounceTime);
    setComboValue(cmbSpareInput, p.spareInputFunction);
    setComboValue(cmbSpareOutput, p.spareOutputFunction);
    for (int k = 0; k < 9; ++k) {
        // k counts from 0, so k < 4 covers outputs 1 to 4, and k = 4 to 8 are outputs 5 to 9.
        if (cmbOutInit[k] && (k < 4 || multi))
            setComboValue(cmbOutInit[k], p.outInitState[k]);
    }
    chkStopClamp->setValue(p.stopClampWhenStopped);
    chkCutEjectorWhenClamp->setValue(p.cutEjectorWhenClamp);
    chkProductNoEjector->setValue(p.productNoEjectorControl);
    chkNgEjectorPulse->setValue(p.ngEjectorPulseNoAlarm);
    chkOkNgPulses->setValue(p.okNgPulses);
    chkCutClampTimed->setValue(p.cutClampTimedAfterOk);
    chkCutEjectorTimed->setValue(p.cutEjectorTimedAfterOk);
    chkDoorTriggers->setValue(p.doorTriggersDetect);
    chkDoorBuzzer->setValue(p.doorBuzzer);
    chkDoorClearsAlarm->setValue(p.doorClearsAlarm);
    chkCutEjectorOnAlarm->setValue(p.cutEjectorOnProductAlarm);
    chkCutClampOnAlarm->setValue(p.cutClampOnCavityAlarm);
    setComboValue(cmbMachineType, p.machineTypePending);
    // Called directly because a combo emits no currentIndexChanged when the index set is the one
    // it already has. The widgets this shows are sorted out by DoChangePage at the end of loading.
    SlotChangeSysFun(cmbMachineType->currentIndex());
    setComboValue(cmbMoldSide, p.moldSide);
}

void WizardParaWidget::loadAdvancedWidgets(const WizardPara& p)
{
    // 7
    boxMaxOffset->setValue(p.maxOffset);
    boxDiffMultiplier->setValue(p.diffMultiplier);
    boxMinSpot->setStoredValue(p.minSpot);
    boxRotation->setValue(p.rotationAngle);
    boxScreenOff->setValue(p.screenOffSeconds);
    boxAutoLogout->setStoredValue(p.autoLogoutSeconds);
    boxTemplateCount->setValue(p.templateCount);
    boxNgRecord->setStoredValue(p.ngRecordCount);
    boxOkRecord->setStoredValue(p.okRecordCount);
    chkFactoryParams->setValue(p.showFactoryParams);
    chkManualSnapshot->setValue(p.showManualSnapshot);
    chkScreenSound->setValue(p.screenSound);
    // Cleared after the load, so SlotShowVolumeCom reacts to a later touch of the box and does not
    // set the volume merely because the values were loaded.
    chkScreenSound->touched = false;
    // Comes from the main window rather than from the parameters.
    chkSaveOriginals->setValue(MainWindowCalls::saveOriginals());
    chkPswNoDetect->setValue(p.pswNoDetect);
    chkPswAddTemplate->setValue(p.pswAddTemplate);
    chkPswIgnorePoint->setValue(p.pswIgnoreAlarmPoint);
    chkTemplateIsNg->setValue(p.templateIsNg);
    chkShowRoiLive->setValue(p.showRoiLive);
    chkShowCavityNo->setValue(p.showCavityNo);

    // 8: the slider and the mixer, without the preview sound.
    if (ALSATools* sound = MainWindowCalls::soundPlayer())
        sound->playPreview = false;
    SlotChgVolume(p.volume);
    // Reset after SlotChgVolume, which moves the slider itself, so loading does not leave the
    // volume marked as moved.
    m_volumeMoved = false;

    // 9
    chkAutoGenerateArea->setValue(p.autoGenerateArea);
    chkSaveProductOk->setValue(p.saveProductOkRecord);
    editGroupName->clear();
    // Both password boxes start empty, so nothing typed during an earlier showing remains.
    editNewPwd->clear();
    editConfirmPwd->clear();
    cmbGroups->setCurrentIndex(cmbGroups->count() > 0 ? 0 : -1);
    chkPassword->setValue(p.isPswUsed);
}

// Hides every named child first and then shows what the rules list for this state, so no page
// needs to know what the previous one left behind. Positions and caption widths are settled after
// that, since they depend on what is shown.
void WizardParaWidget::DoChangePage()
{
    closeKeypads();
    const SettingsRules::PageState s = pageState();
    const bool multi = s.appliedType == MachineType::MultiDetect;
    // Every page widget, also those no page of this layout shows.
    for (QObject* o : children()) {
        // Children without an object name are left alone; a new page widget without one would stay
        // visible on all pages.
        if (o->isWidgetType() && !o->objectName().isEmpty())
            static_cast<QWidget*>(o)->hide();
    }
    for (const QString& name : SettingsRules::bottomRow())
        pageWidget(name)->show();
    for (const QString& name : SettingsRules::shownWidgets(s)) {
        if (QWidget* w = pageWidget(name))
            w->show();
    }
    // The row count comes from the same rule that paintCommon uses, which keeps the boxes in step
    // with the painted headings.
    if (curPage == SettingsPage::Common)
        ResetEBoxTrigDelayPos(SettingsRules::delayRows(s.appliedType, s.count));
    // Has to follow the showing above, because the slider depends on whether chkScreenSound is
    // visible.
    if (curPage == SettingsPage::Advanced)
        SlotShowVolumeCom(0);
    Q_UNUSED(multi);
    fitCheckCaptions();
    update();
}

// Widens check boxes whose caption does not fit, up to the next control on the row. The page's own
// width and the fitted width are kept as properties on each box, so repeated calls start from the
// page's width and do not let the box grow step by step.
void WizardParaWidget::fitCheckCaptions()
{
    QList<QWidget*> shown;
    for (QObject* o : children()) {
        // isHidden() tells whether the child itself was hidden, so the test holds even when the
        // screen as a whole is not visible.
        if (o->isWidgetType() && !o->objectName().isEmpty() && !static_cast<QWidget*>(o)->isHidden())
            shown << static_cast<QWidget*>(o);
    }
    const int half = width() / 2;
    for (QWidget* wd : shown) {
        auto* c = qobject_cast<CheckBox*>(wd);
        if (!c)
            continue;
        // The width the page gave the box; a box moved or resized since its
        // last fitting takes its new width as the page's.
        int given = c->property("givenWidth").toInt();
        // Example: a box given 200 and fitted to 260 is still 260 wide on the next call, so 200
        // stays its given width. If a layout has since made it 220, the widths differ and 220 is
        // taken. On the first call the property is missing and reads as 0.
        if (given <= 0 || c->width() != c->property("fittedWidth").toInt())
            given = c->width();
        int w = given;
        const int need = c->captionWidth();
        if (need > given) {
            // The free width up to the next control on the row (and, in the
            // left column, up to the right column's margin).
            int end = (c->x() < half ? half + 20 : width() - 5);
            for (QWidget* o : shown) {
                if (o == c || o->x() <= c->x())
                    continue;
                // Two controls share a row when their vertical extents overlap; edges that merely
                // touch do not count.
                const bool sameRow = o->y() < c->y() + c->height() && o->y() + o->height() > c->y();
                if (sameRow)
                    end = qMin(end, o->x() - 5);
            }
            // Never narrower than the given width. Example on a screen 800 wide: a box at x 30,
            // given 150 and needing 300, with the next control at 280, gets end = 275 and so a
            // width of 245.
            w = qMax(given, qMin(need, end - c->x()));
        }
        c->setProperty("givenWidth", given);
        c->setProperty("fittedWidth", w);
        c->resize(w, c->height());
    }
}

// Puts the recheck, filter and alarm boxes below n rows of delay boxes. In the large layout a row
// takes 60, or 53 in multi-detection. With n = 2 and a pitch of 60 they land at 275, 395 and 455;
// in the small layout, n = 2 gives 168, 238 and 273.
void WizardParaWidget::ResetEBoxTrigDelayPos(int n)
{
    if (Skin::isLarge()) {
        const int p = appliedMulti() ? 53 : 60;
        const int y = 155 + n * p;
        boxRecheck->move(30, y);
        boxFilterSize->move(30, y + p + 60);
        boxAlarmArea->move(30, y + p + 120);
    } else {
        const int y = 98 + 35 * n;
        boxRecheck->move(30, y);
        // Too many rows for the left column: the two filter boxes move to the right one, under the
        // heading that paintCommon draws at kBesideY.
        if (filterBoxesBeside(n)) {
            boxFilterSize->move(380, kBesideY + 40);
            boxAlarmArea->move(380, kBesideY + 75);
        } else {
            boxFilterSize->move(30, y + 70);
            boxAlarmArea->move(30, y + 105);
        }
    }
}

// Shared by the box placement and by paintCommon, so heading and boxes change column together.
// With n = 6 the last box would end at 443 and stays below; with n = 7 it would end at 478, past
// 450, and the group goes beside.
bool WizardParaWidget::filterBoxesBeside(int n)
{
    // The small layout's column holds the filter-size group below n delay
    // boxes only while its last box ends above the bottom row (at 455).
    return !Skin::isLarge() && 98 + 35 * n + 105 + 30 > 450;
}

void WizardParaWidget::ResetReCheck1Text(const QString& text)
{
    boxRecheck->setText(text);
}

void WizardParaWidget::SlotToCommon()
{
    if (curPage == SettingsPage::Common)
        return;
    curPage = SettingsPage::Common;
    DoChangePage();
}

void WizardParaWidget::SlotToCamera()
{
    if (curPage == SettingsPage::Camera)
        return;
    curPage = SettingsPage::Camera;
    DoChangePage();
}

namespace {

// An administrator page: nothing when already there or when the check refuses.
bool enterAdministratorPage(int& curPage, int page)
{
    // The page is compared first, so pressing the button of the open page does not run the
    // administrator check. curPage is a reference and changes only once the check has passed; the
    // caller then has to call DoChangePage.
    if (curPage == page || !MainWindowCalls::checkRoot())
        return false;
    curPage = page;
    return true;
}

} // namespace

void WizardParaWidget::SlotToNetwork()
{
    if (!enterAdministratorPage(curPage, SettingsPage::Network))
        return;
    DoChangePage();
    // The applied snapshot as the system files hold it now; the edited one
    // stays, so a difference is written again by the next Confirm.
    if (gpNet) {
        gpNet->netCard.interfaces = CNT_Net::getNewNetCardInfo();
        gpNet->netCard.hostName = CNT_Net::getNetHostName();
    }
}

void WizardParaWidget::SlotToIO()
{
    if (enterAdministratorPage(curPage, SettingsPage::InputOutput))
        DoChangePage();
}

void WizardParaWidget::SlotToAdvance()
{
    if (enterAdministratorPage(curPage, SettingsPage::Advanced))
        DoChangePage();
}

void WizardParaWidget::SlotToRecord()
{
    if (curPage == SettingsPage::Record)
        return;
    listRecordDays->clear();
    listRecordDays->addItems(RecordBrowser::days(MainWindowCalls::recordArchiveDir()));
    // Selecting a row from code does not emit itemClicked, so UpdateRecord is called by hand. With
    // no recorded days item(0) is null, which UpdateRecord accepts by dropping the old model.
    listRecordDays->setCurrentRow(0);
    UpdateRecord(listRecordDays->item(0));
    curPage = SettingsPage::Record;
    DoChangePage();
}

// Switches between the full page and the reduced one that leaves the picture free. paintEvent
// reads simpleDisplay and omits the background while it is set, hence the update() here and the
// repaint of the main window behind.
void WizardParaWidget::SlotChangeShowMode()
{
    simpleDisplay = !simpleDisplay;
    if (simpleDisplay) {
        btnShowMode->setText(LanStr(299));
        for (const QString& name : SettingsRules::simpleHides()) {
            if (QWidget* w = pageWidget(name))
                w->hide();
        }
        // The view shown alone is that of the camera being tuned, the same one SlotChangeCamera
        // switches.
        MainWindowCalls::showCameraAlone(curCamera);
    } else {
        btnShowMode->setText(LanStr(300));
        for (const QString& name : SettingsRules::bottomRow())
            pageWidget(name)->show();
        for (QWidget* w : {static_cast<QWidget*>(btnReorder), static_cast<QWidget*>(chkHMirror),
                           static_cast<QWidget*>(chkVMirror)}) {
            if (w)
                w->show();
        }
        // The factory widgets come back only while their box is ticked; showing them regardless
        // would reveal parameters the page had kept hidden.
        if (chkFactoryParams->isChecked()) {
            for (const QString& name : SettingsRules::factoryCameraWidgets())
                pageWidget(name)->show();
        }
    }
    update();
    MainWindowCalls::repaintMainWindow();
}

// Hides the three dependent widgets and shows those the rules name for this combo index. It does
// not look at the current page, so during loading DoChangePage has to run afterwards.
void WizardParaWidget::SlotChangeSysFun(int index)
{
    cmbMoldSide->hide();
    btnCustomIO->hide();
    btnIOName->hide();
    for (const QString& name : SettingsRules::machineTypeWidgets(index))
        pageWidget(name)->show();
}

void WizardParaWidget::SlotShowIOWidget()
{
    ioWidget->show();
    ioWidget->raise();
}

void WizardParaWidget::SlotCheckPing()
{
    // Each press adds a star to the status that paintNetwork draws. repaint() paints at once,
    // whereas update() would wait for the event loop, so the star is visible before the test
    // starts.
    pingStatus += QLatin1Char('*');
    repaint();
    auto* test = new ConnectionTest(this);
    // The result replaces the stars. The test is released with deleteLater because this code runs
    // from the test's own signal, and with this screen as context the connection ends when the
    // screen does.
    connect(test, &ConnectionTest::finished, this, [this, test](const QString& status) {
        pingStatus = status;
        update();
        test->deleteLater();
    });
    test->start();
}

void WizardParaWidget::SlotNetOthers()
{
    // The cast gives null for a missing dialog or one of another type, and then nothing happens.
    // The dialog is handed the edit copy, not the applied parameters.
    auto* dialog = qobject_cast<OtherNetWidget*>(MainWindowCalls::linkSettingsDialog());
    if (dialog && gpWParaBak)
        dialog->editParams(*gpWParaBak);
}

void WizardParaWidget::SlotChgVolume(int value)
{
    // Skipping an equal value keeps a call that came from the slider from setting it again.
    if (sliderVolume->value() != value)
        sliderVolume->setValue(value);
    ALSATools* sound = MainWindowCalls::soundPlayer();
    if (!sound)
        return;
    // The mixer is opened on first need and tried again on each later call. While it cannot be
    // opened, the slider still moves but no volume is set.
    if (!sound->mixerReady) {
        sound->InitVolume();
        if (!sound->mixerReady)
            return;
    }
    sound->setVolume(value);
}

// Ignores its argument and reads the check box itself, so DoChangePage can call it with 0.
void WizardParaWidget::SlotShowVolumeCom(int)
{
    if (!SettingsRules::volumeSliderShown(chkScreenSound->isVisible(), chkScreenSound->isChecked())) {
        sliderVolume->hide();
        return;
    }
    sliderVolume->show();
    // The volume is set again once per touch, from the edit copy; clearing the flag keeps later
    // page changes from repeating it.
    if (chkScreenSound->touched) {
        if (gpWParaBak)
            SlotChgVolume(gpWParaBak->volume);
        chkScreenSound->touched = false;
    }
}

// Camera tuning: the edit copy first, then the camera, which reads the edit
// copy while this screen is visible (CameraTuning).
namespace {

CammerWidget* tunedView(int camera)
{
    return MainWindowCalls::cameraView(camera);
}

} // namespace

// cameraTuning holds a camera index of its own. This setter and the others for a single camera
// copy the screen's index first, otherwise the value could go to the camera tuned before.
void WizardParaWidget::SetExposeTime(int v)
{
    cameraTuning->curCamera = curCamera;
    cameraTuning->setExposeTime(v);
}

void WizardParaWidget::SetAdjust(int v)
{
    cameraTuning->curCamera = curCamera;
    cameraTuning->setAdjust(v);
}

void WizardParaWidget::SetSharp(int v)
{
    cameraTuning->curCamera = curCamera;
    cameraTuning->setSharp(v);
}

void WizardParaWidget::SetContrast(int v)
{
    cameraTuning->curCamera = curCamera;
    cameraTuning->setContrast(v);
}

void WizardParaWidget::SetGamma(int v)
{
    cameraTuning->curCamera = curCamera;
    cameraTuning->setGamma(v);
}

void WizardParaWidget::SetHMirror()
{
    cameraTuning->curCamera = curCamera;
    // The two mirror boxes may be missing; their state is read from the box, since the slot has no
    // argument.
    if (chkHMirror)
        cameraTuning->setHMirror(chkHMirror->isChecked());
}

void WizardParaWidget::SetVMirror()
{
    cameraTuning->curCamera = curCamera;
    if (chkVMirror)
        cameraTuning->setVMirror(chkVMirror->isChecked());
}

void WizardParaWidget::SetAutoExp(int state)
{
    // A ticked box reports 2, which is stored as 1 here, unlike SetAutoWDR below, which passes the
    // 2 on. No camera index is set for either.
    cameraTuning->setAutoExp(state ? 1 : 0);
}

void WizardParaWidget::SetAutoWDR(int state)
{
    // The check state itself: 2 when ticked.
    cameraTuning->setAutoWDR(state);
}

// Loads the boxes that hold a value per camera, at index curCamera. Called on loading, after a
// camera switch and after restoring defaults; values shared by all cameras are not touched here.
void WizardParaWidget::showCameraValues()
{
    if (!gpWParaBak)
        return;
    const WizardPara& p = *gpWParaBak;
    const int c = curCamera;
    boxExposure->setStoredValue(p.exposeTime[c]);
    boxGain->setStoredValue(p.adjustPlus[c]);
    boxSharp->setStoredValue(p.sharp[c]);
    boxContrast->setStoredValue(p.contrast[c]);
    boxGamma->setStoredValue(p.gamma[c]);
    if (chkHMirror)
        chkHMirror->setValue(p.hMirror[c]);
    if (chkVMirror)
        chkVMirror->setValue(p.vMirror[c]);
}

void WizardParaWidget::SlotChangeCamera()
{
    cameraTuning->curCamera = curCamera;
    // The index is handed over, may be changed by switchCamera and is then taken back. When it
    // returns false, the screen stays with the camera it had.
    if (!cameraTuning->switchCamera())
        return;
    curCamera = cameraTuning->curCamera;
    MainWindowCalls::showCameraAlone(curCamera);
    showCameraValues();
    update();
}

void WizardParaWidget::SlotRestoreDefaultSettings()
{
    if (!Maintenance::ask(527))
        return;
    cameraTuning->curCamera = curCamera;
    cameraTuning->restoreDefaults();
    // The defaults went into the edit copy, so the boxes must be read again. Capture speed is not
    // a per-camera value and showCameraValues leaves it out, hence the separate line.
    showCameraValues();
    if (gpWParaBak)
        boxCaptureSpeed->setValue(gpWParaBak->captureSpeed);
}

void WizardParaWidget::SlotAutoExposeTime()
{
    cameraTuning->curCamera = curCamera;
    cameraTuning->startAutoExpose();
}

// Puts the applied camera values back into the edit copy and into the cameras. It takes three
// passes in a fixed order: note the differences, copy the values, then call the setters. Copying
// first would make both sides equal and no camera would be set back.
void WizardParaWidget::restoreAppliedCameraValues()
{
    if (!gpWPara || !gpWParaBak)
        return;
    WizardPara& a = *gpWPara;
    WizardPara& e = *gpWParaBak;
    // The two automatic modes are not per camera, so a change in either marks exposure as
    // different for all eight. If just autoWDR was edited, SetExposeTime still runs for each
    // camera that has a view.
    const bool autoChanged = a.autoExpose != e.autoExpose || a.autoWDR != e.autoWDR;
    bool differs[8][7] = {};
    for (int c = 0; c < 8; ++c) {
        differs[c][0] = autoChanged || a.exposeTime[c] != e.exposeTime[c];
        differs[c][1] = a.adjustPlus[c] != e.adjustPlus[c];
        differs[c][2] = a.sharp[c] != e.sharp[c];
        differs[c][3] = a.contrast[c] != e.contrast[c];
        differs[c][4] = a.gamma[c] != e.gamma[c];
        differs[c][5] = a.hMirror[c] != e.hMirror[c];
        differs[c][6] = a.vMirror[c] != e.vMirror[c];
    }
    // The setters read the edit copy while this screen is visible: give it
    // the applied camera values first.
    for (int c = 0; c < 8; ++c) {
        e.exposeTime[c] = a.exposeTime[c];
        e.adjustPlus[c] = a.adjustPlus[c];
        e.sharp[c] = a.sharp[c];
        e.contrast[c] = a.contrast[c];
        e.gamma[c] = a.gamma[c];
        e.hMirror[c] = a.hMirror[c];
        e.vMirror[c] = a.vMirror[c];
    }
    // Part of the copying: both modes must be back before the first setter runs.
    e.autoExpose = a.autoExpose;
    e.autoWDR = a.autoWDR;
    for (int c = 0; c < 8; ++c) {
        CammerWidget* view = tunedView(c);
        // A camera without a view gets no call, but its values in the edit copy are already
        // restored.
        if (!view)
            continue;
        // Only settings that differed are sent, so an unchanged camera receives no calls.
        if (differs[c][0])
            view->SetExposeTime();
        if (differs[c][1])
            view->SetAdjustPlus();
        if (differs[c][2])
            view->SetSharp();
        if (differs[c][3])
            view->SetContrast();
        if (differs[c][4])
            view->SetGamma();
        if (differs[c][5])
            view->SetHMirror();
        if (differs[c][6])
            view->SetVMirror();
    }
}

void WizardParaWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void WizardParaWidget::showEvent(QShowEvent* event)
{
    // Loading happens at every showing, also on return from a dialog, so the widgets show what the
    // edit copy holds. An edit that has not reached the copy by then is replaced.
    m_closingByAccept = false;
    WizardParaInit();
    QWidget::showEvent(event);
}

void WizardParaWidget::hideEvent(QHideEvent* event)
{
    closeKeypads();
    // The next showing opens on the Common page, whatever page was left, and also after one of the
    // screen's own dialogs.
    curPage = SettingsPage::Common;
    // Hidden by anything but Confirm (an alarm stop, the area check): the
    // cameras and the speaker go back to the values in force. Handing over
    // to one of the screen's own dialogs keeps the edits.
    if (!m_closingByAccept && !m_hidingForDialog && gpWPara && gpWParaBak) {
        restoreAppliedCameraValues();
        if (ALSATools* sound = MainWindowCalls::soundPlayer()) {
            // Switched off before the volume is set, so that going back makes no preview sound. A
            // mixer that is not ready is left alone rather than opened here.
            sound->playPreview = false;
            if (sound->mixerReady)
                sound->setVolume(gpWPara->volume);
        }
    }
    // The mark holds for one hide; left set, it would make the next one skip the restoring.
    m_closingByAccept = false;
    QWidget::hideEvent(event);
}
