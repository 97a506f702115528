#include "cycle/statistics/statisticswriter.h"

#include "cycle/statistics/resultsstatistics.h"
#include "store/carriedtable.h"
#include "store/sidefile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <glog/logging.h>

#include <algorithm>
#include <chrono>

namespace {
// a - b, counter by counter.
CountAllCamera minus(CountAllCamera a, const CountAllCamera& b)
{
    auto subtract = [](QList<CountDetect>& to, const QList<CountDetect>& from) {
        for (int d = 0; d < to.size() && d < from.size(); ++d) {
            to[d].ok -= from[d].ok;
            to[d].ng -= from[d].ng;
        }
    };
    a.ok -= b.ok;
    a.ng -= b.ng;
    subtract(a.detect, b.detect);
    for (int c = 0; c < a.camera.size() && c < b.camera.size(); ++c) {
        a.camera[c].ok -= b.camera[c].ok;
        a.camera[c].ng -= b.camera[c].ng;
        subtract(a.camera[c].detect, b.camera[c].detect);
    }
    return a;
}

CountAllCamera zeroCounts()
{
    CountAllCamera zero;
    ResultsStatistics::initStuCountAllCamera(zero);
    return zero;
}

QString cyclesText(const CountAllCamera& c)
{
    return QStringLiteral("%1 cycles (%2 OK / %3 NG)").arg(c.ok + c.ng).arg(c.ok).arg(c.ng);
}

CountAllCamera sum(const QList<StatisticsWriter::Kept>& parts)
{
    CountAllCamera total = zeroCounts();
    for (const auto& p : parts)
        ResultsStatistics::addCount(total, p.counts);
    return total;
}

// The side file: "day|yyyy-MM-dd", then each part as "part|<id>" and its
// counters (ResultsStatistics::countsText), then its check line. One of an
// earlier version has no part lines and no check line: its counters are
// one part without an id.
QByteArray keptText(const QString& day, const QList<StatisticsWriter::Kept>& parts)
{
    QString text = QStringLiteral("day|%1\n").arg(day);
    for (const auto& p : parts)
        text += QStringLiteral("part|%1\n").arg(p.id) + ResultsStatistics::countsText(p.counts);
    return text.toUtf8();
}

// `checked`: the file ended in its check line. Without one, a file with
// parts was cut short (this version always writes the line), and one of an
// earlier version is taken only with every row whole.
bool keptFrom(const QString& text, bool checked, QString* day, QList<StatisticsWriter::Kept>* parts, QString* why)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || !lines[0].startsWith(QLatin1String("day|"))) {
        *why = QStringLiteral("no day line");
        return false;
    }
    *day = lines.takeFirst().mid(4);
    const bool parted = std::any_of(lines.cbegin(), lines.cend(),
                                    [](const QString& l) { return l.startsWith(QLatin1String("part|")); });
    if (!checked && parted) {
        *why = QStringLiteral("its parts end without the check line: it was cut short");
        return false;
    }
    QList<StatisticsWriter::Kept> read;
    QString id;
    QStringList rows;
    bool started = false; // rows before any part line: an earlier version's file
    auto close = [&] {
        StatisticsWriter::Kept part{id, zeroCounts()};
        const QString counts = rows.join(QLatin1Char('\n'));
        if (!checked && !ResultsStatistics::countsTextWhole(counts)) {
            *why = QStringLiteral("a row of its counters is missing or cut short");
            return false;
        }
        if (!ResultsStatistics::countsFromText(counts, part.counts)) {
            *why = QStringLiteral("a row is not a row of counters");
            return false;
        }
        read << part;
        return true;
    };
    for (const QString& line : std::as_const(lines)) {
        if (line.startsWith(QLatin1String("part|"))) {
            if ((started || !rows.isEmpty()) && !close())
                return false;
            id = line.mid(5);
            rows.clear();
            started = true;
            if (id.isEmpty()) {
                *why = QStringLiteral("a part without its id");
                return false;
            }
        } else if (!line.isEmpty()) {
            rows << line;
        }
    }
    if ((started || !rows.isEmpty() || !checked) && !close())
        return false;
    *parts = read;
    return true;
}
} // namespace

StatisticsWriter::StatisticsWriter(const QString& file, int retryMs)
    : WriterThread("dbRSWriter"), m_file(file), m_retryMs(retryMs)
{
    start();
}

StatisticsWriter::~StatisticsWriter()
{
    flush();
    stop();
}

void StatisticsWriter::save(const CountAllCamera& all)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = all;
        m_retrying = false;
        // The owner's counters hold the stored ones again.
        m_unread.reset();
        m_unreadKept.reset();
    }
    m_wake.notify_all();
}

bool StatisticsWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    flushAndWait(lock);
    return m_flushOk;
}

void StatisticsWriter::keepUnsaved(const QString& carryFile, const QString& day)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_carryFile = carryFile;
    m_day = day;
}

void StatisticsWriter::setDay(const QString& day)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (day == m_day)
        return;
    m_day = day;
    m_base = zeroCounts();
    m_unread.reset();
    m_unreadKept.reset();
    m_keptThisRun.clear();
}

void StatisticsWriter::countedUnread(const CountAllCamera& sinceStart)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unread = sinceStart;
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
        if (m_load && !loadFailed && !flushWaiting() && !m_stop) {
            loadFailed = !loadStored(k, lock);
            continue;
        }
        const bool flushing = flushWaiting();
        if (m_pending && (!m_retrying || flushing)) {
            writePending(k, lock);
            if (!flushing)
                continue;
        }
        if (flushWaiting()) {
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
    bool ok = readStored(k, stored);
    if (ok) {
        // Cycles an earlier run could not write are added now, and written,
        // each part once: one marked in the file was added by a start that
        // ended before it removed the side file.
        QList<Kept> parts;
        lock.lock();
        const bool kept = carryTake(parts);
        lock.unlock();
        QHash<QString, qint64> marked;
        if (kept)
            ok = readCarried(k, &marked);
        if (kept && ok) {
            QList<Kept> added, before;
            QStringList ids;
            for (const Kept& p : std::as_const(parts)) {
                (marked.contains(p.id) ? before : added) << p;
                if (!marked.contains(p.id))
                    ids << p.id;
            }
            CountAllCamera total = stored;
            ResultsStatistics::addCount(total, sum(added));
            if (!added.isEmpty())
                ok = writeCounts(k, total, ids);
            lock.lock();
            if (ok) {
                QFile::remove(m_carryFile);
                if (!added.isEmpty())
                    LOG(WARNING) << "statistics: " << cyclesText(sum(added)).toStdString() << " kept in "
                                 << m_carryFile.toStdString() << " by an earlier run added to the stored counters";
                if (!before.isEmpty())
                    LOG(WARNING) << "statistics: " << cyclesText(sum(before)).toStdString() << " kept in "
                                 << m_carryFile.toStdString()
                                 << " were added by an earlier start that ended before it removed the file; not added again";
                stored = total;
            }
            lock.unlock();
        }
    }
    lock.lock();
    if (ok)
        m_base = stored;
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
    // The file holds, once this is written, what the side file kept of this
    // run: its parts are marked in the same save.
    const QStringList kept = m_keptThisRun;
    lock.unlock();
    const bool ok = writeCounts(k, all, kept);
    lock.lock();
    m_writing = false;
    ok ? ++m_written : ++m_failed;
    if (ok) {
        m_base = all;
        if (!kept.isEmpty() && kept == m_keptThisRun) {
            if (QFile::remove(m_carryFile))
                LOG(INFO) << "statistics: the cycles kept in " << m_carryFile.toStdString() << " are saved";
            m_keptThisRun.clear();
        }
    }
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
    const quint64 asked = flushesAsked();
    if (m_load) {
        LOG(WARNING) << "statistics: the stored counters were not read before the file was closed";
        m_load = nullptr;
    }
    m_flushOk = !m_pending;
    if (m_pending) {
        // What the file lacks goes to the side file for the next start.
        if (!m_carryFile.isEmpty() && m_base) {
            const CountAllCamera delta = minus(*m_pending, *m_base);
            QStringList ids;
            if (carryAdd(delta, &ids)) {
                LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
                           << " could not be saved before the file was closed; kept in " << m_carryFile.toStdString()
                           << " for the next start";
                m_base = *m_pending;
                // Every part the side file holds now is in m_base.
                m_keptThisRun = ids;
            } else {
                LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
                           << " could not be saved before the file was closed, nor kept in "
                           << m_carryFile.toStdString();
            }
        } else {
            LOG(ERROR) << "statistics: counters could not be saved before the file was closed";
        }
        m_pending.reset();
        m_retrying = false;
    } else if (m_unread && !m_carryFile.isEmpty()) {
        // Counted while the stored counters were not read: none of these
        // are in the file.
        const CountAllCamera delta = m_unreadKept ? minus(*m_unread, *m_unreadKept) : *m_unread;
        QStringList ids;
        if (delta.ok + delta.ng > 0) {
            if (carryAdd(delta, &ids)) {
                LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
                           << " counted while the stored counters could not be read; kept in "
                           << m_carryFile.toStdString() << " for the next start";
                m_unreadKept = *m_unread;
            } else {
                LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
                           << " counted while the stored counters could not be read, not kept in "
                           << m_carryFile.toStdString();
            }
        }
    }
    lock.unlock();
    closeFile(k);
    lock.lock();
    flushAnswered(asked);
}

void StatisticsWriter::waitForWork(std::unique_lock<std::mutex>& lock, bool& loadFailed)
{
    if (loadFailed) {
        // The next read after the pause, or at once for a flush or the end.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_retryMs),
                        [&] { return m_stop || flushWaiting(); });
        loadFailed = false;
        return;
    }
    if (m_retrying) {
        // A failed save: tried again after the pause, or at once when a
        // newer copy or a flush comes.
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(m_retryMs),
                             [&] { return !m_retrying || m_stop || flushWaiting(); }))
            m_retrying = false;
    } else {
        m_wake.wait(lock, [&] { return m_pending || m_load || m_stop || flushWaiting(); });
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

bool StatisticsWriter::writeCounts(Worker& k, const CountAllCamera& all, const QStringList& carried)
{
    if (!openFile(k))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    return ResultsStatistics::saveCount(all, query, carried);
}

// The parts of side files the file holds already.
bool StatisticsWriter::readCarried(Worker& k, QHash<QString, qint64>* carried)
{
    QString why = QStringLiteral("the file is missing");
    bool ok = openFile(k);
    if (ok) {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        ok = CarriedTable::read(query, carried, &why);
    }
    if (!ok)
        LOG(WARNING) << "statistics: what " << m_file.toStdString() << " holds of " << m_carryFile.toStdString()
                     << " cannot be read now (" << why.toStdString() << "); read again before it is added";
    return ok;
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

bool StatisticsWriter::carryAdd(const CountAllCamera& delta, QStringList* ids)
{
    QList<Kept> parts;
    carryTake(parts);
    parts << Kept{SideFile::newId(), delta};
    QString why;
    if (!SideFile::write(m_carryFile, keptText(m_day, parts), &why)) {
        LOG(ERROR) << "statistics: " << m_carryFile.toStdString() << " cannot be written: " << why.toStdString();
        return false;
    }
    ids->clear();
    for (const Kept& p : std::as_const(parts))
        *ids << p.id;
    return true;
}

bool StatisticsWriter::carryTake(QList<Kept>& parts)
{
    if (m_carryFile.isEmpty())
        return false;
    // A write the end of a run did not finish.
    const QString settled = SideFile::settle(m_carryFile);
    if (!settled.isEmpty())
        LOG(WARNING) << "statistics: " << settled.toStdString();
    if (!QFileInfo::exists(m_carryFile))
        return false;
    QByteArray bytes;
    QString why, day;
    QList<Kept> read;
    bool checked = false;
    const bool parsed = SideFile::read(m_carryFile, &bytes, &why, &checked)
                        && keptFrom(QString::fromUtf8(bytes), checked, &day, &read, &why);
    if (parsed && day == m_day) {
        // An earlier version's side file: its cycles get an id, kept in the
        // file before they are added, so that they too are added once.
        bool named = true;
        for (Kept& p : read)
            if (p.id.isEmpty()) {
                p.id = SideFile::newId();
                named = false;
            }
        if (!named && !SideFile::write(m_carryFile, keptText(m_day, read), &why))
            LOG(WARNING) << "statistics: " << m_carryFile.toStdString() << " cannot be given the ids of its parts ("
                         << why.toStdString() << "); a start that ends before it removes the file adds them again";
        parts = read;
        return true;
    }
    // Not this day's file (or not readable): kept aside, never added to
    // the wrong day.
    const QString aside = SideFile::keepAside(m_carryFile, parsed ? day : QStringLiteral("broken"));
    LOG(ERROR) << "statistics: " << m_carryFile.toStdString() << " holds "
               << (parsed ? cyclesText(sum(read)).toStdString() + " of " + day.toStdString() + ", not of the file's day "
                                + m_day.toStdString()
                          : "no readable counters" + (why.isEmpty() ? std::string() : " (" + why.toStdString() + ")"))
               << (aside.isEmpty() ? std::string("; it cannot be moved aside") : "; kept as " + aside.toStdString())
               << ", not added";
    return false;
}

void StatisticsWriter::closeFile(Worker& k)
{
    closeConnection();
    k.open = false;
}
