/*
 * Runs the button column of the set-up panel: it picks the image source, camera and detection,
 * starts the drawing and deleting tools, and ends set-up. Reset opens the panel and fills the edit
 * copies from the applied stores. Camera and detection changes lead into SlotChangeSource, which
 * sets gSource, refreshes the shown view and finishes in SlotChangePage, where SetupRules decides
 * which buttons are visible. gSource and the window's showCammer, editDetect, drawTool and
 * copyArea are shared state that the slots test before acting. Boxes may outlast the alarm state
 * they were opened in, so an answer is tied to an Asked snapshot.
 */
#include "setup/drawroiwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/window/indexbutton.h"
#include "cycle/window/iostatuswidget.h"
#include "cycle/window/loginlevels.h"
#include "cycle/window/mojuwizard.h"
#include "io/controlport.h"
#include "setup/setuprules.h"
#include "setup/templatefiles.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/boxcondition.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/passwordbox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"
#include "vision/cammerwidget.h"
#include "vision/imaging/pixelconvert.h"
#include "vision/viewtoolhost.h"

#include <QFont>
#include <QTimer>
#include <QVBoxLayout>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {

// The shared-parameter note is shown once per run.
bool sisShowWarn = true;

// What a box of the panel asked about, for the log.
QString askedState(bool alarm)
{
    return alarm ? QStringLiteral("the alarm stop it was asked in")
                 : QStringLiteral("the set-up without an alarm stop it was asked in");
}

} // namespace

DrawROIWidget::DrawROIWidget(MoJuWizard* parent) : QWidget(parent), m_win(parent)
{
    setObjectName(QStringLiteral("drawROIWidget"));
    m_large = gShowW > 1024;
    const int w = m_large ? 240 : 120, h = m_large ? 81 : 45;

    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Holds the panel at the size its visible buttons need, so the column shrinks when
    // SlotChangePage hides some of them.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    // The buttons are children of the panel, so Qt deletes them with it. NoFocus keeps a press
    // from taking the keyboard focus away from another widget.
    auto button = [&](ColorButton*& b, const char* name, int text, void (DrawROIWidget::*slot)()) {
        b = new ColorButton(LanStr(text), this, 4);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(w, h);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, slot);
        m_layout->addWidget(b);
    };
    // Sizes in pixels, as the panel's screen shows them.
    QFont comboFont(QStringLiteral("wqy-microhei"));
    comboFont.setPixelSize(m_large ? 33 : 16);
    auto combo = [&](ComboBox*& c, const char* name) {
        c = new ComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setFixedSize(w, h);
        c->setFont(comboFont);
        c->setItemHeight(h);
        m_layout->addWidget(c);
    };

    button(dispSwitchButton, "dispSwitchButton", 41, &DrawROIWidget::SlotShowHide);
    combo(sourceCombo, "sourceCombo");
    // The position of an entry is used directly as the ImageSource value, by Reset and by
    // SlotChangeSource alike, so the order of these texts must match that enum.
    for (int text : {223, 224, 60, 207, 208})
        sourceCombo->addItem(LanStr(text), sourceCombo->count());
    combo(cameraCombo, "cameraCombo");
    fillCameraCombo();
    combo(detectCombo, "detectCombo");
    fillDetectCombo();
    button(endSetButton, "endSetButton", 42, &DrawROIWidget::SlotReturn);
    button(pageButton, "pageButton", 50, &DrawROIWidget::SlotChangeOp);
    button(drawRectButton, "drawRectButton", 49, &DrawROIWidget::SlotDrawRect);
    button(drawCircleButton, "drawCircleButton", 51, &DrawROIWidget::SlotDrawCircle);
    button(drawPolygonButton, "drawPolygonButton", 53, &DrawROIWidget::SlotDrawPloygn);
    button(drawHandButton, "drawHandButton", 104, &DrawROIWidget::SlotDrawHand);
    button(copyButton, "copyButton", 9, &DrawROIWidget::SlotCopyArea);
    button(deleteRoiButton, "deleteRoiButton", 55, &DrawROIWidget::SlotDeleteROI);
    button(deleteAllButton, "deleteAllButton", 57, &DrawROIWidget::SlotDeleteAllROI);
    button(prevPictureButton, "prevPictureButton", 59, &DrawROIWidget::SlotTempLast);
    button(nextPictureButton, "nextPictureButton", 62, &DrawROIWidget::SlotTempNext);
    button(deleteTempButton, "deleteTempButton", 63, &DrawROIWidget::SlotTempDeleteCur);
    button(noDetectButton, "noDetectButton", 47, &DrawROIWidget::SlotNoCheckCur);
    button(addTempButton, "addTempButton", 48, &DrawROIWidget::SlotAddTemp);
    button(helpButton, "helpButton", 111, &DrawROIWidget::SlotHelp);
    button(liveTempButton, "liveTempButton", 212, &DrawROIWidget::SlotAutoChange);
    button(btnReCheck, "btnReCheck", 61, &DrawROIWidget::SlotReCheck);
    button(notCheckStopButton, "notCheckStopButton", 532, &DrawROIWidget::SlotNotCheckAndStop);
    button(ignoreAlarmButton, "ignoreAlarmButton", 54, &DrawROIWidget::SlotIgnoreAlarmPoint);
    button(deleteIgnoreButton, "deleteIgnoreButton", 56, &DrawROIWidget::SlotDeleteIgnorePoint);

    // Connected only after the combos are filled: adding the first entry to an empty combo moves
    // its index from -1 to 0, which would otherwise run SlotChangeSource on a half-built panel.
    connect(sourceCombo, &QComboBox::currentIndexChanged, this, &DrawROIWidget::SlotChangeSource);
    connect(cameraCombo, &QComboBox::currentIndexChanged, this, &DrawROIWidget::SlotChangeCamera);
    connect(detectCombo, &QComboBox::currentIndexChanged, this, &DrawROIWidget::SlotChangeDetect);

    panelOnLeft = false;
    editCopyPending = false;
    panelPage = 0;
    std::fill(std::begin(retrainPending), std::end(retrainPending), false);
    hide();
    SetupPanelHost::install(this);
}

DrawROIWidget::~DrawROIWidget()
{
    // Withdraws the host only while it is still this panel, so that a panel installed later is not
    // removed by the end of an older one.
    if (&SetupPanelHost::instance() == this)
        SetupPanelHost::install(nullptr);
}

// ---- helpers ----

int DrawROIWidget::cameras() const
{
    // The loops over the views take their bound from here, so a numCamera outside 0 to 8 cannot
    // lead them past the eighth view.
    return std::clamp(numCamera, 0, 8);
}

// Gives null for an index out of range, which includes the entry after the last camera; callers
// test the pointer instead of the index.
CammerWidget* DrawROIWidget::view(int c) const
{
    return (c >= 0 && c < cameras()) ? m_win->cammerWidget[c] : nullptr;
}

bool DrawROIWidget::alarmStop() const
{
    return m_win->cycle().state().showState == ShowState::AlarmStop;
}

bool DrawROIWidget::singleCamera() const
{
    // showCammer equal to cameras() stands for the live display of more than one view and fails
    // this test, so slots that need one picture do nothing then.
    return m_win->showCammer >= 0 && m_win->showCammer < cameras() && view(m_win->showCammer);
}

bool DrawROIWidget::editable() const
{
    return singleCamera() && gSource == ImageSource::Template;
}

CammerWidget* DrawROIWidget::shownView() const
{
    return singleCamera() ? view(m_win->showCammer) : nullptr;
}

// Snapshot to take before a box opens. stillHolds compares it with the present state afterwards,
// because the cycle can start or end an alarm stop while the box is up.
DrawROIWidget::Asked DrawROIWidget::asked() const
{
    return {m_win->cycle().alarmStopSerial(), alarmStop()};
}

bool DrawROIWidget::stillHolds(const Asked& about) const
{
    // Both values must match: the alarm flag alone would read the same if one stop ended and
    // another began while the box was open.
    return m_win->cycle().alarmStopSerial() == about.alarmStops && alarmStop() == about.alarm;
}

bool DrawROIWidget::ask(int text, const QString& arg)
{
    return ask(asked(), text, arg);
}

bool DrawROIWidget::ask(const Asked& about, int text, const QString& arg)
{
    // Without a box the question counts as declined, so the action behind it does not happen.
    if (!gpChooseBox)
        return false;
    // Only a null string means that the text has no place to fill; an empty but non-null one still
    // goes through arg.
    const QString message = arg.isNull() ? LanStr(text) : LanStr(text).arg(arg);
    gpChooseBox->setText(message);
    return BoxCondition::exec(*gpChooseBox, message, [this, about] { return stillHolds(about); },
                              askedState(about.alarm))
           == QDialog::Accepted;
}

// Returns the level that LoginLevels finds, and 0 is what callers treat as a refusal. The box is
// opened from within the callback, so it appears only if LoginLevels calls for it.
int DrawROIWidget::checkPassword(const Asked& about)
{
    return LoginLevels::checkPassword(gpWPara && gpWPara->isPswUsed, m_win->userLevel, [&] {
        if (gpPasswordBox)
            BoxCondition::exec(*gpPasswordBox, LanStr(356), [this, about] { return stillHolds(about); },
                               askedState(about.alarm));
    });
}

void DrawROIWidget::warn(int text)
{
    WarnBox::warn(LanStr(text));
}

void DrawROIWidget::record(const QString& text)
{
    m_win->InsertRecord(text);
}

void DrawROIWidget::setCombo(ComboBox* combo, int index)
{
    // Restores the earlier blocking state instead of plainly unblocking, so a call made while a
    // caller already blocks the combo does not release it too soon.
    const bool was = combo->blockSignals(true);
    combo->setCurrentIndex(index);
    combo->blockSignals(was);
}

// Discards whatever the edit copies hold. It therefore belongs to opening the panel and to the
// first entry into the templates; on a later source change it would wipe the user's unsaved ROIs.
void DrawROIWidget::copyAppliedStores()
{
    for (int c = 0; c < cameras(); ++c) {
        CammerWidget* v = view(c);
        if (!v || !v->pSingleton || !v->pSingletonEdit)
            continue;
        *v->pSingletonEdit = *v->pSingleton;
        v->BackMask();
    }
}

void DrawROIWidget::deselectShown()
{
    if (CammerWidget* v = shownView()) {
        v->DeselectROI();
        v->ShowHideROIPara();
    }
}

void DrawROIWidget::showTemplateSlot()
{
    CammerWidget* v = shownView();
    const int d = m_win->editDetect;
    if (!v || d < 0 || d >= 8)
        return;
    const int s = v->shownTemplate;
    // The index is tested before the conversion to size_t, since a negative one would become huge.
    // With no template at that index the buffers keep their content, and only the time and the
    // repaint follow.
    const unsigned char* slot =
        (s >= 0 && s < int(v->pTemplate[d].size())) ? v->pTemplate[d][size_t(s)] : nullptr;
    if (slot && v->pViewBuf && v->HoldsViewBuffers())
        std::memcpy(v->pViewBuf, slot, size_t(gColorLen));
    GetTempTIme(m_win->showCammer, d, s);
    // On a colour system the single-channel buffer has to follow the picture shown, so it is made
    // again from the template, as grey or as hue depending on gisGrayHue.
    if (slot && gisColor && v->pGrayBuf && v->HoldsFrameBuffers()) {
        if (gisGrayHue)
            RGBA2Gray(v->pGrayBuf, slot, gImageW, gImageH);
        else
            RGBA2Hue(v->pGrayBuf, slot, gImageW, gImageH);
    }
    v->update();
}

void DrawROIWidget::showRecentNgSlot()
{
    CammerWidget* v = shownView();
    if (!v)
        return;
    // Both indexes are clamped before the array access: 8 detections with 3 recent pictures each.
    const int d = std::clamp(m_win->editDetect, 0, 7);
    if (v->pViewBuf && v->HoldsViewBuffers()) {
        // A ring slot no NG frame was put into yet reads as black.
        if (const unsigned char* f = v->pRecentNg[d][std::clamp(v->shownRecentNg, 0, 2)])
            std::memcpy(v->pViewBuf, f, size_t(gColorLen));
        else
            std::memset(v->pViewBuf, 0, size_t(gColorLen));
    }
    v->update();
}

void DrawROIWidget::fillCameraCombo()
{
    const bool was = cameraCombo->blockSignals(true);
    cameraCombo->clear();
    for (int c = 0; c < cameras(); ++c)
        cameraCombo->addItem(LanStr(43).arg(c + 1), c);
    // With several cameras one more entry follows them, at index cameras(): 4 cameras give entries
    // 0 to 4, a single camera gives only entry 0. Reset checks the count by the same rule.
    if (cameras() > 1)
        cameraCombo->addItem(LanStr(44), cameras());
    cameraCombo->blockSignals(was);
}

void DrawROIWidget::fillDetectCombo()
{
    const int type = gpWPara ? gpWPara->machineType : MachineType::Standard;
    // Multi-detect machines have a configurable number of detections, so their list is built by
    // ChangeDetectNum. The other types have 4 or 2, with names from the same text blocks as
    // ChangeRecord::DetectionName.
    if (type == MachineType::MultiDetect) {
        ChangeDetectNum(gpWPara->multiDetectCount);
        return;
    }
    const bool was = detectCombo->blockSignals(true);
    detectCombo->clear();
    const bool twoSided = type == MachineType::TwoColor || type == MachineType::Turntable;
    for (int d = 0; d < (twoSided ? 4 : 2); ++d)
        detectCombo->addItem(LanStr(46).arg(LanStr((twoSided ? 372 : 263) + d)), d);
    detectCombo->blockSignals(was);
}

void DrawROIWidget::ChangeDetectNum(int n)
{
    n = std::clamp(n, 0, 8);
    const bool was = detectCombo->blockSignals(true);
    detectCombo->clear();
    for (int d = 0; d < n; ++d)
        detectCombo->addItem(LanStr(46).arg(LanStr(477 + d)), d);
    // Refilling puts the combo on its first entry, so the edited detection is selected again;
    // signals are still blocked, which keeps SlotChangeDetect and its questions out of it.
    if (m_win->editDetect >= 0 && m_win->editDetect < n)
        detectCombo->setCurrentIndex(m_win->editDetect);
    detectCombo->blockSignals(was);
}

void DrawROIWidget::placePanel()
{
    // The size is settled first, after the visible buttons have changed. The right-hand position
    // uses the button width from the constructor, so both places must change together: a 1280
    // pixel screen puts the panel at x = 1040.
    adjustSize();
    // The whole column stays on the screen at the right edge.
    if (panelOnLeft)
        move(0, 0);
    else
        move(gShowW - (m_large ? 240 : 120), 0);
    raise();
    update();
}

// ---- opening and closing ----

void DrawROIWidget::Reset(bool page)
{
    panelOnLeft = false;
    // Makes the first entry into the templates copy the applied stores once more, even if the
    // panel opens on the live view first.
    editCopyPending = true;
    panelPage = page ? 1 : 0;
    // Refills the list only if the number of cameras no longer agrees with it.
    if (cameraCombo->count() != cameras() + (cameras() > 1 ? 1 : 0))
        fillCameraCombo();
    copyAppliedStores();

    int d = m_win->cycle().state().curDetect;
    if (!alarmStop() && gpWPara)
        d = SetupRules::EditDetectOnOpen(gpWPara->machineType, d, gpWPara->moldSide,
                                         gpWPara->cavityFollowsProduct != 0,
                                         SetupRules::ProductDetectionOff(*gpWPara), gDNum);
    // Set before the combos and the source are touched, because showTemplateSlot and
    // showRecentNgSlot read editDetect to find the picture.
    m_win->editDetect = d;
    // Opened by an alarm stop (in the cycle's pass) the panel turns to the
    // stop's detection without the questions a change of detection asks.
    if (alarmStop())
        setCombo(detectCombo, d);
    else if (detectCombo->currentIndex() != d)
        detectCombo->setCurrentIndex(d);

    const int source = alarmStop() ? ImageSource::Live : ImageSource::Template;
    // setCurrentIndex sends no signal when the index stays the same, so the slot is then called
    // directly; otherwise the panel would open without its source being set up.
    if (sourceCombo->currentIndex() == source)
        SlotChangeSource(source);
    else
        sourceCombo->setCurrentIndex(source);
    show();
    raise();
}

void DrawROIWidget::Restart()
{
    m_win->cycle().leaveSetup();
    for (int c = 0; c < cameras(); ++c)
        if (CammerWidget* v = view(c))
            v->DeselectROI();
    if (m_win->indexButton) {
        // Not over a screen or box that covers the views (help opened from
        // the alarm page when the alarm lifts): a touch on the views brings
        // the side panel then, as it does after it hid itself.
        m_win->indexButton->SetShowFlag(!m_win->viewsCovered());
        m_win->indexButton->ShowHide(1);
    }
    hide();
    // The parameter display and the repaint come last, after the ROIs were deselected and the
    // panel hidden.
    for (int c = 0; c < cameras(); ++c)
        if (CammerWidget* v = view(c)) {
            v->ShowHideROIPara();
            v->update();
        }
}

// ---- page, place and sources ----

void DrawROIWidget::SlotChangePage()
{
    // Visible returns one bit for each widget, and the table ties each bit to its widget. A new
    // button needs a pair here, or its visibility will not follow page, source and alarm state.
    const unsigned shown = SetupRules::Visible(gSource, panelPage, alarmStop(), cameras());
    const std::pair<QWidget*, unsigned> items[] = {
        {sourceCombo, SetupRules::SourceCombo},       {cameraCombo, SetupRules::CameraCombo},
        {detectCombo, SetupRules::DetectCombo},       {endSetButton, SetupRules::EndSet},
        {pageButton, SetupRules::PageButton},         {drawRectButton, SetupRules::DrawRect},
        {drawCircleButton, SetupRules::DrawCircle},   {drawPolygonButton, SetupRules::DrawPolygon},
        {drawHandButton, SetupRules::DrawHand},       {copyButton, SetupRules::Copy},
        {deleteRoiButton, SetupRules::DeleteRoi},     {deleteAllButton, SetupRules::DeleteAll},
        {prevPictureButton, SetupRules::PrevPicture}, {nextPictureButton, SetupRules::NextPicture},
        {deleteTempButton, SetupRules::DeleteTemp},   {noDetectButton, SetupRules::NoDetect},
        {addTempButton, SetupRules::AddTemp},         {helpButton, SetupRules::Help},
        {liveTempButton, SetupRules::LiveTemp},       {btnReCheck, SetupRules::ReCheck},
        {notCheckStopButton, SetupRules::NotCheckStop}, {ignoreAlarmButton, SetupRules::IgnoreAlarm},
        {deleteIgnoreButton, SetupRules::DeleteIgnore},
    };
    for (const auto& [widget, bit] : items)
        widget->setVisible((shown & bit) != 0);
    // Kept out of the table because it stays on both pages: it is the button that moves the panel
    // to the other side.
    dispSwitchButton->show();
    pageButton->setText(LanStr(SetupRules::PageCaption(panelPage)));
    placePanel();
}

void DrawROIWidget::SlotChangeOp()
{
    // There are two pages, so 1 - panelPage turns 0 into 1 and 1 into 0.
    panelPage = 1 - panelPage;
    SlotChangePage();
}

void DrawROIWidget::SlotShowHide()
{
    // Hides nothing itself: it swaps the panel between the right and left edge, so that the
    // picture beneath the column can be reached.
    panelOnLeft = !panelOnLeft;
    SlotChangePage();
}

void DrawROIWidget::SlotChangeSource(int s)
{
    if (s < ImageSource::None || s > ImageSource::NgRecord)
        return;
    // Taken at entry, before the password box can open, so that the later steps know whether this
    // change began during an alarm stop.
    const bool alarm = alarmStop();
    const Asked about = asked();
    // Leaving the live view of an alarm for the templates needs the password;
    // a refusal changes nothing, the combo included, and so does a password
    // given after the alarm stop it was asked in ended.
    auto refused = [&] {
        if (checkPassword(about) == 0)
            return true;
        if (stillHolds(about))
            return false;
        LOG(WARNING) << "the templates' password came after the alarm stop it was asked in ended: the source stays";
        return true;
    };
    if (alarm && s == ImageSource::Template && refused()) {
        // The combo already shows the refused choice and is put back with its signals blocked, so
        // this slot is not entered again for the old source.
        if (gSource >= ImageSource::Template && gSource <= ImageSource::NgRecord)
            setCombo(sourceCombo, gSource);
        return;
    }
    gSource = s;
    panelOnLeft = false;
    m_win->copyArea = false;
    // Turning from the live view to a still picture during an alarm stop switches the alarm output
    // off; Live and None leave it alone. The alarm state is read again, as it must hold now and
    // not only at entry.
    if (alarm && s != ImageSource::Live && s != ImageSource::None && alarmStop() && gpControlIO) {
        gpControlIO->IOSetOut(OutputIndex::Alarm, 0);
        gpControlIO->IOFlashOut();
    }
    for (int c = 0; c < cameras(); ++c)
        if (CammerWidget* v = view(c)) {
            v->shownTemplate = 0;
            v->DeselectROI();
            v->ShowHideROIPara();
        }

    const int n = cameras();
    // The entry behind the last camera is valid only in the live view. With 4 cameras, showCammer
    // 4 stays as it is for Live, but for the templates it exceeds 3 and falls back to camera 0.
    const int top = s == ImageSource::Live ? n : n - 1;
    if (m_win->showCammer < 0 || m_win->showCammer > top) {
        m_win->showCammer = 0;
        m_win->ChangeCammer();
    }
    // Set without a signal, since SlotChangeCamera would call straight back into this slot.
    setCombo(cameraCombo, m_win->showCammer);

    const bool cavities = gpWPara && gpWPara->showCavityNo;
    if (s == ImageSource::Template) {
        if (cavities)
            for (int c = 0; c < n; ++c)
                if (CammerWidget* v = view(c))
                    v->ShowHideCheckBox(true);
        if (m_win->ioStatusWidget)
            m_win->ioStatusWidget->hide();
    } else {
        if (cavities)
            for (int c = 0; c < n; ++c)
                if (CammerWidget* v = view(c))
                    v->ShowHideCheckBox(false);
        if (m_win->ioStatusWidget)
            m_win->ioStatusWidget->show();
    }

    // Fetched only now, after showCammer was brought into range; it is still null when the live
    // view shows more than one camera.
    CammerWidget* v = shownView();
    switch (s) {
    case ImageSource::Template:
        drawPolygonButton->setText(LanStr(53));
        m_win->drawTool = DrawTool::None;
        // Cleared on the first entry, so that going to another source and back keeps the ROIs
        // edited meanwhile.
        if (editCopyPending) {
            editCopyPending = false;
            copyAppliedStores();
        }
        showTemplateSlot();
        break;
    case ImageSource::Live:
        if (alarm)
            for (int c = 0; c < n; ++c)
                if (CammerWidget* w = view(c))
                    w->blinkState = 0;
        break;
    case ImageSource::RecentNg:
        if (v) {
            v->shownRecentNg = 0;
            showRecentNgSlot();
        }
        break;
    case ImageSource::OkRecord:
    case ImageSource::NgRecord:
        // Browsing starts again at the first record, and index and kind are set before LoadPic is
        // called.
        recordIndex = 0;
        recordKind = s == ImageSource::OkRecord ? 1 : 0;
        LoadPic();
        if (v)
            v->update();
        break;
    default:
        break;
    }
    // Comes last because the visible buttons and the panel's place depend on gSource and
    // panelOnLeft as set above.
    SlotChangePage();
}

void DrawROIWidget::SlotChangeCamera(int i)
{
    const int n = cameras();
    if (i < 0)
        return;
    // The entry behind the cameras is accepted only in the live view; elsewhere it becomes the
    // last camera, so with 4 cameras entry 4 gives showCammer 3.
    if (i < n)
        m_win->showCammer = i;
    else
        m_win->showCammer = gSource == ImageSource::Live ? n : n - 1;
    if (m_win->cycle().state().showState == ShowState::Setup && gpWPara && gpWPara->showCavityNo)
        if (CammerWidget* v = shownView())
            v->ShowHideCheckBox(true);
    m_win->ChangeCammer();
    // Passing the unchanged source reloads the picture for the new camera, starting again from its
    // first template or record.
    SlotChangeSource(gSource);
}

void DrawROIWidget::SlotChangeDetect(int d)
{
    // A detection can be chosen only for one camera on a still picture. While gSource is None, as
    // End Set leaves it, turning the combo has no further effect.
    if (d < 0 || d >= 8 || !singleCamera() || gSource == ImageSource::Live || gSource == ImageSource::None)
        return;
    m_win->copyArea = false;
    const int type = gpWPara ? gpWPara->machineType : MachineType::Standard;
    const bool productOff = gpWPara && SetupRules::ProductDetectionOff(*gpWPara);
    if (SetupRules::IsProductDetection(type, d) && productOff) {
        warn(118);
        // Moving the combo to entry 1 sends its signal, which runs this slot again with 1; that
        // inner call does the change, so this one returns.
        detectCombo->setCurrentIndex(1);
        return;
    }
    const int note = SetupRules::SharedParameterNote(type, d, productOff,
                                                     gpWPara && gpWPara->cavityFollowsProduct, gSource);
    if (note && sisShowWarn) {
        sisShowWarn = false;
        warn(note);
    }
    // The selection belongs to the old detection's ROIs, so it is dropped before editDetect moves
    // on.
    deselectShown();
    m_win->editDetect = d;
    SlotChangeSource(gSource);

    CammerWidget* v = shownView();
    // The question comes up only for a detection without ROIs and with automatic generation
    // switched on. Camera and source are tested again after it, because they can change while the
    // box is open.
    if (v && v->pSingletonEdit && v->pSingletonEdit->roiCount[d] == 0 && gpWPara && gpWPara->autoGenerateArea
        && ask(354) && singleCamera() && gSource != ImageSource::Live && gSource != ImageSource::None)
        m_win->AutogenerationRegion(d);
    if (m_win->cycle().state().showState == ShowState::Setup)
        if (CammerWidget* w = shownView())
            w->SetCheckBoxState(1);
}

// ---- tools ----

void DrawROIWidget::SlotDrawRect()
{
    // The tools draw on one camera's template picture only. Choosing one ends copying, drops the
    // selection and gives the polygon button its starting caption back, as that button may have
    // been waiting to close a polygon.
    if (!editable())
        return;
    m_win->copyArea = false;
    deselectShown();
    m_win->drawTool = DrawTool::Rect;
    drawPolygonButton->setText(LanStr(53));
}

void DrawROIWidget::SlotDrawCircle()
{
    if (!editable())
        return;
    m_win->copyArea = false;
    deselectShown();
    m_win->drawTool = DrawTool::Circle;
    drawPolygonButton->setText(LanStr(53));
}

void DrawROIWidget::SlotDrawHand()
{
    if (!editable())
        return;
    // Freehand drawing shares DrawTool::Polygon with the point-by-point polygon; freeHand tells
    // the two apart.
    m_win->freeHand = true;
    m_win->copyArea = false;
    deselectShown();
    m_win->drawTool = DrawTool::Polygon;
    drawPolygonButton->setText(LanStr(53));
}

void DrawROIWidget::SlotDrawPloygn()
{
    if (!editable())
        return;
    m_win->freeHand = false;
    m_win->copyArea = false;
    CammerWidget* v = shownView();
    // A second press closes the polygon. SavePolygon shows by resetting drawTool that drawing is
    // over; if the tool is still Polygon, the caption stays and the user can go on.
    if (m_win->drawTool == DrawTool::Polygon) {
        v->SavePolygon();
        if (m_win->drawTool == DrawTool::None)
            drawPolygonButton->setText(LanStr(53));
        v->update();
    } else {
        deselectShown();
        m_win->drawTool = DrawTool::Polygon;
        drawPolygonButton->setText(LanStr(33));
    }
}

void DrawROIWidget::SlotCopyArea()
{
    if (!editable())
        return;
    // Copying and drawing exclude each other: the tool is dropped here, and the drawing slots
    // clear copyArea in turn.
    m_win->copyArea = true;
    m_win->drawTool = DrawTool::None;
    drawPolygonButton->setText(LanStr(53));
}

// ---- deleting ----

void DrawROIWidget::SlotDeleteROI()
{
    if (!editable())
        return;
    m_win->copyArea = false;
    CammerWidget* v = shownView();
    const int d = std::clamp(m_win->editDetect, 0, 7);
    // The selection is checked against the edit copy's count for this detection, so an index left
    // over from a longer list is answered with a warning instead of a deletion.
    if (v->selectedRoi < 0 || !v->pSingletonEdit || v->selectedRoi >= v->pSingletonEdit->roiCount[d]) {
        warn(65);
        return;
    }
    if (ask(66)) {
        v->DeleteROI(v->selectedRoi);
        // After the deletion the old index no longer stands for the ROI that was selected.
        v->selectedRoi = -1;
        v->ShowHideROIPara();
    }
    m_win->update();
    v->update();
}

void DrawROIWidget::SlotDeleteAllROI()
{
    if (!editable())
        return;
    m_win->copyArea = false;
    CammerWidget* v = shownView();
    const int d = std::clamp(m_win->editDetect, 0, 7);
    if (ask(67) && v->pSingletonEdit) {
        // Setting the count to 0 is enough to remove the ROIs; the shapes behind it stay in the
        // arrays unused. The ignore mask is zeroed as well and handed to SaveIgnorePoint here,
        // without waiting for End Set.
        v->pSingletonEdit->roiCount[d] = 0;
        v->selectedRoi = -1;
        v->ShowHideROIPara();
        if (unsigned char* mask = v->IgnoreMaskForWrite(d))
            std::memset(mask, 0, v->GrayBytes());
        v->SaveIgnorePoint(d);
    }
    m_win->update();
    v->update();
}

// ---- alarm page switch, help and End Set ----

void DrawROIWidget::SlotAutoChange()
{
    if (!alarmStop() || !singleCamera())
        return;
    // Switches through the combo so that SlotChangeSource does the work, including the password
    // question on the way to the templates. Back on the live view, the one-second alarm timers
    // start again for the cameras whose result is not OK.
    if (gSource == ImageSource::Template) {
        sourceCombo->setCurrentIndex(ImageSource::Live);
        for (int c = 0; c < cameras(); ++c)
            if (CammerWidget* v = view(c); v && !v->resultOk && v->pAlarmTimer)
                v->pAlarmTimer->start(1000);
    } else if (gSource == ImageSource::Live) {
        sourceCombo->setCurrentIndex(ImageSource::Template);
    }
}

void DrawROIWidget::SlotHelp()
{
    gHelpC = 6;
    m_win->SlotHelp();
}

// Ends set-up in one of two ways. During an alarm stop it saves and returns to the live view with
// the panel still open; otherwise it saves, closes the panel through Restart and goes back to the
// training screen if set-up was entered from there.
void DrawROIWidget::SlotReturn()
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    const bool cavities = gpWPara && gpWPara->showCavityNo;
    for (int c = 0; c < cameras(); ++c)
        if (CammerWidget* v = view(c)) {
            v->shownTemplate = 0;
            v->DeselectROI();
            v->ShowHideROIPara();
            if (cavities)
                v->ShowHideCheckBox(false);
        }
    if (m_win->ioStatusWidget)
        m_win->ioStatusWidget->show();
    // The question of the changes can stay open while an alarm stop begins
    // or ends beneath it: the panel then belongs to that, and End Set ends.
    const Asked about = asked();
    auto ended = [&] {
        if (stillHolds(about))
            return false;
        LOG(WARNING) << "End Set: the alarm state changed while the changes were asked about; the panel stays as it is";
        return true;
    };
    if (alarmStop()) {
        SlotSaveData();
        if (ended())
            return;
        // As in Reset, an unchanged index sends no signal, so the slot is called directly to
        // refresh the live view.
        if (sourceCombo->currentIndex() == ImageSource::Live)
            SlotChangeSource(ImageSource::Live);
        else
            sourceCombo->setCurrentIndex(ImageSource::Live);
        return;
    }
    panelOnLeft = false;
    m_win->copyArea = false;
    // Set before saving, so that slots testing editable() do nothing while the question about the
    // changes is open.
    gSource = ImageSource::None;
    SlotSaveData();
    if (ended())
        return;
    Restart();
    if (gFromTrain) {
        // Cleared before the return, so that the next End Set does not lead to the training screen
        // again.
        gFromTrain = 0;
        m_win->BackTrain();
    }
}

// ---- what the views and the window ask ----

void DrawROIWidget::polygonButton(CammerWidget* v)
{
    // For the view being edited this takes the same path as the panel's button, so tool and
    // caption stay in step; any other view just has its polygon saved.
    if (editable() && v == shownView())
        SlotDrawPloygn();
    else if (v)
        v->SavePolygon();
}

void DrawROIWidget::chooseSetupCamera(int camera)
{
    // Only the combo follows the choice: with signals blocked, neither the source nor the edited
    // picture is set up again.
    if (camera >= 0 && camera < cameraCombo->count())
        setCombo(cameraCombo, camera);
}

ViewPictureHost::RecordPicture DrawROIWidget::browsedPicture() const
{
    ViewPictureHost::RecordPicture r;
    r.picture = recordPicture;
    r.name = recordName;
    r.camera = recordCamera;
    r.count = recordCount;
    r.index = recordIndex;
    return r;
}
