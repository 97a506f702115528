/*
 * Builds a question box around a date-time editor: the inherited buttons get their captions here,
 * and the editor stays reachable through a public pointer.
 */
#include "ui/modifytimewidget.h"

#include "base/texttable.h"
#include "ui/boxlook.h"
#include "ui/colorbutton.h"
#include "ui/editdatetime.h"
#include "ui/skin.h"

#include <QPainter>

ModifyTimeWidget::ModifyTimeWidget(QWidget* parent) : ChooseBox(parent)
{
    yesButton->setText(LanStr(121));
    noButton->setText(LanStr(124));
    dateTimeEdit = new EditDateTime(QString(), this);
    // The editor keeps its own size; it stands centred across the box.
    dateTimeEdit->adjustSize();
    const int y = Skin::isLarge() ? 50 : 20;
    // The width is read after adjustSize(), else the centring would use the old size.
    dateTimeEdit->move((width() - dateTimeEdit->width()) / 2, y);
}

void ModifyTimeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, false);
}
