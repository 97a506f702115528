#include "ui/warnbox.h"

#include "base/texttable.h"
#include "ui/boxlook.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"
#include "ui/uihost.h"

#include <QPainter>
#include <glog/logging.h>

WarnBox* gpWarnBox = nullptr;

WarnBox::WarnBox(QWidget* parent) : MessageBox(parent, "warning")
{
    confirmButton = new ColorButton(LanStr(121), this, 3);
    confirmButton->setGeometry(Skin::isLarge() ? QRect(265, 220, 220, 100) : QRect(140, 105, 140, 60));
    connect(confirmButton, &QPushButton::clicked, this, &QDialog::accept);
}

void WarnBox::warn(const QString& text)
{
    if (!gpWarnBox) {
        LOG(WARNING) << "warning (no box to show it): " << text.toStdString();
        return;
    }
    gpWarnBox->setText(text);
    gpWarnBox->exec();
}

void WarnBox::notice(const QString& text)
{
    if (!gpWarnBox) {
        LOG(WARNING) << "notice (no box to show it): " << text.toStdString();
        return;
    }
    gpWarnBox->setText(text);
    gpWarnBox->show();
}

void WarnBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, true);
    BoxLook::paintMessage(p, QRect(0, 5, width(), height() / 2), Qt::AlignCenter, message, Qt::red);
}

void WarnBox::showEvent(QShowEvent* event)
{
    UiHost::instance().wakeScreen();
    MessageBox::showEvent(event);
}

WarnBox::~WarnBox()
{
    if (gpWarnBox == this) // the single instance can go with a parent it was lent to
        gpWarnBox = nullptr;
}
