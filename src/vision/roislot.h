#pragma once
// The shape in force of one ROI slot of an ROI store, whatever its kind:
// hit tests, handles, the selected flag, the image box and the outline. An
// unknown kind has no shape: no hit, no handle, an empty box, nothing drawn.

#include <QPoint>
#include <QRect>

class CammerSingleton;
class QPainter;

class RoiSlot
{
public:
    RoiSlot(CammerSingleton& store, int detection, int roi);

    bool valid() const; // index in range and a known shape kind
    int kind() const;
    // The shape contains p or has a handle at p.
    bool hits(const QPoint& p) const;
    bool contains(const QPoint& p) const;
    // Handle under p (rectangle and circle 0..7, polygon the point index).
    bool handleAt(const QPoint& p, int* handle) const;
    bool isSelected() const;
    void setSelected(bool on);
    // Image box (left, top, right, bottom inclusive), as setImageRect left it.
    QRect imageBox() const;
    // The anchor of the value label: rectangle its first corner, circle the
    // first corner of its box, polygon its first point (view pixels).
    QPoint anchor() const;
    // Handles the parameter panel cycles through: rectangle 2, circle 3,
    // polygon its point count.
    int handleCount() const;
    void draw(QPainter& painter) const;

private:
    CammerSingleton& m_store;
    int m_d;
    int m_j;
};
