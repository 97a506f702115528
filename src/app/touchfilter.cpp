#include "app/touchfilter.h"

#include "cycle/window/touchtarget.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWindow>

namespace {
enum class Kind { Other, Press, Release };

Kind kindOf(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // Only a left button held counts as a touch.
        const auto* m = static_cast<const QMouseEvent*>(e);
        if (m->buttons() == Qt::LeftButton)
            return Kind::Press;
        return e->type() == QEvent::MouseMove ? Kind::Other : Kind::Release;
    }
    case QEvent::MouseButtonRelease:
        return Kind::Release;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return Kind::Press;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return Kind::Release;
    default:
        return Kind::Other;
    }
}
} // namespace

bool TouchFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!TouchTarget::installed())
        return false;
    const Kind kind = kindOf(event);
    if (kind == Kind::Other)
        return false;
    // One touch reaches its window and then the widgets under it, each
    // delivery a new event of the same type and time: it counts once.
    const auto* input = static_cast<const QInputEvent*>(event);
    if (input->type() == m_lastType && input->timestamp() == m_lastTime)
        return m_lastResult;
    m_lastType = input->type();
    m_lastTime = input->timestamp();
    m_lastResult = decide(int(kind), event);
    return m_lastResult;
}

bool TouchFilter::decide(int kindValue, QEvent* event)
{
    const Kind kind = Kind(kindValue);
    const bool mouse = event->type() != QEvent::TouchBegin && event->type() != QEvent::TouchUpdate &&
                       event->type() != QEvent::TouchEnd && event->type() != QEvent::TouchCancel;
    const bool twin = mouse && static_cast<QMouseEvent*>(event)->source() != Qt::MouseEventNotSynthesized;
    if (kind == Kind::Release) {
        const bool swallow = m_swallowing || (m_twinRelease && twin);
        if (!mouse) {
            // The mouse release Qt makes from this touch end comes next.
            m_twinRelease = m_swallowing;
            m_swallowing = false;
        } else {
            m_swallowing = m_twinRelease = false;
        }
        TouchTarget::instance().touchRelease();
        return swallow;
    }
    if (!twin)
        m_twinRelease = false;
    const bool woke = TouchTarget::instance().touchPress();
    if (woke)
        m_swallowing = true;
    return m_swallowing;
}
