// The ROI editor on the camera view: drawing rectangles, circles, polygons and
// free-hand outlines into the edit store, selection, moves and resizes by
// touch. It works on the edited detection while the Template source is shown.

#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/numberinput.h"
#include "ui/warnbox.h"
#include "vision/imaging/checkinrange.h"
#include "vision/roidefaults.h"
#include "vision/roieditrules.h"
#include "vision/roislot.h"
#include "vision/viewscreenhost.h"
#include "vision/viewsetuphost.h"
#include "vision/viewsidepanelhost.h"
#include "vision/viewtoolhost.h"

#include <QMouseEvent>


#include <algorithm>

namespace {
// The edited detection as an array index. It is clamped to 0..7 because callers use it unchecked
// as the first index of the store's ROI arrays; a value of -1, for example, gives 0.
int editedDetection()
{
    return std::clamp(ViewScreenHost::instance().editDetect(), 0, 7);
}

// The stored count limited to the slots there are, so that loops over it and the index of a new
// ROI stay inside the arrays even with a count out of range.
int roisOf(const CammerSingleton& store, int d)
{
    return std::clamp(int(store.roiCount[d]), 0, int(CammerSingleton::kMaxRois));
}
} // namespace

// Gates moves and releases. A press does its own checks, because it may also wake the side panel
// or pick a camera outside the Template source.
bool CammerWidget::editable() const
{
    return cameraIndex < numCamera && gSource == ImageSource::Template && pSingletonEdit;
}

void CammerWidget::warn(int text)
{
    WarnBox::warn(LanStr(text));
}

// Ends drawing as well as selection: the tool and the polygon points collected so far are given up
// too.
void CammerWidget::DeselectROI()
{
    polyGesture = false;
    editState = 0;
    ViewToolHost::instance().setDrawTool(DrawTool::None);
    polyCount = 0;
    if (selectedRoi != -1) {
        if (pSingletonEdit)
            RoiSlot(*pSingletonEdit, editedDetection(), selectedRoi).setSelected(false);
        selectedRoi = -1;
    }
}

// Tests the selected ROI alone and changes nothing; false when the selection is not a ROI of the
// edited detection.
bool CammerWidget::PtInRegion(QPoint p)
{
    const int d = editedDetection();
    if (!pSingletonEdit || selectedRoi < 0 || selectedRoi >= roisOf(*pSingletonEdit, d))
        return false;
    return RoiSlot(*pSingletonEdit, d, selectedRoi).hits(p);
}

// Searches from the selected ROI round to the one before it, so the selected one wins where shapes
// overlap: with 4 ROIs and 2 selected the order is 2, 3, 0, 1. A hit sets selectedRoi and hitPoint
// but not the shape's own selected flag, which the caller must set.
bool CammerWidget::PtInRect(QPoint p)
{
    const int d = editedDetection();
    if (!pSingletonEdit)
        return false;
    const int n = roisOf(*pSingletonEdit, d);
    const int start = selectedRoi >= 0 && selectedRoi < n ? selectedRoi : 0;
    for (int k = 0; k < n; ++k) {
        const int j = (start + k) % n;
        if (RoiSlot(*pSingletonEdit, d, j).hits(p)) {
            selectedRoi = j;
            hitPoint = p;
            return true;
        }
    }
    return false;
}

// The hit test for hovering: unlike PtInRect it leaves selectedRoi and hitPoint alone, so passing
// over a ROI does not select it.
bool CammerWidget::PtInRectMove(QPoint p)
{
    const int d = editedDetection();
    if (!pSingletonEdit)
        return false;
    for (int j = 0; j < roisOf(*pSingletonEdit, d); ++j)
        if (RoiSlot(*pSingletonEdit, d, j).hits(p))
            return true;
    return false;
}

// Brings selectedRoi in line with the flags kept in the shapes. The lowest flagged index wins, so
// at most one shape should carry the flag; when none does, selectedRoi keeps its old value.
bool CammerWidget::GetSelectedRect()
{
    const int d = editedDetection();
    if (!pSingletonEdit)
        return false;
    for (int j = 0; j < roisOf(*pSingletonEdit, d); ++j) {
        if (RoiSlot(*pSingletonEdit, d, j).isSelected()) {
            selectedRoi = j;
            return true;
        }
    }
    return false;
}

// Steps through the ROIs that overlap at the point of the last hit. The search starts behind the
// selected one and comes back to it last: with 3 ROIs and 1 selected it tries 2, 0, 1. Without a
// selection, after is -1 and the search starts at 0.
void CammerWidget::SlotNextROI()
{
    const int d = editedDetection();
    if (!pSingletonEdit)
        return;
    const int n = roisOf(*pSingletonEdit, d);
    const int after = selectedRoi >= 0 && selectedRoi < n ? selectedRoi : -1;
    for (int k = 1; k <= n; ++k) {
        const int j = (after + k) % n;
        if (RoiSlot(*pSingletonEdit, d, j).hits(hitPoint)) {
            // Must run before selectedRoi changes, as it clears the flag of the shape selectedRoi
            // still names; a flag left behind would mislead GetSelectedRect.
            DeselectROI();
            selectedRoi = j;
            RoiSlot(*pSingletonEdit, d, j).setSelected(true);
            ShowHideROIPara();
            update();
            return;
        }
    }
}

// Replaces the edit mask kept for one ROI. It has to follow a change of shape, or the mask still
// describes the old outline; indexes out of range are ignored.
void CammerWidget::rebuildEditMask(int d, int j)
{
    if (!pSingletonEdit || d < 0 || d >= kDetections || j < 0 || j >= kRois)
        return;
    roiMaskEdit[d][j] = pSingletonEdit->BuildMask(d, j);
}

// Fills the parameters of new ROI i of the edited detection. The first ROI gets defaults for the
// first enabled function, a later one copies its predecessor, so ROI 3 starts with the values of
// ROI 2. The edit store must exist.
void CammerWidget::newRoiParameters(int i, bool polygon)
{
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    if (i == 0) {
        bool enabled[8] = {};
        static const WizardPara neutral;
        const WizardPara& wp = gpWPara ? *gpWPara : neutral;
        RoiDefaults::enabledFunctions(wp, enabled);
        const int f = RoiDefaults::firstFunction(enabled);
        s.roiFunction[d][0] = f;
        RoiDefaults::forFirstRoi(f, polygon, wp.filterSize, wp.alarmArea, &s.roiParam1[d][0], &s.roiParam2[d][0],
                                 &s.roiParam3[d][0]);
    } else {
        s.roiFunction[d][i] = s.roiFunction[d][i - 1];
        s.roiParam1[d][i] = s.roiParam1[d][i - 1];
        s.roiParam2[d][i] = s.roiParam2[d][i - 1];
        s.roiParam3[d][i] = s.roiParam3[d][i - 1];
    }
    // The slot may have been used before; the label shows this value, so an old measurement would
    // appear on the new ROI.
    roiMeasure[d][i] = 0;
    if (d == 0)
        s.roiCavity[i] = 0;
}

// Appends the rubber band to the edit store as a rectangle or circle. With no slot free it returns
// without a message; the release handler warns before it gets that far.
void CammerWidget::storeNewShape(int kind)
{
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    const int i = roisOf(s, d);
    if (i >= RoiEditRules::kMaxRois)
        return;
    if (kind == RoiKind::Rect) {
        s.roiRect[d][i] = rubberRect;
        RoiEditRules::keepRectValid(&s.roiRect[d][i].rect);
    } else {
        s.roiCircle[d][i] = rubberCircle;
        s.roiCircle[d][i].UpdateAll();
        RoiEditRules::keepCircleValid(&s.roiCircle[d][i]);
    }
    // Set before the mask is built and before RoiSlot is used, since the kind decides which of the
    // shape arrays is the valid one for this slot.
    s.roiKind[d][i] = kind;
    rebuildEditMask(d, i);
    RoiSlot(s, d, i).setSelected(true);
    newRoiParameters(i, false);
    // Raised after the slot is filled: the loops bounded by roisOf do not reach the new ROI until
    // it is complete.
    s.roiCount[d] = i + 1;
    selectedRoi = i;
}

// Turns the collected points into a new ROI and ends the drawing. With fewer than 3 points, or no
// free slot, it returns with tool and points untouched, so drawing can go on.
void CammerWidget::SavePolygon()
{
    ViewToolHost& tools = ViewToolHost::instance();
    if (editState != 1 || tools.drawTool() != DrawTool::Polygon || !pSingletonEdit)
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    const int i = roisOf(s, d);
    if (i >= RoiEditRules::kMaxRois) {
        warn(36);
        return;
    }
    if (polyCount < 3)
        return;
    const int n = std::min(polyCount, RoiEditRules::kMaxPoints);
    RePolygon& poly = s.roiPolygon[d][i];
    // Starts from an empty polygon, so that nothing of an earlier shape in this slot remains
    // behind the new points.
    poly = RePolygon();
    poly.count = n;
    for (int k = 0; k < n; ++k) {
        int x = polyPoints[size_t(k)].x(), y = polyPoints[size_t(k)].y();
        // The second argument names the axis: 1 limits a horizontal value, 0 a vertical one.
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        poly.points[k] = QPoint(x, y);
    }
    s.roiKind[d][i] = RoiKind::Polygon;
    rebuildEditMask(d, i);
    poly.SetSelected(true);
    newRoiParameters(i, true);
    s.roiCount[d] = i + 1;
    selectedRoi = i;
    polyGesture = false;
    editState = 0;
    tools.setDrawTool(DrawTool::None);
    polyCount = 0;
    ShowHideROIPara();
    update();
}

// Gives up the collected points without touching the store. Unlike DeselectROI it leaves the
// selection as it is.
void CammerWidget::dropPolygon()
{
    polyGesture = false;
    editState = 0;
    ViewToolHost::instance().setDrawTool(DrawTool::None);
    polyCount = 0;
    ShowHideROIPara();
    update();
}

void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (ViewScreenHost::instance().viewsCovered())
        return;
    if (pressWakesOrPicks())
        return;
    if (gSource != ImageSource::Template || !pSingletonEdit) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // Only the state is reset. polyCount and the points stay, because a polygon is built up over
    // several presses.
    editState = 0;
    touchDown = true;
    ViewToolHost& tools = ViewToolHost::instance();
    // The copy choice holds for one press: it is cleared first, and the press then goes to the
    // copy instead of selecting or drawing.
    if (tools.copyArea()) {
        tools.setCopyArea(false);
        SlotCopyArea(p);
        return;
    }
    if (tools.drawTool() != DrawTool::None) {
        pressWithTool(p);
        update();
        return;
    }
    pressToSelect(p);
    update();
}

// The press steps before any editing: the side panel restarted and, on a
// running screen without it, shown; a view without camera ignores the press;
// in the tiled layout the press picks its camera. True when the press ends here.
bool CammerWidget::pressWakesOrPicks()
{
    ViewSidePanelHost& panel = ViewSidePanelHost::instance();
    ViewScreenHost& screen = ViewScreenHost::instance();
    panel.restartSidePanelTimer(120000);
    const int show = screen.showState();
    // This press does nothing but bring up the panel; picking a camera or editing takes another
    // one.
    if ((show == ShowState::Live || show == ShowState::Result) && !panel.sidePanelShown()) {
        panel.showSidePanel();
        if (gpNumPad)
            gpNumPad->HideUpdate();
        return true;
    }
    if (cameraIndex >= numCamera)
        return true;
    // The cameras are 0 to numCamera - 1, so the value numCamera itself stands for all views: with
    // 4 cameras, 4 means tiled. Once a camera is picked the test fails, and later presses go on to
    // editing.
    if (screen.showCammer() == numCamera) {
        screen.setShowCammer(cameraIndex);
        screen.changeCammer();
        if (show == ShowState::AlarmStop && gSource == ImageSource::Live)
            ViewSetupHost::instance().chooseSetupCamera(cameraIndex);
        return true;
    }
    return false;
}

// A press with a drawing tool chosen: the first corner of a rectangle or
// circle, or a point of the polygon (a press near its first point finishes it).
void CammerWidget::pressWithTool(const QPoint& p)
{
    const ViewToolHost& tools = ViewToolHost::instance();
    const int tool = tools.drawTool();
    setCursor(Qt::CrossCursor);
    curPoint = lastPoint = p;
    if (tool == DrawTool::Rect) {
        rubberRect.rect.setCoords(p.x(), p.y(), p.x(), p.y());
        // State 5 is pressed but not yet moved. The first move turns it into 1, the state in which
        // the band is painted and may be stored; a release still in 5 stores nothing.
        editState = 5;
        shapeDrag = true;
    } else if (tool == DrawTool::Circle) {
        rubberCircle.box.setCoords(p.x(), p.y(), p.x(), p.y());
        editState = 5;
        shapeDrag = true;
    } else if (tool == DrawTool::Polygon) {
        editState = 1;
        polyGesture = true;
        // Free-hand points come from the moves, so the press itself adds none.
        if (tools.freeHand())
            return;
        if (polyCount >= RoiEditRules::kPointRoom) {
            polyCount = RoiEditRules::kMaxPoints;
            warn(35);
        } else if (polyCount >= 1 && RoiEditRules::closesPolygon(polyPoints[0], p)) {
            // The closing press is not added as a point, which would nearly repeat the first one.
            ViewSetupHost::instance().drawPolygonButton(this);
        } else {
            polyPoints[size_t(polyCount++)] = p;
        }
    }
}

// A press without a tool: off the selected ROI it deselects; on it, or on
// another ROI, it starts a move or (on a handle of the selected one) a resize.
void CammerWidget::pressToSelect(const QPoint& p)
{
    const int d = editedDetection();
    CammerSingleton& s = *pSingletonEdit;
    // Notes where the drag starts, as moves are measured from lastPoint, and sets the flag by
    // which mouseMoveEvent and mouseReleaseEvent choose the polygon or the rectangle and circle
    // path.
    const auto startGesture = [&](const RoiSlot& roi) {
        lastPoint = p;
        if (roi.kind() == RoiKind::Polygon)
            polyGesture = true;
        else
            shapeDrag = true;
    };
    if (GetSelectedRect()) {
        RoiSlot sel(s, d, selectedRoi);
        // A press off the selected ROI ends here even when it lands on another one; that one is
        // selected by the next press.
        if (!PtInRegion(p)) {
            sel.setSelected(false);
            if (selectedRoi >= 0 && selectedRoi < roisOf(s, d))
                lastRoi = selectedRoi;
            selectedRoi = -1;
            setCursor(Qt::CrossCursor);
            curPoint = lastPoint = p;
            return;
        }
        // Handles are tried before the body, so a point that belongs to both resizes (state 3)
        // rather than moves (state 2).
        if (sel.handleAt(p, &handleIndex)) {
            editState = 3;
        } else {
            setCursor(Qt::SizeAllCursor);
            editState = 2;
        }
        startGesture(sel);
    } else if (PtInRect(p)) {
        RoiSlot hit(s, d, selectedRoi);
        setCursor(Qt::SizeAllCursor);
        hit.setSelected(true);
        // Makes the first point the chosen one, which the painting rings if the shape is a
        // polygon.
        sizeHandle = 0;
        editState = 2;
        startGesture(hit);
    }
}

// Picks the cursor for a pointer that drags nothing. It uses the edit store unchecked, so the
// caller must have passed editable().
void CammerWidget::hoverCursor(const QPoint& p)
{
    const int d = editedDetection();
    if (selectedRoi >= 0 && selectedRoi < roisOf(*pSingletonEdit, d)) {
        RoiSlot sel(*pSingletonEdit, d, selectedRoi);
        int h = -1;
        if (sel.isSelected() && sel.handleAt(p, &h)) {
            if (sel.kind() == RoiKind::Polygon) {
                setCursor(Qt::SizeFDiagCursor);
                return;
            }
            // Opposite handles add up to 7 and share a cursor: 0 and 7, 1 and 6, 2 and 5, 3 and 4.
            switch (h) {
            case 1: case 6: setCursor(Qt::SizeVerCursor); return;
            case 3: case 4: setCursor(Qt::SizeHorCursor); return;
            case 2: case 5: setCursor(Qt::SizeBDiagCursor); return;
            case 0: case 7: setCursor(Qt::SizeFDiagCursor); return;
            default: return;
            }
        }
    }
    setCursor(PtInRectMove(p) ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

// Shifts the selected rectangle or circle by the way from lastPoint: from (100, 80) to (112, 75)
// is a shift of (12, -5). The caller must then set lastPoint, or the next move adds the same way
// again. Polygons are moved in movePolygonGesture, and the mask waits for the release.
void CammerWidget::moveSelected(const QPoint& point)
{
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    if (selectedRoi < 0 || selectedRoi >= roisOf(s, d))
        return;
    const int j = selectedRoi;
    const QPoint delta = point - lastPoint;
    if (s.roiKind[d][j] == RoiKind::Rect) {
        QRect& r = s.roiRect[d][j].rect;
        r.translate(delta);
        CheckInRange(&r, true);
        RoiEditRules::keepRectValid(&r);
    } else if (s.roiKind[d][j] == RoiKind::Circle) {
        Circle& c = s.roiCircle[d][j];
        c.box.translate(delta);
        CheckInRange(&c.box, true);
        // The box is what was shifted, so the circle's other values are renewed from it before the
        // validity rule is applied.
        c.UpdateAll();
        RoiEditRules::keepCircleValid(&c);
    }
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!editable())
        return;
    const QPoint p = event->position().toPoint();
    // Read again from the flags on each move. While a new shape is drawn there may be no
    // selection, hence selValid for the steps that index a ROI.
    GetSelectedRect();
    const bool selValid = selectedRoi >= 0 && selectedRoi < roisOf(*pSingletonEdit, editedDetection());
    if (shapeDrag)
        moveShapeGesture(p, selValid);
    else if (polyGesture)
        movePolygonGesture(p, selValid);
    else
        hoverCursor(p);
}

// A move during a polygon gesture: the selected polygon moved or resized
// while the finger is down, or the free-hand line extended.
void CammerWidget::movePolygonGesture(const QPoint& p, bool selValid)
{
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    const bool onPolygon = selValid && s.roiKind[d][selectedRoi] == RoiKind::Polygon;
    if (editState == 2 && touchDown) {
        // A move that is too short returns before lastPoint changes, so slow small moves add up
        // until they count.
        if (!onPolygon || !RoiEditRules::dragReached(lastPoint, p, gShowAW, gShowAH))
            return;
        curPoint = p;
        RePolygon& poly = s.roiPolygon[d][selectedRoi];
        const QPoint delta = p - lastPoint;
        const int n = std::clamp(int(poly.count), 0, int(RePolygon::kMaxPoints));
        // The shift is taken whole or not at all, which keeps the polygon's form at the edge.
        // After a refusal lastPoint stays, so the next shift is measured from the last accepted
        // position and the polygon does not slip against the finger.
        if (RoiEditRules::polygonShiftFits(poly.points, n, delta, width(), height())) {
            for (int k = 0; k < n; ++k)
                poly.points[k] += delta;
            rebuildEditMask(d, selectedRoi);
            lastPoint = p;
        }
        update();
    } else if (editState == 3 && touchDown) {
        if (!onPolygon)
            return;
        curPoint = p;
        s.roiPolygon[d][selectedRoi].Resize(handleIndex, lastPoint, curPoint, gShowAW, gShowAH);
        lastPoint = p;
        update();
    } else if (editState == 1 && ViewToolHost::instance().freeHand()) {
        // When the list is full further points are dropped without a message, and the line keeps
        // what it has.
        if (polyCount < RoiEditRules::kMaxPoints)
            polyPoints[size_t(polyCount++)] = p;
        lastPoint = p;
        update();
    }
}

// A move during a rectangle or circle gesture: the rubber band's second
// corner (held inside the picture after the first move), or the selected
// shape moved or resized.
void CammerWidget::moveShapeGesture(const QPoint& p, bool selValid)
{
    const bool circle = ViewToolHost::instance().drawTool() == DrawTool::Circle;
    const auto setCorner = [&](const QPoint& corner) {
        if (circle) {
            rubberCircle.box.setBottomRight(corner);
            rubberCircle.UpdateAll();
        } else {
            rubberRect.rect.setBottomRight(corner);
        }
    };
    switch (editState) {
    case 5:
        editState = 1;
        setCorner(p);
        break;
    case 1: {
        // Only queues a repaint, which runs after this handler returns and so already shows the
        // corner set below.
        update();
        int x = p.x(), y = p.y();
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        setCorner(QPoint(x, y));
        break;
    }
    case 2:
        if (!selValid || !RoiEditRules::dragReached(lastPoint, p, gShowAW, gShowAH))
            return;
        curPoint = p;
        moveSelected(p);
        lastPoint = p;
        update();
        break;
    case 3:
        if (!selValid)
            return;
        curPoint = p;
        resizeSelected();
        lastPoint = p;
        update();
        break;
    default: break;
    }
}

// Pulls the handle found at the press from lastPoint to curPoint. The caller sets both and checks
// the selection first; a polygon is left alone here.
void CammerWidget::resizeSelected()
{
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    if (s.roiKind[d][selectedRoi] == RoiKind::Rect) {
        ClustomRect& r = s.roiRect[d][selectedRoi];
        r.Resize(handleIndex, lastPoint, curPoint);
        CheckInRange(&r.rect, false);
        RoiEditRules::keepRectValid(&r.rect);
    } else if (s.roiKind[d][selectedRoi] == RoiKind::Circle) {
        Circle& c = s.roiCircle[d][selectedRoi];
        c.Resize(handleIndex, lastPoint, curPoint);
        CheckInRange(&c.box, false);
        c.UpdateAll();
        RoiEditRules::keepCircleValid(&c);
    }
}

void CammerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!editable())
        return;
    ViewToolHost& tools = ViewToolHost::instance();
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    // Ends a move or resize. The mask is built here because rectangle and circle drags and polygon
    // resizes change the shape without renewing it.
    auto finishMove = [&] {
        if (selectedRoi >= 0 && selectedRoi < roisOf(s, d))
            rebuildEditMask(d, selectedRoi);
        polyGesture = false;
        editState = 0;
    };
    if (shapeDrag) {
        if (editState == 1) {
            const int tool = tools.drawTool();
            const QRect corners = tool == DrawTool::Circle ? rubberCircle.box : rubberRect.rect;
            // A band that fails the span test is not stored, but the tool is put away just the
            // same.
            const bool passes = RoiEditRules::spanPasses(corners.topLeft(), corners.bottomRight());
            if (passes && roisOf(s, d) >= RoiEditRules::kMaxRois) {
                warn(36); // the tool stays chosen and the rubber band drawn
            } else {
                if (passes && (tool == DrawTool::Rect || tool == DrawTool::Circle))
                    storeNewShape(tool == DrawTool::Circle ? RoiKind::Circle : RoiKind::Rect);
                tools.setDrawTool(DrawTool::None);
                editState = 0;
            }
        } else if (editState == 5) {
            tools.setDrawTool(DrawTool::None);
            editState = 0;
        } else if (editState == 2 || editState == 3) {
            finishMove();
        }
        shapeDrag = false;
    } else if (editState == 2 || editState == 3) {
        // Polygon moves and resizes end here, since they never set shapeDrag.
        finishMove();
    } else if (polyGesture && editState == 1 && tools.freeHand()) {
        if (polyCount >= RoiEditRules::kMinFreeHand)
            SavePolygon();
        else
            dropPolygon();
    }
    ShowHideROIPara();
    touchDown = false;
    update();
}
