#include "ui/modalbox.h"

ModalBox::ModalBox(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void ModalBox::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // A box that was hidden lets its window and drawing surface go together;
    // the next showing creates both again.
    if (!visible && isWindow() && testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
}
