#include "ui/warnbox.h"

#include "base/texttable.h"
#include "ui/boxhook.h"
#include "ui/boxlook.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"
#include "ui/uihost.h"

#include <QPainter>
#include <glog/logging.h>

WarnBox* gpWarnBox = nullptr;

WarnBox::WarnBox(QWidget* parent) : ModalBox(parent, Qt::CustomizeWindowHint)
{
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
    confirmButton = new ColorButton(LanStr(121), this, 3);
    confirmButton->setGeometry(Skin::isLarge() ? QRect(265, 220, 220, 100) : QRect(140, 105, 140, 60));
    connect(confirmButton, &QPushButton::clicked, this, &QDialog::accept);
}

void WarnBox::setText(const QString& text)
{
    message = text;
    update();
}

int WarnBox::exec()
{
    int result = 0;
    if (BoxHook::answer(this, message, &result))
        return result;
    // What the screen asks a person is in the log too (a run that waits
    // shows where).
    LOG(INFO) << "warning waits for the operator: " << message.simplified().toStdString();
    return QDialog::exec();
}

void WarnBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, true);
    BoxLook::paintMessage(p, QRect(0, 5, width(), height() / 2), Qt::AlignCenter, message, Qt::red);
}

void WarnBox::showEvent(QShowEvent* event)
{
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
    UiHost::instance().wakeScreen();
    BoxHook::note(message);
    QDialog::showEvent(event);
}

WarnBox::~WarnBox()
{
    if (gpWarnBox == this) // the single instance can go with a parent it was lent to
        gpWarnBox = nullptr;
}
