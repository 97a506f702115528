#pragma once
// Saves the production counters (ResultsStatistics::saveCount) on a thread
// of its own, with its own connection to the counter file, so that the end
// of a cycle never waits for the file. The GUI thread hands over a copy of
// the counters; the saves write absolute values, so a newer copy replaces
// one not yet written and the file always ends at the newest counts. A save
// that cannot be made (the file held by another process) is tried again
// every `retryMs` until it succeeds or a newer copy replaces it.
//
// flush() writes what is waiting and closes the connection: before the file
// is closed, moved or replaced (reboot, day rotation, restore) and at exit.
// The next save opens the file again.
//
// load() reads the stored counters on the same thread: the GUI thread never
// waits for a file another process holds. The owner saves nothing before
// they were read (a count not read is never written back) and adds what it
// counted meanwhile to them.
//
// Cycles the file cannot take now (a save that fails, the file held by
// another process, or cycles counted while the stored counters cannot be
// read) are not lost once keepUnsaved() named a side file: what they add to
// the file goes there at once, with the day of the file, so that neither a
// kill nor the end loses them, and the next load of that day's file adds it
// to the stored counters and writes them. Each keep adds its own part to the
// side file, with an id; the save that adds a part to the file (a later save
// of this run, or the next start's load) marks its id in the same
// transaction (CarriedTable), so a part is added once even when the program
// ends before the side file is removed.

#include "cycle/statistics/countallcamera.h"
#include "cycle/records/writerthread.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class StatisticsWriter : public WriterThread
{
public:
    using Loaded = std::function<void(const CountAllCamera& stored)>;
    // A part of the side file: the cycles one flush kept, and its id.
    struct Kept {
        QString id;
        CountAllCamera counts;
    };

    explicit StatisticsWriter(const QString& file, int retryMs = 1000);
    // Flushes, then ends the thread.
    ~StatisticsWriter() override;

    // Hands over a copy of `all`; returns at once.
    void save(const CountAllCamera& all);
    // Writes the newest copy still waiting (one try), then closes the
    // connection. False when a copy could not be written; it is dropped
    // with a log line, as the file is about to be closed or replaced.
    bool flush();
    // Reads the stored counters (all rows in one read) and hands them to
    // `done` on the writer's thread. While the file cannot be read (held by
    // another process) it is tried again every `retryMs`, with a log line
    // when the wait begins and one every `logEveryMs` after. A flush drops
    // a read not yet made (the file is about to be replaced), with a log line.
    void load(Loaded done, int logEveryMs = 10000);
    // Keeps the cycles the file cannot take in `carryFile`, as cycles of
    // `day` (the day the counter file belongs to); the next load of that
    // day's file adds them. A side file of another day is kept aside.
    void keepUnsaved(const QString& carryFile, const QString& day);
    // The counter file now belongs to `day` (a new day's file starts at
    // zero counts).
    void setDay(const QString& day);
    // The cycles counted since the start while the stored counters are not
    // read (nothing is saved then); kept in the side file at once while they
    // cannot be read, and by a flush that finds them unread.
    void countedUnread(const CountAllCamera& sinceStart);
    // A load was asked for and has not yet been made or dropped.
    bool loading() const;
    // A copy is waiting to be written (or being written).
    bool waiting() const;
    // Saves made and tries that failed, for diagnosis and tests.
    int written() const;
    int failed() const;

private:
    void run() override;
    // The steps of run, on the writer's thread only. Those given the lock
    // hold it on entry and on return and let it go around the file's work:
    // read the stored counters and hand them over (false: not read now);
    // write the waiting copy (kept for a retry, and in the side file, when
    // it fails); keep what a copy adds to m_base in the side file (false
    // when it is not kept; `delta` is what it adds); keep the cycles counted
    // unread in the side file; finish the flushes asked; wait for the next
    // work, the pause after a failed read or save.
    struct Worker;
    using Clock = std::chrono::steady_clock;
    bool loadStored(Worker& k, std::unique_lock<std::mutex>& lock);
    void writePending(Worker& k, std::unique_lock<std::mutex>& lock);
    bool keepBeyondBase(const CountAllCamera& all, std::unique_lock<std::mutex>& lock, CountAllCamera* delta);
    void keepUnread(std::unique_lock<std::mutex>& lock);
    void finishFlush(Worker& k, std::unique_lock<std::mutex>& lock);
    void waitForWork(std::unique_lock<std::mutex>& lock, bool& loadFailed);
    // Under the lock: cycles counted unread that the side file lacks, and
    // whether they are to be kept now.
    bool unreadLeft() const;
    bool unreadToKeep() const;
    // The file's work, without the lock.
    bool openFile(Worker& k);
    bool writeCounts(Worker& k, const CountAllCamera& all, const QStringList& carried = {});
    bool readStored(Worker& k, CountAllCamera& all);
    bool readCarried(Worker& k, QHash<QString, qint64>* carried);
    void closeFile(Worker& k);

    const QString m_file;
    const int m_retryMs;

    std::optional<CountAllCamera> m_pending;
    Loaded m_load;           // a read asked for and not yet made
    int m_loadLogEveryMs = 10000;
    bool m_writing = false;
    bool m_retrying = false;  // the pending copy failed its last try
    bool m_loadFailing = false;       // the last read of the stored counters failed
    Clock::time_point m_nextTry;      // of a failed read or save
    bool m_keeping = false;           // saves failed and went to the side file
    bool m_unreadKeepFailed = false;  // the last keep of cycles counted unread failed
    bool m_pendingKeepFailed = false; // the side file did not take the pending copy's cycles
    bool m_flushOk = true;
    int m_written = 0;
    int m_failed = 0;
    QString m_carryFile; // empty: cycles not written are dropped
    QString m_day;
    std::optional<CountAllCamera> m_base;       // what the file (with the side file) holds, when known
    std::optional<CountAllCamera> m_unread;     // counted while the stored counters are not read
    std::optional<CountAllCamera> m_unreadKept; // of those, already in the side file
    QStringList m_ownUnread;                    // the side file's parts of them
    QStringList m_keptThisRun; // the side file's parts the file will hold once written (marked by that save)
};
