#include "ui/warnbox.h"

#include "base/texttable.h"
#include "ui/boxlook.h"
#include "ui/boxturn.h"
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
    // The box shows another warning: this one comes once that is confirmed.
    if (BoxTurn::isOpen(gpWarnBox)) {
        BoxTurn::whenFree(
            gpWarnBox, [text] { warn(text); }, text);
        return;
    }
    gpWarnBox->setText(text);
    gpWarnBox->exec();
}

int WarnBox::exec()
{
    if (isVisible() && !BoxTurn::isOpen(this))
        hide(); // a notice: the warning is shown modal in its place
    const int result = MessageBox::exec();
    // A notice the warning covered comes back.
    if (!m_notice.isEmpty() && !isVisible()) {
        setText(m_notice);
        show();
    }
    return result;
}

void WarnBox::notice(const QString& text)
{
    if (!gpWarnBox) {
        LOG(WARNING) << "notice (no box to show it): " << text.toStdString();
        return;
    }
    gpWarnBox->m_notice = text;
    // Over an open warning the notice comes once it is confirmed.
    if (BoxTurn::isOpen(gpWarnBox)) {
        LOG(INFO) << "notice shown once the open warning is confirmed: " << text.simplified().toStdString();
        return;
    }
    gpWarnBox->setText(text);
    gpWarnBox->show();
}

void WarnBox::endNotice()
{
    if (!gpWarnBox)
        return;
    gpWarnBox->m_notice.clear();
    if (!BoxTurn::isOpen(gpWarnBox))
        gpWarnBox->hide();
}

void WarnBox::done(int result)
{
    // Confirm on a notice ends it; a warning's Confirm leaves the notice it covered.
    if (!BoxTurn::isOpen(this))
        m_notice.clear();
    MessageBox::done(result);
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
