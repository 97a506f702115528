#pragma once
// Writes the operation-record lines into "RECORD.db" on a thread of its own,
// with its own connection, so that the caller never waits for the file.
// Lines are kept in the order they came, each with its own time, and written
// once the file takes them: a file held by another process or a full disk
// keeps them waiting (tried again every `retryMs`, with a log line when the
// wait begins, one every `logEveryMs` after and one when it ends). At most
// `bound` lines wait; the lines beyond it are counted, with a log line when
// the bound is reached, and one record line in their place says how many
// were not kept and over what time.
//
// flush() tries once to write what waits and closes the connection: before
// the file is moved or replaced (the day's rotation) and at the end. What it
// cannot write stays waiting for the next file. Lines the file does not
// take (a try failed) go at once into the side file that keepUnsaved()
// named, each with its own time, and so does every line that comes while
// the file does not take them, so that a kill loses none; the next start
// writes them first. At the end (finish()) the lines still waiting go there
// too; without a side file, or when it cannot be written, they go to the
// log.
//
// The side file's lines come in parts, each with an id: the lines one end
// kept, or what is left of an earlier part. The transaction that writes a
// part's lines marks how many of them are in the record (CarriedTable), so
// a line is written once even when the program ends before the side file
// is removed, or before the lines of an earlier part are all in.

#include "cycle/records/writerthread.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <deque>

class RecordWriter : public WriterThread
{
public:
    struct Line {
        QDateTime time;
        QString level;
        QString text;
        int lost = 0; // > 0: in place of `lost` lines not kept, from `time` to `until`
        QDateTime until;
        QDateTime restFrom; // the first line counted while the marker was being written
        QString part;       // a line of the side file: its part, and its number in that part
        qint64 index = -1;
    };

    explicit RecordWriter(const QString& file, int bound = 10000, int retryMs = 1000, int logEveryMs = 10000);
    // Tries once more, logs what is still waiting, ends the thread.
    ~RecordWriter() override;

    // Any thread; returns at once. The line is queued to be written.
    void add(const QDateTime& time, const QString& level, const QString& text);
    // Waits for one try at what is waiting (at most the file's short lock
    // wait), then closes the connection. False when lines are still waiting.
    bool flush();
    // flush(), then the lines still waiting go into the side file (or,
    // failing that, to the log) and are dropped here.
    void finish();

    // Keeps the lines finish() cannot write in `sideFile`, as lines of `day`
    // (the day the record file belongs to), and takes the lines an earlier
    // run kept there: they are written first, in their order, and the side
    // file goes once they are all in the record. A side file of another day,
    // or one that cannot be read, is kept aside with a log line.
    void keepUnsaved(const QString& sideFile, const QString& day);
    // The record file now belongs to `day`.
    void setDay(const QString& day);

    // Lines waiting (a marker of lines not kept counts as one).
    int waiting() const;
    // Lines written and lines not kept since the start.
    int written() const;
    int dropped() const;

    // The record text of a marker of lines not kept.
    static QString lostText(const Line& marker);

private:
    void run() override;
    struct Worker;
    // Writes the lines of `batch` the record does not hold yet; `written`
    // and `before` count the lines (not markers) written now and the side
    // file's lines an earlier start wrote.
    bool writeBatch(Worker& k, const std::deque<Line>& batch, QString* why, int* written, int* before);
    bool openFile(Worker& k, QString* why);
    void closeFile(Worker& k);
    // The side file's lines, taken at the front of the waiting ones; with
    // the lock held on entry and on return, let go around the file's work.
    void takeSide(std::unique_lock<std::mutex>& lock);
    // Every line waiting into the side file, each of a part; lock as takeSide.
    void keepWaiting(std::unique_lock<std::mutex>& lock);
    // After `n` lines were written: the side file goes once none of its
    // lines wait. Lock as takeSide.
    void sideWritten(size_t n, std::unique_lock<std::mutex>& lock);

    const QString m_file;
    const int m_bound;
    const int m_retryMs;
    const int m_logEveryMs;

    std::deque<Line> m_lines;
    size_t m_inFlight = 0;   // the first lines, being written now
    bool m_retrying = false; // the last try failed: the next after the pause
    bool m_ending = false; // finish() takes what waits: no more tries
    int m_written = 0;
    int m_dropped = 0;
    QString m_sideFile; // empty: what the end cannot write goes to the log
    QString m_day;
    bool m_takeSide = false; // the side file is still to be read
    size_t m_sideHeld = 0;   // the first lines waiting, still in the side file
    bool m_sideNew = false;  // a line waits that the side file lacks
    bool m_sideStale = false;  // the side file holds a waiting line as it was (a marker counted on)
    bool m_keeping = false;    // lines the file did not take went to the side file
    bool m_keepFailed = false; // the last write of the side file failed
    std::chrono::steady_clock::time_point m_nextTry; // after a failed try
};
