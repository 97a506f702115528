// The ROI parameter panel of the camera view: sliders by function with a live
// preview, function cycling, the output group, handles and nudges, moves and
// move modes, and the mould-cavity boxes. It edits the edit store only.

#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/skin.h"
#include "ui/slider.h"
#include "vision/cammerrecongnize.h"
#include "vision/imaging/checkinrange.h"
#include "vision/imaging/shapehandles.h"
#include "vision/positioningtexts.h"
#include "vision/roidefaults.h"
#include "vision/roieditrules.h"
#include "vision/roipanellayout.h"
#include "vision/roislot.h"
#include "vision/viewscreenhost.h"
#include "vision/viewsidepanelhost.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace {
int editedDetection()
{
    return std::clamp(ViewScreenHost::instance().editDetect(), 0, 7);
}

// Gives readers a valid object when there are no wizard parameters yet, so they need no null
// check; the stand-by object keeps its default values.
const WizardPara& params()
{
    static const WizardPara neutral;
    return gpWPara ? *gpWPara : neutral;
}
} // namespace

// Builds the panel's widgets once, as children of the view, so Qt deletes them with it. They end
// up hidden: ShowHideROIPara later places, fills and shows what suits the selected ROI. The move
// buttons and cavity boxes get their fixed places here, as these do not depend on the ROI.
void CammerWidget::createPanel()
{
    const bool small = gShowW <= 1024;
    // These ranges are just a start; loadSliders sets range, value and caption by the ROI's
    // function.
    paramSlider1 = new Slider(0, 10, 1, 25, this, QString());
    paramSlider2 = new Slider(0, 255, 1, 25, this, QString());
    paramSlider3 = new Slider(0, 1000, 1, 50, this, QString());
    connect(paramSlider1, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotMinWH);
    connect(paramSlider2, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotSensitivity);
    connect(paramSlider3, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotArea);

    funcLabel = new QLabel(LanStr(2), this);
    funcLabel->setFont(Skin::uiFont(small ? 16 : 30));
    funcLabel->setStyleSheet(QStringLiteral("color: white;"));
    funcLabel->setAlignment(Qt::AlignCenter);
    funcButton = new ColorButton(QString(), this, 3);
    connect(funcButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeFunc);
    graySwitchButton = new ColorButton(LanStr(3), this, 3);
    connect(graySwitchButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeParaSow);

    groupCombo = new ComboBox(this);
    // The item index is the stored group, so N1 is 0 and N4 is 3. The signal is connected after
    // the items are in, because adding the first item already changes the current index from -1 to
    // 0 and would call SlotOutN.
    for (int k = 0; k < 4; ++k)
        groupCombo->addItem(QStringLiteral("N%1").arg(k + 1), k);
    groupCombo->setFont(Skin::uiFont(small ? 12 : 20));
    groupCombo->setItemHeight(50);
    connect(groupCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &CammerWidget::SlotOutN);

    roiSwitchButton = new ColorButton(LanStr(4), this, 3);
    connect(roiSwitchButton, &QPushButton::clicked, this, &CammerWidget::SlotNextROI);
    handleButton = new ColorButton(QString(), this, 3);
    connect(handleButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeObject);

    // The order of both tables is a fixed agreement: nudge k ends in SlotSize(k), whose step
    // tables and the captions of setHandleCaptions use the same index, and move k goes with text 5
    // + k and place k of the layout.
    void (CammerWidget::*nudge[4])() = {&CammerWidget::SlotAdd10, &CammerWidget::SlotAdd1, &CammerWidget::SlotSub1,
                                        &CammerWidget::SlotSub10};
    void (CammerWidget::*move[4])() = {&CammerWidget::SlotMoveT, &CammerWidget::SlotMoveB, &CammerWidget::SlotMoveL,
                                       &CammerWidget::SlotMoveR};
    for (int k = 0; k < 4; ++k) {
        nudgeButtons[k] = new ColorButton(QString(), this, 3);
        nudgeButtons[k]->SetRepeat();
        connect(nudgeButtons[k], &QPushButton::clicked, this, nudge[k]);
        moveButtons[k] = new ColorButton(LanStr(5 + k), this, 4);
        moveButtons[k]->SetRepeat();
        moveButtons[k]->setGeometry(RoiPanelLayout::moveButton(gShowW, gShowH, k));
        connect(moveButtons[k], &QPushButton::clicked, this, move[k]);
    }
    moveModeButton = new ColorButton(LanStr(12), this, 4);
    moveModeButton->setGeometry(RoiPanelLayout::moveButton(gShowW, gShowH, 4));
    connect(moveModeButton, &QPushButton::clicked, this, &CammerWidget::SlotMoveAll);

    void (CammerWidget::*box[8])() = {&CammerWidget::SlotClickCheckBox0, &CammerWidget::SlotClickCheckBox1,
                                      &CammerWidget::SlotClickCheckBox2, &CammerWidget::SlotClickCheckBox3,
                                      &CammerWidget::SlotClickCheckBox4, &CammerWidget::SlotClickCheckBox5,
                                      &CammerWidget::SlotClickCheckBox6, &CammerWidget::SlotClickCheckBox7};
    for (int k = 0; k < 8; ++k) {
        cavityBoxes[k] = new CheckBox(this, LanStr(460 + k));
        cavityBoxes[k]->setGeometry(RoiPanelLayout::cavityBox(gShowW, gShowH, k));
        // The clicked signal comes from the user and not from setChecked, so SetCheckBoxState can
        // fill the boxes without writing back to the store.
        connect(cavityBoxes[k], &QAbstractButton::clicked, this, box[k]);
        cavityBoxes[k]->hide();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{paramSlider1, paramSlider2, paramSlider3, funcLabel, funcButton,
                                                      graySwitchButton, groupCombo, roiSwitchButton, handleButton,
                                                      moveModeButton})
        w->hide();
    for (int k = 0; k < 4; ++k) {
        nudgeButtons[k]->hide();
        moveButtons[k]->hide();
    }
}

// The gate for the panel's slots: after true, pSingletonEdit is not null and selectedRoi is a
// valid slot of the edited detection. The count is read afresh, so an index left over from a
// detection with more ROIs gives false.
bool CammerWidget::hasSelection() const
{
    if (!pSingletonEdit || selectedRoi < 0)
        return false;
    const int d = editedDetection();
    return selectedRoi < std::clamp(int(pSingletonEdit->roiCount[d]), 0, int(kRois));
}

// Needs a selection, as the store is used without a check. For a spot function the first parameter
// holds two grey limits, and the first slider starts with the one that belongs to editMaxGray
// false.
void CammerWidget::loadSliders(int function, bool spot)
{
    const CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection(), i = selectedRoi;
    Slider* sliders[3] = {paramSlider1, paramSlider2, paramSlider3};
    const int values[3] = {spot ? RoiDefaults::spotGray(s.roiParam1[d][i], false) : int(s.roiParam1[d][i]),
                           int(s.roiParam2[d][i]), int(s.roiParam3[d][i])};
    for (int k = 0; k < 3; ++k) {
        const RoiDefaults::Slider spec = RoiDefaults::slider(function, k + 1);
        // Sliders whose entry for this function has reload unset keep their range, value and
        // caption.
        if (spec.reload)
            sliders[k]->Reset(spec.min, spec.max, 1, values[k], LanStr(spec.caption));
    }
}

void CammerWidget::setHandleCaptions()
{
    if (!hasSelection())
        return;
    const int d = editedDetection();
    const int kind = pSingletonEdit->roiKind[d][selectedRoi];
    // Handles 0 and 1 of a circle are its inner and outer radius, so the nudge buttons show steps
    // of length. Otherwise the buttons show a direction for a corner, a centre or a polygon point.
    const bool radius = kind == RoiKind::Circle && (sizeHandle == 0 || sizeHandle == 1);
    static const char* const axis[4] = {"Y -1", "X -1", "Y +1", "X +1"};
    static const char* const step[4] = {"+10", "+1", "-1", "-10"};
    for (int k = 0; k < 4; ++k)
        nudgeButtons[k]->setText(QString::fromLatin1(radius ? step[k] : axis[k]));
    QString caption;
    if (kind == RoiKind::Rect)
        caption = LanStr(sizeHandle == 0 ? 30 : 29);
    else if (kind == RoiKind::Circle)
        caption = LanStr(sizeHandle == 0 ? 28 : sizeHandle == 1 ? 26 : 27);
    else if (kind == RoiKind::Polygon)
        caption = LanStr(31).arg(sizeHandle + 1);
    handleButton->setText(caption);
}

// Brings the whole panel in line with the store and the selection. The slots call it after
// changing the function, handle, move mode or position of a ROI, so the store must be up to date
// before the call. It also drops the shown test result and the positioning message, as both belong
// to the earlier state.
void CammerWidget::ShowHideROIPara()
{
    showTestResult = false;
    positioningRefusal.clear();
    // Until createPanel has run there are no widgets to place; the first slider stands for the
    // lot.
    if (!paramSlider1)
        return;
    if (!hasSelection() || !RoiSlot(*pSingletonEdit, editedDetection(), selectedRoi).valid()) {
        hideRoiPanel();
        update();
        return;
    }
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection(), i = selectedRoi;
    placeRoiPanel(RoiSlot(s, d, i).imageBox());

    // Must go with loadSliders, which shows the lower grey of a spot function. If the flag stayed
    // true, the next slider change would be stored as the upper grey.
    editMaxGray = false;
    const int f = RoiDefaults::shownFunction(s.roiFunction[d][i]);
    loadSliders(f, f == RoiFunc::Spot);
    // A positioning ROI is checked together with the edit masks of its detection, and a refusal
    // text is kept for the view. For other functions the text stays cleared.
    if (f == RoiFunc::Position && pRecong)
        positioningRefusal = PositioningTexts::text(pRecong->CheckPositioning(s, roiMaskEdit, d));
    funcButton->setText(LanStr(RoiDefaults::functionText(f)));

    showRoiPanel(d, f);
    setHandleCaptions();
    update();
}

// The widgets that are hidden as a group when nothing is selected and in the move modes. Nudge and
// move buttons are not among them, because the move buttons stay visible in the move modes.
std::array<QWidget*, 9> CammerWidget::roiPanelRow() const
{
    return {paramSlider1,     paramSlider2, paramSlider3,    funcLabel,   funcButton,
            graySwitchButton, groupCombo,   roiSwitchButton, handleButton};
}

// No ROI selected: the panel hidden, the move mode and the size handle back
// to their first.
void CammerWidget::hideRoiPanel()
{
    for (QWidget* w : roiPanelRow())
        w->hide();
    for (int k = 0; k < 4; ++k) {
        nudgeButtons[k]->hide();
        moveButtons[k]->hide();
    }
    moveModeButton->hide();
    moveMode = 0;
    sizeHandle = 0;
    moveModeButton->setText(LanStr(12));
}

// The panel's rows beside the selected ROI's box (in image pixels).
void CammerWidget::placeRoiPanel(const QRect& box)
{
    const WizardPara& wp = params();
    const RoiPanelLayout::Rows r = RoiPanelLayout::rows(gShowW, gShowH, box.left(), box.top(), box.bottom(), gShowAW,
                                                        gShowAH, wp.showAllParams != 0);
    paramSlider2->setGeometry(r.slider2);
    // Sliders 1 and 3 get a place only with showAllParams; without it showRoiPanel hides them, so
    // their old place does not matter.
    if (wp.showAllParams) {
        paramSlider3->setGeometry(r.slider3);
        paramSlider1->setGeometry(r.slider1);
    }
    funcLabel->setGeometry(r.funcLabel);
    // The caption's size, made smaller where the text would not fit its box.
    QFont font = Skin::uiFont(gShowW <= 1024 ? 16 : 30);
    // Shrinks by one pixel a step and stops at 8 even if the text is still too wide, so the loop
    // ends for a text of any length.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(funcLabel->text()) > r.funcLabel.width() - 2)
        font.setPixelSize(font.pixelSize() - 1);
    funcLabel->setFont(font);
    funcButton->setGeometry(r.funcButton);
    graySwitchButton->setGeometry(r.grayButton);
    groupCombo->setGeometry(r.groupCombo);
    roiSwitchButton->setGeometry(r.roiSwitch);
    handleButton->setGeometry(r.handleButton);
    for (int k = 0; k < 4; ++k)
        nudgeButtons[k]->setGeometry(r.nudge[k]);
}

// The rows shown for the selected ROI of detection d, of function f: the moves always; the
// parameters, handles and nudges only outside the move modes.
void CammerWidget::showRoiPanel(int d, int f)
{
    const WizardPara& wp = params();
    for (int k = 0; k < 4; ++k)
        moveButtons[k]->show();
    moveModeButton->show();
    // Has to stand before the move mode branch: the button is in roiPanelRow, so in a move mode it
    // is hidden again, even for a spot function.
    graySwitchButton->setVisible(f == RoiFunc::Spot);

    if (moveMode == 1 || moveMode == 2) {
        for (QWidget* w : roiPanelRow())
            w->hide();
        for (int k = 0; k < 4; ++k)
            nudgeButtons[k]->hide();
        return;
    }
    if (!wp.showAllParams) {
        paramSlider1->hide();
        paramSlider3->hide();
    } else {
        // Functions without a use for a slider do not show it: the two area functions lack the
        // first, and Similarity lacks both the first and the third.
        paramSlider1->setVisible(f != RoiFunc::BlackArea && f != RoiFunc::WhiteArea && f != RoiFunc::Similarity);
        paramSlider3->setVisible(f != RoiFunc::Similarity);
    }
    bool enabled[8] = {};
    RoiDefaults::enabledFunctions(wp, enabled);
    // Cycling makes sense from two enabled functions on; with one or none, the button and its
    // label are hidden.
    const bool choice = RoiDefaults::enabledCount(enabled) >= 2;
    funcButton->setVisible(choice);
    funcLabel->setVisible(choice);
    paramSlider2->show();
    handleButton->show();
    for (int k = 0; k < 4; ++k)
        nudgeButtons[k]->show();
    roiSwitchButton->show();
    if (d == 0 && wp.ngEjectorPulseNoAlarm) {
        // A stored group outside N1..N4 is shown as N1 and left as stored.
        const int group = pSingletonEdit->roiCavity[selectedRoi];
        // Without the blocker, setCurrentIndex would call SlotOutN and write the shown index to
        // the store: a stored group of 6, shown as N1, would be replaced by 0.
        const QSignalBlocker block(groupCombo);
        groupCombo->setCurrentIndex(group >= 0 && group < 4 ? group : 0);
        groupCombo->show();
    } else {
        groupCombo->hide();
    }
}

// Stores the first parameter. For a spot function the slider covers just one of the two grey
// limits, so withSpotGray gets the old value and puts v in the half chosen by editMaxGray; other
// functions take v as it is.
void CammerWidget::SlotMinWH(int v)
{
    if (!hasSelection())
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection(), i = selectedRoi;
    if (RoiDefaults::shownFunction(s.roiFunction[d][i]) == RoiFunc::Spot) {
        s.roiParam1[d][i] = RoiDefaults::withSpotGray(s.roiParam1[d][i], editMaxGray, v);
    } else {
        s.roiParam1[d][i] = v;
        ViewSidePanelHost::instance().restartDrawHint();
    }
    // The test is given indices only, so the new value has to be in the store before it runs.
    if (pRecong)
        pRecong->RunTest(d, i);
}

void CammerWidget::SlotSensitivity(int v)
{
    if (!hasSelection())
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection(), i = selectedRoi;
    s.roiParam2[d][i] = v;
    if (pRecong)
        pRecong->RunTest(d, i);
    // The drawing hint is restarted here for spot functions alone, while SlotMinWH restarts it for
    // the others; SlotArea does so for any function.
    if (RoiDefaults::shownFunction(s.roiFunction[d][i]) == RoiFunc::Spot)
        ViewSidePanelHost::instance().restartDrawHint();
}

void CammerWidget::SlotArea(int v)
{
    if (!hasSelection())
        return;
    const int d = editedDetection(), i = selectedRoi;
    pSingletonEdit->roiParam3[d][i] = v;
    if (pRecong)
        pRecong->RunTest(d, i);
    ViewSidePanelHost::instance().restartDrawHint();
}

// Switches the first slider between the lower and upper grey of a spot function. The flag turns
// before the slider is reset, so value, caption and later changes refer to the same limit: text 11
// with the upper one, 10 with the lower.
void CammerWidget::SlotChangeParaSow()
{
    editMaxGray = !editMaxGray;
    if (hasSelection()) {
        const int d = editedDetection(), i = selectedRoi;
        if (RoiDefaults::shownFunction(pSingletonEdit->roiFunction[d][i]) == RoiFunc::Spot)
            paramSlider1->Reset(0, 255, 1, RoiDefaults::spotGray(pSingletonEdit->roiParam1[d][i], editMaxGray),
                                LanStr(editMaxGray ? 11 : 10));
    }
    update();
}

void CammerWidget::SlotOutN(int index)
{
    // The group exists for detection 0 alone, matching the condition under which the box is shown.
    // QComboBox reports -1 when it has no current item, and that must not reach the store.
    if (!hasSelection() || editedDetection() != 0 || index < 0 || index > 3)
        return;
    pSingletonEdit->roiCavity[selectedRoi] = index;
}

// Moves the selected ROI on to the next enabled function. The three parameters are set anew for
// it, since a value kept from the old function could mean something else; the panel is refreshed
// after that, so the sliders load the new values.
void CammerWidget::SlotChangeFunc()
{
    if (!hasSelection())
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection(), i = selectedRoi;
    const WizardPara& wp = params();
    bool enabled[8] = {};
    RoiDefaults::enabledFunctions(wp, enabled);
    const int f = RoiDefaults::nextFunction(s.roiFunction[d][i], enabled);
    s.roiFunction[d][i] = f;
    RoiDefaults::forFunctionChange(f, wp.filterSize, wp.alarmArea, &s.roiParam1[d][i], &s.roiParam2[d][i],
                                   &s.roiParam3[d][i]);
    ShowHideROIPara();
    editMaxGray = false;
}

void CammerWidget::SlotChangeObject()
{
    if (!hasSelection())
        return;
    const int n = RoiSlot(*pSingletonEdit, editedDetection(), selectedRoi).handleCount();
    // Goes round the handles: with 3 of them, 0, 1, 2 and back to 0. A shape that reports none
    // stays at 0.
    sizeHandle = sizeHandle + 1 >= n ? 0 : sizeHandle + 1;
    ShowHideROIPara();
    update();
}

void CammerWidget::SlotAdd10() { SlotSize(0); }
void CammerWidget::SlotAdd1() { SlotSize(1); }
void CammerWidget::SlotSub1() { SlotSize(2); }
void CammerWidget::SlotSub10() { SlotSize(3); }

// Changes the current handle of the selected ROI by one step; n is the index of the nudge button,
// 0 to 3. What the step means depends on the shape and on sizeHandle, so the captions of
// setHandleCaptions must stay in agreement with the tables below.
void CammerWidget::SlotSize(int n)
{
    if (!hasSelection() || n < 0 || n > 3)
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection(), i = selectedRoi;
    // Nudges of a point: y - 1, x - 1, y + 1, x + 1; of a radius +10, +1, -1, -10.
    static const int dx[4] = {0, -1, 0, 1}, dy[4] = {-1, 0, 1, 0}, dr[4] = {10, 1, -1, -10};
    switch (s.roiKind[d][i]) {
    case RoiKind::Rect: {
        QRect& r = s.roiRect[d][i].rect;
        // The corners are put in order first, because the limits below rely on left being the
        // smaller side and top the upper one.
        r = ShapeHandles::ordered(r);
        // A nudged corner stops one pixel short of the other.
        if (sizeHandle == 0)
            r.setTopLeft(QPoint(std::min(r.left() + dx[n], r.right() - 1), std::min(r.top() + dy[n], r.bottom() - 1)));
        else
            r.setBottomRight(QPoint(std::max(r.right() + dx[n], r.left() + 1), std::max(r.bottom() + dy[n], r.top() + 1)));
        CheckInRange(&r, false);
        RoiEditRules::keepRectValid(&r);
        break;
    }
    case RoiKind::Circle: {
        Circle& c = s.roiCircle[d][i];
        if (sizeHandle == 0) {
            // The box follows the centre and the outer radius, so a new inner radius needs no
            // UpdateRect. An inner radius of 5 with a step of -10 stops at 0; an outer one stops
            // at 1.
            c.innerR = std::max(0, c.innerR + dr[n]);
        } else if (sizeHandle == 1) {
            c.outerR = std::max(1, c.outerR + dr[n]);
            c.UpdateRect();
        } else {
            c.cx += dx[n];
            c.cy += dy[n];
            c.UpdateRect();
        }
        CheckInRange(&c.box, false);
        // The inner radius is saved before UpdateAll and put back after keepCircleValid, so that
        // neither of them decides it. It ends below the outer one: 45 with an outer radius of 40
        // becomes 39.
        const int inner = c.innerR;
        c.UpdateAll();
        RoiEditRules::keepCircleValid(&c);
        c.innerR = std::clamp(inner, 0, std::max(0, c.outerR - 1));
        break;
    }
    case RoiKind::Polygon: {
        RePolygon& poly = s.roiPolygon[d][i];
        // The handle may be left over from a polygon with more points; then nothing is moved and
        // the mask stays as it is.
        if (sizeHandle < 0 || sizeHandle >= std::clamp(int(poly.count), 0, int(RePolygon::kMaxPoints)))
            return;
        int x = poly.points[sizeHandle].x() + dx[n], y = poly.points[sizeHandle].y() + dy[n];
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        poly.points[sizeHandle] = QPoint(x, y);
        break;
    }
    default: return;
    }
    // The edit mask is derived from the shape, so it is built again once the shape has its final,
    // limited values.
    rebuildEditMask(d, i);
    update();
}

// Shifts ROI j of detection d and rebuilds its edit mask. Needs a valid edit store and index.
// False means that a polygon would not fit after the shift and was left unchanged; boxes and
// circles are limited to the range instead and return true, as does an unknown kind, which is not
// touched.
bool CammerWidget::moveRoi(int d, int j, int dx, int dy)
{
    CammerSingleton& s = *pSingletonEdit;
    const QPoint delta(dx, dy);
    switch (s.roiKind[d][j]) {
    case RoiKind::Rect: {
        QRect& r = s.roiRect[d][j].rect;
        r.translate(delta);
        CheckInRange(&r, true);
        RoiEditRules::keepRectValid(&r);
        break;
    }
    case RoiKind::Circle: {
        Circle& c = s.roiCircle[d][j];
        c.box.translate(delta);
        CheckInRange(&c.box, true);
        c.UpdateAll();
        RoiEditRules::keepCircleValid(&c);
        break;
    }
    case RoiKind::Polygon: {
        RePolygon& poly = s.roiPolygon[d][j];
        const int n = std::clamp(int(poly.count), 0, int(RePolygon::kMaxPoints));
        // The polygon is tested as a whole before any point moves, so it keeps its form at the
        // edge. Limiting the points one by one, as SlotCopyArea does, could bend it.
        if (!RoiEditRules::polygonShiftFits(poly.points, n, delta, width(), height()))
            return false;
        for (int k = 0; k < n; ++k)
            poly.points[k] += delta;
        break;
    }
    default: return true;
    }
    rebuildEditMask(d, j);
    return true;
}

void CammerWidget::SlotMove(int dx, int dy)
{
    if (!hasSelection())
        return;
    const int d = editedDetection();
    const int n = std::clamp(int(pSingletonEdit->roiCount[d]), 0, int(kRois));
    // Mode 2 passes the step to the ROIs of the detection in index order; modes 0 and 1 move the
    // selected one.
    if (moveMode == 2) {
        for (int j = 0; j < n; ++j)
            if (!moveRoi(d, j, dx, dy))
                return;
    } else if (!moveRoi(d, selectedRoi, dx, dy)) {
        return;
    }
    // The panel stands beside the ROI, so after a move it has to be placed again.
    ShowHideROIPara();
    update();
}

void CammerWidget::SlotMoveT() { SlotMove(0, -1); }
void CammerWidget::SlotMoveB() { SlotMove(0, 1); }
void CammerWidget::SlotMoveL() { SlotMove(-1, 0); }
void CammerWidget::SlotMoveR() { SlotMove(1, 0); }

// Steps through the modes 0, 1, 2 and back to 0, with the texts 12, 32 and 34 on the button. Modes
// 1 and 2 hide the parameter rows. Without a selection the mode does not advance, and
// ShowHideROIPara sets it back to 0.
void CammerWidget::SlotMoveAll()
{
    if (hasSelection()) {
        moveMode = (moveMode + 1) % 3;
        static const int captions[3] = {12, 32, 34};
        moveModeButton->setText(LanStr(captions[moveMode]));
    }
    ShowHideROIPara();
}

void CammerWidget::ShowHideCheckBox(bool show)
{
    for (CheckBox* box : cavityBoxes)
        if (box)
            box->setVisible(show);
}

// Shows the stored flags of a detection in the boxes. Any value other than 0 counts as checked,
// which includes the 2 that clickCavityBox writes.
void CammerWidget::SetCheckBoxState(int detection)
{
    if (!pSingletonEdit || detection < 0 || detection >= kDetections)
        return;
    for (int k = 0; k < 8; ++k)
        if (cavityBoxes[k])
            cavityBoxes[k]->setChecked(pSingletonEdit->detectParam[detection][k] != 0);
}

// Stores a click as 2 for checked and 0 for unchecked, under detection 1 whichever detection is
// being edited.
void CammerWidget::clickCavityBox(int k)
{
    if (pSingletonEdit && cavityBoxes[k])
        pSingletonEdit->detectParam[1][k] = cavityBoxes[k]->isChecked() ? 2 : 0;
}

// The clicked signal does not carry the number of the box, so each box has a slot of its own that
// adds it; createPanel connects them in the same order.
void CammerWidget::SlotClickCheckBox0() { clickCavityBox(0); }
void CammerWidget::SlotClickCheckBox1() { clickCavityBox(1); }
void CammerWidget::SlotClickCheckBox2() { clickCavityBox(2); }
void CammerWidget::SlotClickCheckBox3() { clickCavityBox(3); }
void CammerWidget::SlotClickCheckBox4() { clickCavityBox(4); }
void CammerWidget::SlotClickCheckBox5() { clickCavityBox(5); }
void CammerWidget::SlotClickCheckBox6() { clickCavityBox(6); }
void CammerWidget::SlotClickCheckBox7() { clickCavityBox(7); }
