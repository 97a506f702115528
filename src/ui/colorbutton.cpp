/*
 * Paints a push button from a shared picture and a caption fitted to the button's present size.
 * paintEvent() asks caption() afresh each time; that picks the base size by kind, layout and
 * language, narrows the letters if needed and leaves the rest to CaptionFit.
 */
#include "ui/colorbutton.h"

#include "base/texttable.h"
#include "ui/skin.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

ColorButton::ColorButton(const QString& text, QWidget* parent, int k)
    : QPushButton(text, parent), kind(k)
{
    Skin::installFonts();
}

void ColorButton::SetRepeat()
{
    setAutoRepeat(true);
    setAutoRepeatDelay(300);
    setAutoRepeatInterval(50);
}

int ColorButton::captionSize(int kind, bool large, int lan)
{
    const bool english = lan == 1;
    // Small layouts have one size per language; the kind matters only on large ones.
    if (!large)
        return english ? 13 : 16;
    if (kind == 4)
        return english ? 30 : 33;
    return english ? 22 : 27;
}

CaptionFit::Fit ColorButton::caption() const
{
    QFont f = Skin::uiFont(captionSize(kind, Skin::isLarge(), gLan));
    // A margin of 4 pixels each side keeps the text off the picture's rim.
    const QSize room(width() - 8, height());
    if (room.width() <= 0 || text().isEmpty())
        return CaptionFit::fit(text(), f, room);
    // A long word is first set narrower (down to 80 %), then as every caption.
    const int w = QFontMetrics(f).horizontalAdvance(text());
    // In a room of 100, a caption 120 wide gets a stretch of 83; one 150 wide would need 66, gets
    // 80 and is left to CaptionFit to break or shrink.
    if (w > room.width())
        f.setStretch(qMax(80, 100 * room.width() / w));
    return CaptionFit::fit(text(), f, room);
}

QFont ColorButton::captionFont() const
{
    return caption().font;
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap* pm = gpPixmapButton[isDown() ? 1 : 0];
    if (pm && !pm->isNull())
        p.drawPixmap(rect(), *pm);
    p.setPen(Qt::white);
    const CaptionFit::Fit c = caption();
    p.setFont(c.font);
    p.drawText(rect(), Qt::AlignCenter, c.text);
}
