#pragma once
// A save that must not be lost: tried at once and, when it cannot be made
// (its file held by another process), kept and tried again every second on
// the owner's thread until it succeeds. The saves it takes write absolute
// values (counters, minutes), so a newer save replaces one still waiting.

#include <QObject>
#include <QTimer>

#include <functional>

class RetriedSave : public QObject
{
public:
    using Attempt = std::function<bool()>;

    explicit RetriedSave(QObject* parent = nullptr, int retryMs = 1000);

    // Tries `attempt` now; false when it is kept for later.
    bool save(Attempt attempt);
    // A save is waiting for its next try.
    bool waiting() const { return bool(m_pending); }

private:
    void retry();

    Attempt m_pending;
    QTimer m_timer;
};
