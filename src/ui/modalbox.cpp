#include "ui/modalbox.h"

#include "ui/boxturn.h"

#include <glog/logging.h>

ModalBox::ModalBox(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void ModalBox::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // A box that was hidden lets its window and drawing surface go together;
    // the next showing creates both again.
    if (!visible && isWindow() && testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
}

bool ModalBox::notOpen(const QString& words) const
{
    if (!BoxTurn::isOpen(this))
        return true;
    LOG(WARNING) << metaObject()->className() << " open with \"" << words.simplified().toStdString()
                 << "\" is asked again before its answer: answered NO, nothing shown";
    return false;
}

int ModalBox::exec()
{
    return runLoop();
}

int ModalBox::runLoop()
{
    if (!notOpen(windowTitle()))
        return QDialog::Rejected;
    BoxTurn::entered(this);
    const int result = QDialog::exec();
    // Only the pointer is compared: a box deleted in its own loop goes too.
    BoxTurn::left(this);
    return result;
}
