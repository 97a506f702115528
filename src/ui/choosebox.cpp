/*
 * Adds YES and NO buttons to the message box and paints the question in its upper half. The
 * buttons end the modal loop through accept() and reject(); ask() puts a text table entry into the
 * shared instance and runs it through BoxCondition.
 */
#include "ui/choosebox.h"

#include "base/texttable.h"
#include "ui/boxlook.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"

#include <QPainter>

ChooseBox* gpChooseBox = nullptr;

ChooseBox::ChooseBox(QWidget* parent) : MessageBox(parent, "question")
{
    const bool large = Skin::isLarge();
    yesButton = new ColorButton(LanStr(122), this, 3);
    yesButton->setGeometry(large ? QRect(100, 220, 220, 100) : QRect(30, 105, 140, 60));
    noButton = new ColorButton(LanStr(123), this, 3);
    noButton->setGeometry(large ? QRect(430, 220, 220, 100) : QRect(240, 105, 140, 60));
    connect(yesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(noButton, &QPushButton::clicked, this, &QDialog::reject);
    hide();
}

bool ChooseBox::ask(int entry, const BoxCondition::Holds& holds, const QString& state)
{
    if (!gpChooseBox)
        return false;
    gpChooseBox->setText(LanStr(entry));
    // Only QDialog::Accepted, which is 1, counts as YES; any other result is NO.
    return BoxCondition::exec(*gpChooseBox, LanStr(entry), holds, state) == 1;
}

void ChooseBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, true);
    BoxLook::paintMessage(p, QRect(0, 0, width(), height() / 2), Qt::AlignCenter, message, Qt::red);
}

ChooseBox::~ChooseBox()
{
    // Derived dialogs run this destructor too and must leave the shared pointer alone.
    if (gpChooseBox == this) // the single instance can go with a parent it was lent to
        gpChooseBox = nullptr;
}
