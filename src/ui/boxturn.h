#pragma once
// One box at a time. A box whose modal loop runs is open: it keeps the words
// it was asked with and is not asked again until it is closed. setText on an
// open box leaves its words alone, and exec() of an open box answers NO at
// once without showing anything; each refusal writes a log line with both
// texts. What comes up while a box is open without a touch on that box (a
// question of the cycle's poll or of a timer, a warning while the warning
// box is open) waits for its turn with whenFree: it runs from the event
// loop once no box is open, in the order it was queued, never inside the
// call that queues it. A box that merely shows a notice (made visible
// without its loop) is not open.

#include <QString>
#include <functional>

class QDialog;
class QObject;

class BoxTurn
{
public:
    // A box's modal loop runs, or another modal window is shown (a
    // dialog's own, the progress of long work).
    static bool busy();
    // `box` runs its modal loop now.
    static bool isOpen(const QDialog* box);

    // Runs `work` from the event loop once no box is open; dropped when
    // `context` goes first. `what` names it in the log when it has to wait.
    static void whenFree(QObject* context, std::function<void()> work, const QString& what);
    // Work queued and not run yet.
    static int waiting();

    // Used by the boxes: the modal loop of `box` begins and ends.
    static void entered(QDialog* box);
    static void left(QDialog* box);

    static constexpr int kPollMs = 20; // how often waiting work looks again while a box is open
};
