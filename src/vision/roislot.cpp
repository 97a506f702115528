/*
 * Gives one interface to three shape types kept in separate arrays of the store. The object holds
 * only a reference and two indices and reads the kind again on each call, so it follows a slot
 * whose shape changes, and the store must outlive it. The range check in kind() guards the array
 * accesses of the other methods.
 */
#include "vision/roislot.h"

#include "base/types.h"
#include "store/cammersingleton.h"

RoiSlot::RoiSlot(CammerSingleton& store, int detection, int roi) : m_store(store), m_d(detection), m_j(roi) {}

int RoiSlot::kind() const
{
    // The constructor takes any indices; a bad one ends here as 0, which must stay outside the
    // three RoiKind values or the switches would index out of range.
    if (m_d < 0 || m_d >= CammerSingleton::kDetections || m_j < 0 || m_j >= CammerSingleton::kMaxRois)
        return 0;
    return m_store.roiKind[m_d][m_j];
}

bool RoiSlot::valid() const
{
    const int k = kind();
    return k == RoiKind::Rect || k == RoiKind::Circle || k == RoiKind::Polygon;
}

bool RoiSlot::contains(const QPoint& p) const
{
    switch (kind()) {
    case RoiKind::Rect: return m_store.roiRect[m_d][m_j].Contains(p);
    case RoiKind::Circle: return m_store.roiCircle[m_d][m_j].Contains(p);
    case RoiKind::Polygon: return m_store.roiPolygon[m_d][m_j].Contains(p);
    default: return false;
    }
}

bool RoiSlot::handleAt(const QPoint& p, int* handle) const
{
    switch (kind()) {
    case RoiKind::Rect: return m_store.roiRect[m_d][m_j].PtInCtrl(p, handle);
    case RoiKind::Circle: return m_store.roiCircle[m_d][m_j].PtInCtrl(p, handle);
    case RoiKind::Polygon: return m_store.roiPolygon[m_d][m_j].PtInCtrl(p, handle);
    default: return false;
    }
}

bool RoiSlot::hits(const QPoint& p) const
{
    int h = 0;
    // The handle index is dropped here; a caller that needs it asks handleAt().
    return contains(p) || handleAt(p, &h);
}

bool RoiSlot::isSelected() const
{
    switch (kind()) {
    case RoiKind::Rect: return m_store.roiRect[m_d][m_j].IsSelected();
    case RoiKind::Circle: return m_store.roiCircle[m_d][m_j].IsSelected();
    case RoiKind::Polygon: return m_store.roiPolygon[m_d][m_j].IsSelected();
    default: return false;
    }
}

void RoiSlot::setSelected(bool on)
{
    // Touches this slot alone: selecting it does not deselect another.
    switch (kind()) {
    case RoiKind::Rect: m_store.roiRect[m_d][m_j].SetSelected(on); break;
    case RoiKind::Circle: m_store.roiCircle[m_d][m_j].SetSelected(on); break;
    case RoiKind::Polygon: m_store.roiPolygon[m_d][m_j].SetSelected(on); break;
    default: break;
    }
}

QRect RoiSlot::imageBox() const
{
    const ShapeBox* b = nullptr;
    switch (kind()) {
    case RoiKind::Rect: b = &m_store.roiRect[m_d][m_j]; break;
    case RoiKind::Circle: b = &m_store.roiCircle[m_d][m_j]; break;
    case RoiKind::Polygon: b = &m_store.roiPolygon[m_d][m_j]; break;
    // Returning here keeps b from being null below.
    default: return QRect();
    }
    QRect r;
    // setCoords takes inclusive edges: left 10 and right 19 give a width of 10.
    r.setCoords(b->left, b->top, b->right, b->bottom);
    return r;
}

QPoint RoiSlot::anchor() const
{
    switch (kind()) {
    case RoiKind::Rect: return m_store.roiRect[m_d][m_j].rect.topLeft();
    case RoiKind::Circle: return m_store.roiCircle[m_d][m_j].box.topLeft();
    case RoiKind::Polygon: {
        const RePolygon& poly = m_store.roiPolygon[m_d][m_j];
        // A polygon without points gives (0, 0), the same as no shape, so the result alone does
        // not prove an anchor exists.
        return poly.count > 0 ? poly.points[0] : QPoint();
    }
    default: return QPoint();
    }
}

int RoiSlot::handleCount() const
{
    switch (kind()) {
    // This is the count to cycle through, not the range of handleAt(), whose index can be higher.
    case RoiKind::Rect: return 2;
    case RoiKind::Circle: return 3;
    case RoiKind::Polygon: {
        const int n = m_store.roiPolygon[m_d][m_j].count;
        // A count outside the point array's room gives 0, so a caller wrapping an index by this
        // number must handle 0 first.
        return n >= 0 && n <= RePolygon::kMaxPoints ? n : 0;
    }
    default: return 0;
    }
}

void RoiSlot::draw(QPainter& painter) const
{
    switch (kind()) {
    case RoiKind::Rect: m_store.roiRect[m_d][m_j].Draw(painter); break;
    case RoiKind::Circle: m_store.roiCircle[m_d][m_j].Draw(painter); break;
    case RoiKind::Polygon: m_store.roiPolygon[m_d][m_j].Draw(painter); break;
    default: break;
    }
}
