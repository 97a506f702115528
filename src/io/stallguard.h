#pragma once
// The IO thread's watch over the cycle's poll. The poll runs on the GUI
// thread; after each pass it counts the pass and says within how many
// milliseconds the next one comes (3 ms, 3000 ms while a camera is lost).
// On every pass of its own the IO thread hands the guard its clock and the
// count it finds. When the poll has been silent for longer than it promised
// plus a margin, the guard engages: the IO thread then drives allow-clamp
// withheld, whatever the cycle's last word said, because a mould that opens
// now would not be seen. The first pass of the poll after that lets go, and
// the cycle's own word holds again.
//
// The silence is counted on the IO thread's passes, each counting at most
// MaxPassCreditMs: when the whole process was held (a loaded computer, a
// stopped process), the IO thread may wake before the GUI thread had its
// turn, and its own long gap is not taken for a stall of the poll.
//
// Margin: the GUI thread also does long work of its own between two passes
// (the engines of a detection, a screen being built, a store written). That
// must not withhold the clamp over a healthy machine, while a mould that
// opens during a stall must be covered before the machine could close it;
// a machine keeps its mould open for a second and more (ejection, the
// trigger delays of the detections), so half a second is both.

#include <QtGlobal>

class StallGuard
{
public:
    static constexpr qint64 MarginMs = 500;
    static constexpr qint64 MaxPassCreditMs = 50;

    enum class Change { None, Engaged, Released };

    // One pass of the IO thread at `nowMs` on its own steady clock, finding
    // the poll's pass count `pollPasses` and the promise of its last pass. A
    // count of 0 means the poll has never run: the guard stays off (nothing
    // runs a cycle over this board).
    Change pass(qint64 nowMs, quint64 pollPasses, int promiseMs);

    bool engaged() const { return m_engaged; }
    // Time on the IO thread's clock since the poll was last seen to run.
    qint64 silentMs() const { return m_now - m_seenAt; }
    // The silence that the poll's last pass ended.
    qint64 lastSilenceMs() const { return m_lastSilence; }
    // The silence after which the guard engages, for a promise.
    static qint64 limitMs(int promiseMs) { return qMax(promiseMs, 0) + MarginMs; }

private:
    bool m_started = false;
    bool m_engaged = false;
    quint64 m_seen = 0;   // the poll's count at the last change
    qint64 m_now = 0;     // clock of the last pass
    qint64 m_seenAt = 0;  // clock when the count last changed
    qint64 m_counted = 0; // silence counted since then
    qint64 m_lastSilence = 0;
};
