/*
 * Holds the message of a box and runs each question in a fixed order: refuse if already open, then
 * try the box hook, then log and wait in the modal loop.
 */
#include "ui/messagebox.h"

#include "ui/boxhook.h"
#include "ui/boxlook.h"
#include "ui/boxturn.h"

#include <glog/logging.h>

MessageBox::MessageBox(QWidget* parent, const char* kind) : ModalBox(parent, Qt::CustomizeWindowHint), m_kind(kind)
{
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
}

void MessageBox::setText(const QString& text)
{
    // Setting the same words again on an open box passes without a warning.
    if (text != message && BoxTurn::isOpen(this)) {
        LOG(WARNING) << m_kind << " open with \"" << message.simplified().toStdString() << "\" keeps its words: \""
                     << text.simplified().toStdString() << "\" is not shown in it";
        return;
    }
    message = text;
    update();
}

int MessageBox::exec()
{
    // Tested before the hook, so a box already waiting returns Rejected without using up a hook
    // answer.
    if (!notOpen(message))
        return QDialog::Rejected;
    int result = 0;
    if (BoxHook::answer(this, message, &result))
        return result;
    // What the screen asks a person is in the log too (a run that waits
    // shows where).
    LOG(INFO) << m_kind << " waits for the operator: " << message.simplified().toStdString();
    return runLoop();
}

void MessageBox::showEvent(QShowEvent* event)
{
    // Set again at each showing, so a box moved or resized since construction returns to its
    // place.
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
    BoxHook::note(message);
    QDialog::showEvent(event);
}
