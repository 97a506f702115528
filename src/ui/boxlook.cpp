/*
 * Places a box and paints its parts from the skin's size class and the shared background picture,
 * keeping no state of its own.
 */
#include "ui/boxlook.h"

#include "base/globals.h"
#include "ui/skin.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

QRect BoxLook::centred(const QSize& large, const QSize& small)
{
    const QSize s = Skin::isLarge() ? large : small;
    return QRect(gShowW / 2 - s.width() / 2, gShowH / 2 - s.height() / 2, s.width(), s.height());
}

void BoxLook::paintBackground(QPainter& p, const QWidget* box, bool frame)
{
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(box->rect(), *gpPixmapBG);
    if (frame) {
        p.setPen(QPen(Qt::white, 5));
        p.setBrush(Qt::NoBrush);
        // drawRect reaches one pixel past the given width and height, so both are reduced by 1 to
        // keep the outline on the box's last column and row.
        p.drawRect(0, 0, box->width() - 1, box->height() - 1);
    }
}

void BoxLook::paintMessage(QPainter& p, const QRect& rect, int align, const QString& text, const QColor& colour)
{
    p.setPen(colour);
    p.setFont(Skin::uiFont(Skin::isLarge() ? 40 : 20));
    p.drawText(rect, align | Qt::TextWordWrap, text);
}
