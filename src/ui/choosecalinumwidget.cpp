#include "ui/choosecalinumwidget.h"

#include "ui/boxlook.h"
#include "ui/combobox.h"
#include "ui/skin.h"

#include <QPainter>

ChooseCaliNumWidget::ChooseCaliNumWidget(QWidget* parent) : ChooseBox(parent)
{
    const bool large = Skin::isLarge();
    pointCombo = new ComboBox(this);
    pointCombo->addItems({QStringLiteral(" 4 "), QStringLiteral(" 9 "), QStringLiteral(" 25 ")});
    pointCombo->setFixedSize(200, 50);
    pointCombo->setFont(Skin::uiFont(large ? 33 : 16));
    pointCombo->setItemHeight(50);
    // On small screens the combo box keeps inside the box's right edge.
    pointCombo->move(large ? width() / 2 + 100 : width() - 210, height() / 4 - 30);
}

void ChooseCaliNumWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, true);
    // The question stands left of the combo box, wrapped when it is long.
    BoxLook::paintMessage(p, QRect(50, 0, pointCombo->x() - 60, height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                          message, Qt::red);
}
