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
// Cycles a flush cannot write (the file still held, or not yet read, at the
// end of a run) are not lost once keepUnsaved() named a side file: what they
// add to the file goes there, with the day of the file, and the next load of
// that day's file adds it to the stored counters and writes them. Each flush
// adds its own part to the side file, with an id; the save that adds a part
// to the file marks its id in the same transaction (CarriedTable), so a part
// is added once even when the program ends before the side file is removed.

#include "cycle/statistics/countallcamera.h"
#include "cycle/records/writerthread.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
    // Keeps the cycles a flush cannot write in `carryFile`, as cycles of
    // `day` (the day the counter file belongs to); the next load of that
    // day's file adds them. A side file of another day is kept aside.
    void keepUnsaved(const QString& carryFile, const QString& day);
    // The counter file now belongs to `day` (a new day's file starts at
    // zero counts).
    void setDay(const QString& day);
    // The cycles counted since the start while the stored counters are not
    // read (nothing is saved then); kept by a flush that finds them unread.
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
    // write the waiting copy (kept for a retry when it fails); finish the
    // flushes asked; wait for the next work, the pause after a failed read
    // or save.
    struct Worker;
    bool loadStored(Worker& k, std::unique_lock<std::mutex>& lock);
    void writePending(Worker& k, std::unique_lock<std::mutex>& lock);
    void finishFlush(Worker& k, std::unique_lock<std::mutex>& lock);
    void waitForWork(std::unique_lock<std::mutex>& lock, bool& loadFailed);
    // The file's work, without the lock.
    bool openFile(Worker& k);
    bool writeCounts(Worker& k, const CountAllCamera& all, const QStringList& carried = {});
    bool readStored(Worker& k, CountAllCamera& all);
    bool readCarried(Worker& k, QHash<QString, qint64>* carried);
    void closeFile(Worker& k);
    // The side file: adds `delta` to it as a part of its own (false when it
    // cannot be written), with the ids of all its parts in `ids`; takes the
    // parts it holds for the current day, putting one of another day or one
    // that cannot be read aside (false: nothing to add).
    bool carryAdd(const CountAllCamera& delta, QStringList* ids);
    bool carryTake(QList<Kept>& parts);

    const QString m_file;
    const int m_retryMs;

    std::optional<CountAllCamera> m_pending;
    Loaded m_load;           // a read asked for and not yet made
    int m_loadLogEveryMs = 10000;
    bool m_writing = false;
    bool m_retrying = false;  // the pending copy failed its last try
    bool m_flushOk = true;
    int m_written = 0;
    int m_failed = 0;
    QString m_carryFile; // empty: cycles not written are dropped
    QString m_day;
    std::optional<CountAllCamera> m_base;       // what the file (with the side file) holds, when known
    std::optional<CountAllCamera> m_unread;     // counted while the stored counters are not read
    std::optional<CountAllCamera> m_unreadKept; // of those, already in the side file
    QStringList m_keptThisRun; // the side file's parts the file will hold once written (marked by that save)
};
