#pragma once
// What a writer with a thread and a database connection of its own is made
// of: the thread, the lock over what the callers hand over, the wake for the
// thread, the answer to the callers that wait, the flushes asked and
// answered, the stop, and the connection's name. A writer derives from it
// and writes run(), the thread's loop: it holds m_mutex over the shared
// state, lets it go around the file's work, reaches no callback and no
// signal while it holds it, and makes, uses and removes the connection on
// the thread alone.
//
//   RecordWriter::RecordWriter(...) : WriterThread("dbRecordWriter") { ...; start(); }
//   RecordWriter::~RecordWriter() { finish(); stop(); }

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

class WriterThread
{
public:
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

protected:
    // The connection is named `prefix` with a number of its own.
    explicit WriterThread(const char* prefix);
    // The derived writer has stopped the thread (stop()); a thread still
    // running ends the process here (std::thread).
    virtual ~WriterThread() = default;

    // The thread's loop; it ends once m_stop is set and its work is done.
    virtual void run() = 0;
    // Starts the thread on run(): the last step of the derived constructor.
    void start();
    // Sets m_stop, wakes the thread and waits for its end: the derived
    // destructor's last step, so that the thread never outlives its state.
    void stop();

    // A caller's flush: asks for one and waits until the thread answered
    // it. `lock` holds m_mutex on entry and on return.
    void flushAndWait(std::unique_lock<std::mutex>& lock);
    // On the thread, under the lock: a flush asked and not yet answered,
    // the last one asked, and the answer to the flushes up to `asked`.
    bool flushWaiting() const { return m_flushDone < m_flushAsked; }
    quint64 flushesAsked() const { return m_flushAsked; }
    void flushAnswered(quint64 asked);
    // On the thread: closes and removes the connection.
    void closeConnection();

    const QString m_connection;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_stop = false;

private:
    quint64 m_flushAsked = 0;
    quint64 m_flushDone = 0;
    std::thread m_thread;
};
