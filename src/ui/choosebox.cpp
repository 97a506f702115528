#include "ui/choosebox.h"

#include "base/texttable.h"
#include "ui/boxhook.h"
#include "ui/boxlook.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"

#include <QPainter>
#include <glog/logging.h>

ChooseBox* gpChooseBox = nullptr;

ChooseBox::ChooseBox(QWidget* parent) : ModalBox(parent, Qt::CustomizeWindowHint)
{
    const bool large = Skin::isLarge();
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
    yesButton = new ColorButton(LanStr(122), this, 3);
    yesButton->setGeometry(large ? QRect(100, 220, 220, 100) : QRect(30, 105, 140, 60));
    noButton = new ColorButton(LanStr(123), this, 3);
    noButton->setGeometry(large ? QRect(430, 220, 220, 100) : QRect(240, 105, 140, 60));
    connect(yesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(noButton, &QPushButton::clicked, this, &QDialog::reject);
    hide();
}

void ChooseBox::setText(const QString& text)
{
    message = text;
    update();
}

int ChooseBox::exec()
{
    int result = 0;
    if (BoxHook::answer(this, message, &result))
        return result;
    // What the screen asks a person is in the log too (a run that waits
    // shows where).
    LOG(INFO) << "question waits for the operator: " << message.simplified().toStdString();
    return QDialog::exec();
}

void ChooseBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, true);
    BoxLook::paintMessage(p, QRect(0, 0, width(), height() / 2), Qt::AlignCenter, message, Qt::red);
}

void ChooseBox::showEvent(QShowEvent* event)
{
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
    BoxHook::note(message);
    QDialog::showEvent(event);
}

ChooseBox::~ChooseBox()
{
    if (gpChooseBox == this) // the single instance can go with a parent it was lent to
        gpChooseBox = nullptr;
}
