#pragma once
// The common look of the modal boxes: centred on the screen, the skin
// background stretched over the box, a 5-pixel white frame, the message in
// red, 40 pixels high on large screens and 20 on small ones.

#include <QRect>
#include <QString>

class QColor;
class QPainter;
class QWidget;

namespace BoxLook {
// The box of `large` or `small` size centred on the gShowW x gShowH screen.
QRect centred(const QSize& large, const QSize& small);
// Background (and the white frame when `frame`).
void paintBackground(QPainter& p, const QWidget* box, bool frame);
// A message in `rect` with `align`, wrapped at word boundaries.
void paintMessage(QPainter& p, const QRect& rect, int align, const QString& text, const QColor& colour);
}
