/*
 * Passes counter copies from the calling thread to a writing thread through a single slot,
 * m_pending, guarded by the mutex of the base class. save() fills the slot and wakes run(), which
 * empties it through writePending(); a failed copy goes back into the slot with a time for its
 * next try.
 */
#include "cycle/statistics/countfilewriter.h"

#include "cycle/statistics/countfile.h"

#include <glog/logging.h>

#include <algorithm>

CountFileWriter::CountFileWriter(const QString& file, int retryMs)
    : WriterThread("countFileWriter"), m_file(file), m_retryMs(retryMs)
{
    start();
}

CountFileWriter::~CountFileWriter()
{
    // The flush needs the thread still running. The thread is ended here because run() uses
    // members of this class, which are gone once the base destructor runs.
    if (!flush()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pending)
            LOG(ERROR) << "counters not written into " << m_file.toStdString()
                       << " before the end: " << CountFile::text(m_pending->all, m_pending->fail).toStdString();
    }
    stop();
}

void CountFileWriter::save(const int all[8], const int fail[8])
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Counts c;
        std::copy(all, all + 8, c.all);
        std::copy(fail, fail + 8, c.fail);
        m_pending = c;
        // A new copy does not wait out the retry pause of the one it replaces.
        m_retrying = false;
    }
    m_wake.notify_all();
}

bool CountFileWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    flushAndWait(lock);
    return m_flushOk;
}

int CountFileWriter::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

void CountFileWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const bool flushing = flushWaiting();
        // A copy in its retry pause is passed over, unless a flush asks for a try now.
        if (m_pending && (!m_retrying || flushing)) {
            writePending(lock);
            // The lock was released during the write, so the state is looked at afresh. With a
            // flush waiting, the loop goes on to answer it even after a failure.
            if (!flushing)
                continue;
        }
        if (flushWaiting()) {
            m_flushOk = !m_pending;
            flushAnswered(flushesAsked());
            continue;
        }
        if (m_stop)
            break;
        if (m_retrying) {
            // False means the time ran out with nothing else to do; clearing the flag makes the
            // next pass try the copy again.
            if (!m_wake.wait_until(lock, m_nextTry, [&] { return !m_retrying || m_stop || flushWaiting(); }))
                m_retrying = false;
        } else {
            m_wake.wait(lock, [&] { return m_pending || m_stop || flushWaiting(); });
        }
    }
}

void CountFileWriter::writePending(std::unique_lock<std::mutex>& lock)
{
    const Counts c = *m_pending;
    // Emptied before the lock goes, so that a copy found here after the write can only be a newer
    // one.
    m_pending.reset();
    lock.unlock();
    QString why;
    const bool ok = CountFile::write(c.all, c.fail, m_file, &why);
    lock.lock();
    if (ok) {
        ++m_written;
        if (m_failing)
            LOG(INFO) << m_file.toStdString() << " takes the counters again";
        m_failing = false;
        return;
    }
    if (!m_failing)
        LOG(ERROR) << "cannot write " << m_file.toStdString() << " (" << why.toStdString()
                   << "); the counters are kept and written once it takes them";
    m_failing = true;
    if (!m_pending) {
        m_pending = c;
        m_retrying = true;
        m_nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_retryMs);
    }
}
