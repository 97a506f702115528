/*
 * Runs a box's modal loop under a condition that is asked before the loop, by a timer during it
 * and once more after it. The timer rejects the box from inside the nested loop, which makes
 * exec() return; the last check then decides whether the result stands.
 */
#include "ui/boxcondition.h"

#include <QDialog>
#include <QTimer>

#include <glog/logging.h>

namespace {

void note(const char* what, const QString& state, const char* when, const QString& text)
{
    LOG(WARNING) << what << ": " << state.toStdString() << " ended " << when << ": " << text.simplified().toStdString();
}

} // namespace

int BoxCondition::exec(QDialog& box, const QString& text, const Holds& holds, const QString& state)
{
    if (holds && !holds()) {
        note("question not shown, taken as NO", state, "before it", text);
        return QDialog::Rejected;
    }
    if (!holds)
        return box.exec();
    bool closed = false;
    QTimer watch;
    watch.setInterval(kPollMs);
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (closed || holds())
            return;
        closed = true;
        note("question closed itself as NO", state, "while it was open", text);
        if (box.isVisible())
            box.done(QDialog::Rejected);
    });
    watch.start();
    int result = box.exec();
    watch.stop();
    // The state can end after the last poll, so the answer is checked again here; `closed` keeps a
    // second log line from following the timer's.
    if (!holds()) {
        if (!closed)
            note("answer taken as NO", state, "before it came", text);
        result = QDialog::Rejected;
    }
    return result;
}
