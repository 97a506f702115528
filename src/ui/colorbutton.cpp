#include "ui/colorbutton.h"

#include "app/texttable.h"
#include "ui/skin.h"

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

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap* pm = gpPixmapButton[isDown() ? 1 : 0];
    if (pm && !pm->isNull())
        p.drawPixmap(rect(), *pm);
    p.setPen(Qt::white);
    p.setFont(Skin::uiFont(captionSize(kind, Skin::isLarge(), gLan)));
    p.drawText(rect(), Qt::AlignCenter, text());
}
