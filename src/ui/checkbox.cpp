/*
 * Draws a check box in two steps: the style paints the indicator, then the caption is fitted by
 * CaptionFit and painted into the room the style leaves for it. That room comes from textRoom()
 * for painting and measuring alike, so both follow the box's current size. The object filters its
 * own events to record a press.
 */
#include "ui/checkbox.h"

#include "ui/skin.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

CheckBox::CheckBox(QWidget* parent, const QString& text) : QCheckBox(text, parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::yellow);
    setPalette(pal);
    const bool large = Skin::isLarge();
    setFont(Skin::uiFont(large ? 28 : 14));
    const int side = large ? 32 : 16;
    setStyleSheet(QStringLiteral("QCheckBox::indicator {width: %1px; height: %2px;} "
                                 "QCheckBox::indicator:checked {image: url(images/check.png);}")
                      .arg(side)
                      .arg(side));
    touched = false;
    installEventFilter(this);
}

bool CheckBox::eventFilter(QObject* watched, QEvent* event)
{
    // Set at the press, so it is true even when the finger slides off and the check state stays as
    // it was.
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        touched = true;
    return QCheckBox::eventFilter(watched, event);
}

QRect CheckBox::textRoom() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
}

// A box 200 wide with 170 of room and a caption of 150 needs 200 - 170 + 150 + 2 = 182.
int CheckBox::captionWidth() const
{
    // The indicator and its gap take what the box has beside the caption.
    return width() - textRoom().width() + fontMetrics().horizontalAdvance(text()) + 2;
}

CaptionFit::Fit CheckBox::caption() const
{
    return CaptionFit::fit(text(), font(), textRoom().size());
}

QString CheckBox::shownText() const
{
    return caption().text;
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Cleared so that the style does not draw the caption as well, at its unfitted size.
    opt.text.clear();
    p.drawControl(QStyle::CE_CheckBox, opt);
    const CaptionFit::Fit c = caption();
    p.setFont(c.font);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(textRoom(), Qt::AlignLeft | Qt::AlignVCenter, c.text);
}
