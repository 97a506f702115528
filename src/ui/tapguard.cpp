#include "ui/tapguard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPointerEvent>
#include <QTimer>

#include <algorithm>

#include <glog/logging.h>

namespace {

enum class Kind { Other, Press, Continue, Release };

Kind kindOf(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        return Kind::Press;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
        return Kind::Continue;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return Kind::Release;
    default:
        return Kind::Other;
    }
}

} // namespace

TapGuard::TapGuard() : QObject(QCoreApplication::instance()) {}

TapGuard& TapGuard::instance()
{
    static QPointer<TapGuard> guard;
    if (!guard)
        guard = new TapGuard;
    return *guard;
}

void TapGuard::hold(const QVector<QRect>& area, const QString& what)
{
    if (!QCoreApplication::instance() || area.isEmpty())
        return;
    TapGuard& g = instance();
    g.m_area = area;
    g.m_what = what;
    g.m_clock.invalidate();
    const quint64 serial = ++g.m_serial;
    if (!g.m_installed) {
        QCoreApplication::instance()->installEventFilter(&g);
        g.m_installed = true;
    }
    // The clock starts once the event loop runs again: the screen the box
    // closed onto is built by then.
    QTimer::singleShot(0, &g, [&g, serial] { g.startClock(serial); });
}

bool TapGuard::holding()
{
    return QCoreApplication::instance() && instance().active();
}

bool TapGuard::active() const
{
    return m_installed && (!m_clock.isValid() || m_clock.elapsed() < kHoldMs);
}

void TapGuard::startClock(quint64 serial)
{
    if (serial != m_serial)
        return;
    m_clock.start();
    QTimer::singleShot(kHoldMs, this, [this, serial] {
        if (serial == m_serial)
            endIfDone();
    });
}

void TapGuard::endIfDone()
{
    if (!m_installed || m_releasePending)
        return;
    if (active()) {
        // A timer may come a little early: the rest of the hold.
        if (m_clock.isValid()) {
            const quint64 serial = m_serial;
            QTimer::singleShot(int(kHoldMs - m_clock.elapsed()) + 1, this, [this, serial] {
                if (serial == m_serial)
                    endIfDone();
            });
        }
        return;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool TapGuard::eventFilter(QObject*, QEvent* event)
{
    const Kind kind = kindOf(event->type());
    if (kind == Kind::Other)
        return false;
    auto* pointer = static_cast<QPointerEvent*>(event);
    if (kind != Kind::Press) {
        // Only the rest of a press held back is held back too.
        if (!m_releasePending)
            return false;
        if (kind == Kind::Release) {
            m_releasePending = false;
            endIfDone();
        }
        return true;
    }
    const QPoint at = pointer->pointCount() > 0 ? pointer->point(0).globalPosition().toPoint() : QPoint(-1, -1);
    const bool inside = std::any_of(m_area.cbegin(), m_area.cend(), [at](const QRect& r) { return r.contains(at); });
    if (!active() || !inside) {
        endIfDone();
        return false;
    }
    m_releasePending = true;
    // One press reaches its window and then the widget under it, each
    // delivery an event of the same type and time: it is written once.
    if (int(event->type()) != m_lastType || pointer->timestamp() != m_lastTime) {
        m_lastType = int(event->type());
        m_lastTime = pointer->timestamp();
        LOG(INFO) << "a press where " << m_what.toStdString() << " stood, just after it closed, reached nothing";
    }
    return true;
}
