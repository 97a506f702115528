/*
 * Draws a full-screen titled page that is left through one button. The page starts hidden; a click
 * runs SlotReturn, which hides it, resets the image source for a set-up page and then emits
 * returned.
 */
#include "cycle/window/placeholderscreen.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "ui/colorbutton.h"

#include <QPainter>
#include <QPixmap>

PlaceholderScreen::PlaceholderScreen(QWidget* parent, Kind kind, const QString& title)
    : QWidget(parent), m_kind(kind), m_title(title)
{
    const bool wide = gShowW > 1024;
    setGeometry(0, 0, gShowW, gShowH);
    returnButton = new ColorButton(LanStr(58), this, 4);
    const int w = wide ? 240 : 120, h = wide ? 83 : 50;
    returnButton->setGeometry(gShowW - w - 20, gShowH - h - 20, w, h);
    connect(returnButton, &QPushButton::clicked, this, &PlaceholderScreen::SlotReturn);
    hide();
}

void PlaceholderScreen::SlotReturn()
{
    hide();
    // Done before returned is emitted, so directly connected slots already see the source as None.
    if (m_kind == SetupPanel)
        gSource = ImageSource::None;
    emit returned();
}

void PlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Without a loaded background a plain dark blue keeps the white title readable.
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
    else
        p.fillRect(rect(), QColor(20, 40, 70));
    QFont f(QStringLiteral("wqy-microhei"));
    f.setPixelSize(gShowW > 1024 ? 48 : 30);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, width(), height() / 3), Qt::AlignCenter, m_title);
}

