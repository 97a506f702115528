#pragma once
// A writer caught in the middle of its commit: on a thread of its own with
// its own connection, a transaction changes every line of a table's column
// and adds as many again, and the connection's small cache spills the
// changed pages into the file itself, so the file on disk holds lines that
// are not committed while the writer keeps its lock (its journal beside it
// keeps the old pages). A copy of the file's bytes takes them, or half a
// tree; a consistent snapshot waits for the lock. The transaction is rolled
// back after `holdMs` or at release(): none of its lines is ever committed.

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

class HeldCommit
{
public:
    // Every line of `column` in `table` gets "held " in front, and as many
    // lines "held <n> ..." are added. The lines should be long (a hundred
    // characters or so), so that the changed pages are the file's own.
    HeldCommit(const QString& file, const QString& table, const QString& column, int holdMs);
    ~HeldCommit();
    HeldCommit(const HeldCommit&) = delete;
    HeldCommit& operator=(const HeldCommit&) = delete;

    // Waits until the lines are in the file under the writer's lock; false
    // when the transaction could not be made (the reason in the log).
    bool waitHeld();
    void release();

    // Reading a copy on a connection of its own: the answer of
    // "pragma integrity_check" ("ok" for a whole file, the error otherwise),
    // and the first column of a query's rows.
    static QString integrity(const QString& file);
    static QStringList values(const QString& file, const QString& select);

private:
    void run(const QString& file, const QString& table, const QString& column, int holdMs);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    enum class State { Starting, Held, Failed, Released } m_state = State::Starting;
    std::thread m_thread;
};
