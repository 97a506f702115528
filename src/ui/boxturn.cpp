/*
 * Tracks which boxes run a modal loop and holds back queued work until none does. whenFree()
 * appends to the queue and starts one shared single-shot timer; its timeout enters runNext(),
 * which runs one piece of work and schedules the next. The lists and the timer have no lock, so
 * the calls belong on the GUI thread.
 */
#include "ui/boxturn.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <glog/logging.h>

namespace {

struct Work {
    QPointer<QObject> context;
    std::function<void()> run;
    QString what;
};

QList<QDialog*>& openBoxes()
{
    static QList<QDialog*> boxes;
    return boxes;
}

QList<Work>& queue()
{
    static QList<Work> q;
    return q;
}

void runNext();

QTimer& runner()
{
    static QTimer* t = [] {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { runNext(); });
        return timer;
    }();
    return *t;
}

// With 12 ms left on the timer, schedule(0) restarts it and schedule(20) leaves it alone.
void schedule(int ms)
{
    if (queue().isEmpty())
        return;
    QTimer& t = runner();
    // A sooner turn replaces a later one.
    if (!t.isActive() || t.remainingTime() > ms)
        t.start(ms);
}

void runNext()
{
    QList<Work>& q = queue();
    while (!q.isEmpty() && !q.first().context) {
        LOG(WARNING) << q.first().what.simplified().toStdString() << ": dropped, what it was for is gone";
        q.removeFirst();
    }
    if (q.isEmpty())
        return;
    if (BoxTurn::busy()) {
        schedule(BoxTurn::kPollMs);
        return;
    }
    // Taken off the queue before it runs: the work may open a box whose nested loop enters
    // runNext() again, and that call must not find the same entry.
    const Work w = q.takeFirst();
    w.run();
    schedule(0);
}

} // namespace

bool BoxTurn::busy()
{
    // Modal windows that never call entered() are caught by the second test; no left() follows
    // them, which is why waiting work has to poll.
    return !openBoxes().isEmpty() || QApplication::activeModalWidget() != nullptr;
}

bool BoxTurn::isOpen(const QDialog* box)
{
    if (!box)
        return false;
    // A box run by QDialog::exec() itself is shown modal until its loop ends.
    return openBoxes().contains(const_cast<QDialog*>(box))
           || (box->isVisible() && box->testAttribute(Qt::WA_ShowModal));
}

void BoxTurn::whenFree(QObject* context, std::function<void()> work, const QString& what)
{
    if (!work)
        return;
    if (busy())
        LOG(INFO) << what.simplified().toStdString() << ": waits until the open box is answered";
    queue().append({context, std::move(work), what});
    schedule(busy() ? kPollMs : 0);
}

int BoxTurn::waiting()
{
    int n = 0;
    for (const Work& w : queue())
        n += w.context ? 1 : 0;
    return n;
}

void BoxTurn::entered(QDialog* box)
{
    openBoxes().append(box);
}

void BoxTurn::left(QDialog* box)
{
    openBoxes().removeOne(box);
    schedule(0);
}
