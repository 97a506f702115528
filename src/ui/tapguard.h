#pragma once
// Presses meant for a box that has just closed. A tap on a box's button (or
// on its keypad's) closes it, and a second tap that follows it quickly lands
// on what is beneath, where a stored setting may be, or on the next box
// (the question after the password). While a hold lasts, a press inside one
// of its rectangles (screen coordinates: where the buttons stood) reaches
// nothing, nor does the rest of a press held back; each press held back is
// written to the log. A hold lasts until kHoldMs after the event loop next
// runs once it began, so that a slow screen opening beneath the box takes
// none of it.

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>

class TapGuard : public QObject
{
public:
    static constexpr int kHoldMs = 1000;

    // Presses inside `area` are held back from now on; `what` names what
    // stood there in the log ("the password box"). A new hold replaces the
    // one under way.
    static void hold(const QVector<QRect>& area, const QString& what);
    // A hold is under way (its area is still guarded).
    static bool holding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TapGuard();
    static TapGuard& instance();
    bool active() const;
    void startClock(quint64 serial);
    void endIfDone();

    QVector<QRect> m_area;
    QString m_what;
    QElapsedTimer m_clock; // invalid until the event loop ran after the hold began
    quint64 m_serial = 0;  // holds begun
    bool m_installed = false;
    bool m_releasePending = false; // a press was held back: its release is too
    int m_lastType = 0;
    quint64 m_lastTime = ~quint64(0);
};
