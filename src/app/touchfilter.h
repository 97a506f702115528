#pragma once
// The application-wide touch filter: every press (a touch down, and every
// move while touching) restarts the main window's logout and screen-off
// timers; a press on a dark screen switches it on and reaches no widget,
// nor does the rest of that touch (its release and the mouse events Qt
// makes from it). In no-camera mode a long press arms the touch
// calibration, which the release then runs. The window is reached as the
// installed TouchTarget; without one every event passes.

#include <QEvent>
#include <QObject>

class TouchFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool decide(int kind, QEvent* event);
    int m_lastType = 0;
    quint64 m_lastTime = ~quint64(0);
    bool m_lastResult = false;
    bool m_swallowing = false;   // the touch that woke the screen is still down
    bool m_twinRelease = false;  // ...and its mouse twin's release is still to come
};
