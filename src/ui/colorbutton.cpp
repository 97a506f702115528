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
    if (!large)
        return english ? 13 : 16;
    if (kind == 4)
        return english ? 30 : 33;
    return english ? 22 : 27;
}

QFont ColorButton::captionFont() const
{
    int size = captionSize(kind, Skin::isLarge(), gLan);
    QFont f = Skin::uiFont(size);
    // A margin of 4 pixels each side keeps the text off the picture's rim.
    const QRect room(0, 0, width() - 8, height());
    if (room.width() <= 0 || text().isEmpty())
        return f;
    auto need = [&] { return QFontMetrics(f).boundingRect(room, Qt::AlignCenter, text()); };
    // A long word is first set narrower (down to 80 %), then smaller.
    const int w = need().width();
    if (w > room.width())
        f.setStretch(qMax(80, 100 * room.width() / w));
    while (size > 8 && (need().width() > room.width() || need().height() > room.height()))
        f.setPixelSize(--size);
    return f;
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap* pm = gpPixmapButton[isDown() ? 1 : 0];
    if (pm && !pm->isNull())
        p.drawPixmap(rect(), *pm);
    p.setPen(Qt::white);
    p.setFont(captionFont());
    p.drawText(rect(), Qt::AlignCenter, text());
}
