#include "cycle/statisticswriter.h"

#include "cycle/resultsstatistics.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <glog/logging.h>

#include <atomic>
#include <chrono>

namespace {
QString connectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("dbRSWriter%1").arg(next++);
}
} // namespace

StatisticsWriter::StatisticsWriter(const QString& file, int retryMs)
    : m_file(file), m_connection(connectionName()), m_retryMs(retryMs)
{
    m_thread = std::thread([this] { run(); });
}

StatisticsWriter::~StatisticsWriter()
{
    flush();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StatisticsWriter::save(const CountAllCamera& all)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = all;
        m_retrying = false;
    }
    m_wake.notify_all();
}

bool StatisticsWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 ticket = ++m_flushAsked;
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_flushDone >= ticket; });
    return m_flushOk;
}

void StatisticsWriter::load(Loaded done, int logEveryMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_load = std::move(done);
        m_loadLogEveryMs = logEveryMs;
    }
    m_wake.notify_all();
}

bool StatisticsWriter::loading() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return bool(m_load);
}

bool StatisticsWriter::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.has_value() || m_writing;
}

int StatisticsWriter::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

int StatisticsWriter::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

// The writer thread's own state, on the stack of run and used by it alone.
// The connection belongs to this thread: made, used and removed here.
struct StatisticsWriter::Worker {
    bool open = false;
    // Since when a read of the stored counters has failed, and when its last
    // log line was (-1: none yet).
    QElapsedTimer loadWait;
    qint64 loadLogged = -1;
};

void StatisticsWriter::run()
{
    Worker k;
    std::unique_lock<std::mutex> lock(m_mutex);
    bool loadFailed = false; // the last read failed: the next waits for the pause
    for (;;) {
        if (m_load && !loadFailed && m_flushDone >= m_flushAsked && !m_stop) {
            loadFailed = !loadStored(k, lock);
            continue;
        }
        const bool flushing = m_flushDone < m_flushAsked;
        if (m_pending && (!m_retrying || flushing)) {
            writePending(k, lock);
            if (!flushing)
                continue;
        }
        if (m_flushDone < m_flushAsked) {
            finishFlush(k, lock);
            continue;
        }
        if (m_stop)
            break;
        waitForWork(lock, loadFailed);
    }
    lock.unlock();
    closeFile(k);
}

bool StatisticsWriter::loadStored(Worker& k, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    CountAllCamera stored;
    const bool ok = readStored(k, stored);
    lock.lock();
    if (ok && m_load) {
        Loaded done = std::move(m_load);
        m_load = nullptr;
        lock.unlock();
        done(stored);
        lock.lock();
    }
    return ok;
}

void StatisticsWriter::writePending(Worker& k, std::unique_lock<std::mutex>& lock)
{
    CountAllCamera all = std::move(*m_pending);
    m_pending.reset();
    m_writing = true;
    lock.unlock();
    const bool ok = writeCounts(k, all);
    lock.lock();
    m_writing = false;
    ok ? ++m_written : ++m_failed;
    if (!ok && !m_pending) {
        // Kept for the next try unless a newer copy came meanwhile.
        m_pending = std::move(all);
        m_retrying = true;
    }
}

// Drops what cannot wait for the file (a read not made, a copy not written)
// with a log line, closes the file and answers the flushes asked so far.
void StatisticsWriter::finishFlush(Worker& k, std::unique_lock<std::mutex>& lock)
{
    const quint64 asked = m_flushAsked;
    if (m_load) {
        LOG(WARNING) << "statistics: the stored counters were not read before the file was closed";
        m_load = nullptr;
    }
    m_flushOk = !m_pending;
    if (m_pending) {
        LOG(ERROR) << "statistics: counters could not be saved before the file was closed";
        m_pending.reset();
        m_retrying = false;
    }
    lock.unlock();
    closeFile(k);
    lock.lock();
    m_flushDone = asked;
    m_done.notify_all();
}

void StatisticsWriter::waitForWork(std::unique_lock<std::mutex>& lock, bool& loadFailed)
{
    if (loadFailed) {
        // The next read after the pause, or at once for a flush or the end.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_retryMs),
                        [&] { return m_stop || m_flushDone < m_flushAsked; });
        loadFailed = false;
        return;
    }
    if (m_retrying) {
        // A failed save: tried again after the pause, or at once when a
        // newer copy or a flush comes.
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(m_retryMs),
                             [&] { return !m_retrying || m_stop || m_flushDone < m_flushAsked; }))
            m_retrying = false;
    } else {
        m_wake.wait(lock, [&] { return m_pending || m_load || m_stop || m_flushDone < m_flushAsked; });
    }
}

bool StatisticsWriter::openFile(Worker& k)
{
    if (k.open)
        return true;
    // Opening would make an empty file where the counters are missing.
    if (!QFileInfo::exists(m_file))
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_file);
    // A read waits this long for another process's lock before it is tried again.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_retryMs));
    k.open = db.open();
    if (!k.open)
        LOG(WARNING) << "statistics: cannot open " << m_file.toStdString();
    return k.open;
}

bool StatisticsWriter::writeCounts(Worker& k, const CountAllCamera& all)
{
    if (!openFile(k))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    return ResultsStatistics::saveCount(all, query);
}

// The stored counters, when they can be read now; the wait for them is
// logged when it begins, every m_loadLogEveryMs after and when it ends.
bool StatisticsWriter::readStored(Worker& k, CountAllCamera& all)
{
    QString why = QStringLiteral("the file is missing");
    bool ok = openFile(k);
    if (ok) {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        ok = ResultsStatistics::readCount(all, query, &why);
    }
    if (!k.loadWait.isValid())
        k.loadWait.start();
    if (ok) {
        if (k.loadLogged >= 0)
            LOG(INFO) << "statistics: stored counters read after " << k.loadWait.elapsed() << " ms";
        k.loadWait.invalidate();
        k.loadLogged = -1;
        return true;
    }
    if (k.loadLogged < 0 || k.loadWait.elapsed() - k.loadLogged >= m_loadLogEveryMs) {
        LOG(WARNING) << "statistics: stored counters of " << m_file.toStdString() << " cannot be read ("
                     << why.toStdString() << "); nothing is saved until they are, cycles meanwhile are added";
        k.loadLogged = k.loadWait.elapsed();
    }
    return false;
}

void StatisticsWriter::closeFile(Worker& k)
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    k.open = false;
}
