// ROI copy and delete on the edit store, the paired-detection copy on the
// applied store, the mask copies between the applied and the edit side, and
// the ignore points of the alarm handling.

#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/choosebox.h"
#include "vision/imaging/checkinrange.h"
#include "vision/roieditrules.h"
#include "vision/roislot.h"
#include "vision/viewscreenhost.h"
#include "vision/viewoverlay.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {
// The clamp makes the host's value usable as an array index without a further check at each use.
int editedDetection()
{
    return std::clamp(ViewScreenHost::instance().editDetect(), 0, 7);
}

int detectionsInUse()
{
    return std::clamp(gDNum, 0, int(CammerSingleton::kDetections));
}

// Slot `to` of detection dt takes the shapes and parameters of slot `from` of ds.
void copySlot(CammerSingleton& s, int ds, int from, int dt, int to)
{
    s.roiRect[dt][to] = s.roiRect[ds][from];
    s.roiCircle[dt][to] = s.roiCircle[ds][from];
    s.roiPolygon[dt][to] = s.roiPolygon[ds][from];
    s.roiKind[dt][to] = s.roiKind[ds][from];
    s.roiParam1[dt][to] = s.roiParam1[ds][from];
    s.roiParam2[dt][to] = s.roiParam2[ds][from];
    s.roiParam3[dt][to] = s.roiParam3[ds][from];
    s.roiFunction[dt][to] = s.roiFunction[ds][from];
}
} // namespace

// Adds a copy of a ROI behind the last one, centred on the clicked point, and selects it. The user
// is asked first, and nothing in the store changes unless the answer is 1 and there is room for
// another ROI.
void CammerWidget::SlotCopyArea(QPoint point)
{
    if (!pSingletonEdit)
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    const int n = std::clamp(int(s.roiCount[d]), 0, int(kRois));
    if (n == 0)
        return;
    if (!gpChooseBox) {
        LOG(WARNING) << "camera view " << cameraIndex + 1 << ": no question box, ROI not copied";
        return;
    }
    gpChooseBox->setText(LanStr(38));
    if (gpChooseBox->exec() != 1)
        return;
    if (n >= RoiEditRules::kMaxRois) {
        warn(36);
        return;
    }
    // The source is the selected ROI, else the last one used, else the one with the highest index.
    // With 3 ROIs, none selected and lastRoi 1, slot 1 is copied to slot 3.
    int src = n - 1;
    if (selectedRoi >= 0 && selectedRoi < n)
        src = selectedRoi;
    else if (lastRoi >= 0 && lastRoi < n)
        src = lastRoi;
    selectedRoi = src;

    switch (s.roiKind[d][src]) {
    case RoiKind::Rect: {
        ClustomRect r = s.roiRect[d][src];
        // The shift is taken from centre to click: a box from x 10 to 29 has its centre at 19, so
        // a click at 50 moves it by 31, to 41 to 60. The range check follows the shift, and
        // keepRectValid has the last word on the box.
        const QPoint centre((r.rect.left() + r.rect.right()) / 2, (r.rect.top() + r.rect.bottom()) / 2);
        r.rect.translate(point - centre);
        CheckInRange(&r.rect, true);
        RoiEditRules::keepRectValid(&r.rect);
        r.SetSelected(true);
        s.roiRect[d][n] = r;
        break;
    }
    case RoiKind::Circle: {
        Circle c = s.roiCircle[d][src];
        const QPoint centre((c.box.left() + c.box.right()) / 2, (c.box.top() + c.box.bottom()) / 2);
        // For a circle the box is what gets moved and limited; UpdateAll runs once the box is
        // settled, so that the circle's other values agree with it.
        c.box.translate(point - centre);
        CheckInRange(&c.box, true);
        c.UpdateAll();
        RoiEditRules::keepCircleValid(&c);
        c.SetSelected(true);
        s.roiCircle[d][n] = c;
        break;
    }
    case RoiKind::Polygon: {
        RePolygon& poly = s.roiPolygon[d][n];
        poly = s.roiPolygon[d][src];
        const int count = std::clamp(int(poly.count), 0, int(RePolygon::kMaxPoints));
        // Polygons hang on their first point, not on a centre. With the first point at 10, 10 and
        // a click at 50, 40 the offset is 40, 30, and a point at 20, 15 goes to 60, 45. Each point
        // is then limited by itself. A polygon without points gets no offset.
        const QPoint offset = count > 0 ? point - poly.points[0] : QPoint();
        for (int k = 0; k < count; ++k) {
            int x = poly.points[k].x() + offset.x(), y = poly.points[k].y() + offset.y();
            CheckInRange(&x, 1);
            CheckInRange(&y, 0);
            poly.points[k] = QPoint(x, y);
        }
        poly.SetSelected(true);
        break;
    }
    default: break;
    }
    // The kind has to be in the slot before BuildMask is called, since the mask is built from what
    // slot n holds by then.
    s.roiKind[d][n] = s.roiKind[d][src];
    roiMaskEdit[d][n] = s.BuildMask(d, n);
    RoiSlot(s, d, src).setSelected(false);
    s.roiParam1[d][n] = s.roiParam1[d][src];
    s.roiParam2[d][n] = s.roiParam2[d][src];
    s.roiParam3[d][n] = s.roiParam3[d][src];
    s.roiFunction[d][n] = s.roiFunction[d][src];
    roiMeasure[d][n] = 0;
    if (d == 0)
        s.roiCavity[n] = s.roiCavity[src];
    // Count and selection are set before ShowHideROIPara, because hasSelection accepts only an
    // index below the stored count; otherwise the panel would be hidden instead of moving to the
    // copy.
    s.roiCount[d] = n + 1;
    selectedRoi = n;
    ShowHideROIPara();
    update();
}

// Removes a ROI from the edited detection, together with the ignore points inside its image box.
// The points go first, because the slot's box is lost as soon as the following slots move down.
void CammerWidget::DeleteROI(int roi)
{
    if (!pSingletonEdit)
        return;
    CammerSingleton& s = *pSingletonEdit;
    const int d = editedDetection();
    const int n = std::clamp(int(s.roiCount[d]), 0, int(kRois));
    if (roi < 0 || roi >= n)
        return;
    RoiSlot slot(s, d, roi);
    // A mask without a buffer of its own has no ignore point to clear.
    if (slot.valid() && HoldsIgnoreMask(d) && BuffersFitGeometry()) {
        const QRect box = ViewOverlay::clipToFrame(slot.imageBox(), gImageW, gImageH);
        for (int y = box.top(); !box.isEmpty() && y <= box.bottom(); ++y)
            std::memset(pIgnoreMask[d] + size_t(y) * size_t(gImageW) + size_t(box.left()), 0, size_t(box.width()));
    }
    SaveIgnorePoint(d);
    // Closes the gap: with 4 ROIs and roi 1 deleted, slot 2 goes to 1 and 3 to 2, then the count
    // becomes 3. The mask moves with its shape, and for detection 0 the cavity group does too. The
    // old last slot keeps its contents but lies beyond the count.
    for (int j = roi; j < n - 1; ++j) {
        copySlot(s, d, j + 1, d, j);
        roiMaskEdit[d][j] = roiMaskEdit[d][j + 1];
        if (d == 0)
            s.roiCavity[j] = s.roiCavity[j + 1];
    }
    s.roiCount[d] = n - 1;
}

// Overwrites the ROIs of the paired detections in the applied store with those of their sources,
// masks included. The target takes the source's count, so an empty source leaves the target with
// no ROI in use. Other machine types are left alone.
void CammerWidget::CopyPara()
{
    if (!pSingleton || !gpWPara)
        return;
    CammerSingleton& s = *pSingleton;
    auto copy = [&](int from, int to) {
        const int n = std::clamp(int(s.roiCount[from]), 0, int(kRois));
        s.roiCount[to] = n;
        for (int i = 0; i < n; ++i) {
            copySlot(s, from, i, to, i);
            RoiSlot(s, to, i).setSelected(false);
            roiMask[to][i] = roiMask[from][i];
        }
    };
    switch (gpWPara->machineType) {
    case MachineType::Standard:
    case MachineType::AutoParts: copy(0, 1); break;
    case MachineType::TwoColor:
    case MachineType::Turntable:
        copy(1, 3);
        copy(0, 2);
        break;
    default: break;
    }
}

// Copies the applied masks to the edit side; RestorMask goes the opposite way. Both run over kRois
// slots and not just the ROI count, so leftovers in unused slots are replaced as well.
void CammerWidget::BackMask()
{
    for (int d = 0; d < detectionsInUse(); ++d)
        for (int i = 0; i < kRois; ++i)
            roiMaskEdit[d][i] = roiMask[d][i];
}

void CammerWidget::RestorMask()
{
    static const WizardPara neutral;
    const WizardPara& wp = gpWPara ? *gpWPara : neutral;
    for (int d = 0; d < detectionsInUse(); ++d) {
        if (wp.cavityFollowsProduct) {
            const int t = wp.machineType;
            // Paired detections keep their applied masks, as they are the ones CopyPara fills.
            // With four detections, a Standard machine with detectEnabled[0] set skips 1 and 3,
            // while a TwoColor machine skips 2 and 3.
            const bool paired = ((t == MachineType::Standard || t == MachineType::AutoParts) && wp.detectEnabled[0] &&
                                 d % 2 == 1) ||
                                ((t == MachineType::TwoColor || t == MachineType::Turntable) && d > 1);
            if (paired)
                continue;
        }
        for (int i = 0; i < kRois; ++i)
            roiMask[d][i] = roiMaskEdit[d][i];
    }
}

// Adds the current defect pixels to the ignore mask of detection d and returns how many were new.
// It looks at the whole image box of each ROI that is not ok, not at its exact shape. The mask
// changes in memory only; writing it to disk is the work of SaveIgnorePoint.
int CammerWidget::IgnoreAlarmPoints(int d)
{
    if (d < 0 || d >= kDetections || !pSingleton || !pDefectMask || !BuffersFitGeometry())
        return 0;
    CammerSingleton& s = *pSingleton;
    const int n = std::clamp(int(s.roiCount[d]), 0, int(kRois));
    unsigned char* mask = nullptr;
    int added = 0;
    for (int j = 0; j < n; ++j) {
        if (roiOk[d][j])
            continue;
        const RoiSlot slot(s, d, j);
        const QRect box = slot.valid() ? ViewOverlay::clipToFrame(slot.imageBox(), gImageW, gImageH) : QRect();
        for (int y = box.top(); !box.isEmpty() && y <= box.bottom(); ++y) {
            const size_t row = size_t(y) * size_t(gImageW);
            for (int x = box.left(); x <= box.right(); ++x) {
                if (!pDefectMask[row + size_t(x)] || (pIgnoreMask[d] && pIgnoreMask[d][row + size_t(x)]))
                    continue;
                // The writable mask is fetched at the first pixel to add, so a detection without
                // new points takes no buffer. If none is given, the count so far is returned.
                if (!mask && !(mask = IgnoreMaskForWrite(d)))
                    return added;
                mask[row + size_t(x)] = 255;
                ++added;
            }
        }
    }
    return added;
}

bool CammerWidget::ClearIgnorePoints(int d)
{
    if (d < 0 || d >= kDetections || !HoldsIgnoreMask(d) || !BuffersFitGeometry())
        return false;
    const size_t bytes = GrayBytes();
    // The search must come before the clearing, since the result says whether there were any
    // points to remove. A detection without a mask of its own was turned away above.
    const bool had = std::any_of(pIgnoreMask[d], pIgnoreMask[d] + bytes, [](unsigned char b) { return b != 0; });
    std::memset(pIgnoreMask[d], 0, bytes);
    return had;
}
