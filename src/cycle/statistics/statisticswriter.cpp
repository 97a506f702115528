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
// The parts the side file `file` holds for `day`, putting one of another
// day or one that cannot be read aside with a line (false: nothing to add).
bool carryTake(const QString& file, const QString& day, QList<StatisticsWriter::Kept>& parts)
{
    if (file.isEmpty())
        return false;
    // A write the end of a run did not finish.
    const QString settled = SideFile::settle(file);
    if (!settled.isEmpty())
        LOG(WARNING) << "statistics: " << settled.toStdString();
    if (!QFileInfo::exists(file))
        return false;
    QByteArray bytes;
    QString why, keptDay;
    QList<StatisticsWriter::Kept> read;
    bool checked = false;
    const bool parsed = SideFile::read(file, &bytes, &why, &checked)
                        && keptFrom(QString::fromUtf8(bytes), checked, &keptDay, &read, &why);
    if (parsed && keptDay == day) {
        // An earlier version's side file: its cycles get an id, kept in the
        // file before they are added, so that they too are added once.
        bool named = true;
        for (StatisticsWriter::Kept& p : read)
            if (p.id.isEmpty()) {
                p.id = SideFile::newId();
                named = false;
            }
        if (!named && !SideFile::write(file, keptText(day, read), &why))
            LOG(WARNING) << "statistics: " << file.toStdString() << " cannot be given the ids of its parts ("
                         << why.toStdString() << "); a start that ends before it removes the file adds them again";
        parts = read;
        return true;
    }
    // Not this day's file (or not readable): kept aside, never added to
    // the wrong day.
    const QString aside = SideFile::keepAside(file, parsed ? keptDay : QStringLiteral("broken"));
    LOG(ERROR) << "statistics: " << file.toStdString() << " holds "
               << (parsed ? cyclesText(sum(read)).toStdString() + " of " + keptDay.toStdString()
                                + ", not of the file's day " + day.toStdString()
                          : "no readable counters" + (why.isEmpty() ? std::string() : " (" + why.toStdString() + ")"))
               << (aside.isEmpty() ? std::string("; it cannot be moved aside") : "; kept as " + aside.toStdString())
               << ", not added";
    return false;
}

// Adds `delta` to the side file `file` of `day` as a part of its own, with
// the ids of all its parts in `ids` and the new one in `id` (false when it
// cannot be written, with a line).
bool carryAdd(const QString& file, const QString& day, const CountAllCamera& delta, QStringList* ids, QString* id)
{
    QList<StatisticsWriter::Kept> parts;
    carryTake(file, day, parts);
    parts << StatisticsWriter::Kept{SideFile::newId(), delta};
    QString why;
    if (!SideFile::write(file, keptText(day, parts), &why)) {
        LOG(ERROR) << "statistics: " << file.toStdString() << " cannot be written: " << why.toStdString();
        return false;
    }
    ids->clear();
    for (const StatisticsWriter::Kept& p : std::as_const(parts))
        *ids << p.id;
    *id = parts.last().id;
    return true;
}

int cycles(const CountAllCamera& c)
{
    return c.ok + c.ng;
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
        m_pendingKeepFailed = false;
        // The owner's counters hold the stored ones again.
        m_unread.reset();
        m_unreadKept.reset();
        m_ownUnread.clear();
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
    m_ownUnread.clear();
    m_keptThisRun.clear();
}

void StatisticsWriter::countedUnread(const CountAllCamera& sinceStart)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unread = sinceStart;
        m_unreadKeepFailed = false;
    }
    m_wake.notify_all();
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
        if (unreadToKeep()) {
            keepUnread(lock);
            continue;
        }
        if (m_load && !loadFailed && !flushWaiting() && !m_stop) {
            loadFailed = !loadStored(k, lock);
            m_loadFailing = loadFailed;
            if (loadFailed)
                m_nextTry = Clock::now() + std::chrono::milliseconds(m_retryMs);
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
    const QString carryFile = m_carryFile;
    const QString day = m_day;
    const QStringList own = m_ownUnread;
    lock.unlock();
    CountAllCamera stored;
    bool ok = readStored(k, stored);
    // Cycles the owner counted in this run while the counters could not be
    // read, kept in the side file meanwhile: the owner adds them to what
    // is read and saves them, marking their parts.
    QList<Kept> ownParts;
    QStringList ids;
    bool keepFile = false;
    if (ok) {
        // Cycles an earlier run could not write are added now, and written,
        // each part once: one marked in the file was added by a start that
        // ended before it removed the side file.
        QList<Kept> parts;
        const bool kept = carryTake(carryFile, day, parts);
        QHash<QString, qint64> marked;
        if (kept)
            ok = readCarried(k, &marked);
        if (kept && ok) {
            QList<Kept> added, before;
            QStringList addedIds;
            for (const Kept& p : std::as_const(parts)) {
                ids << p.id;
                if (own.contains(p.id))
                    ownParts << p;
                else
                    (marked.contains(p.id) ? before : added) << p;
                if (!own.contains(p.id) && !marked.contains(p.id))
                    addedIds << p.id;
            }
            CountAllCamera total = stored;
            ResultsStatistics::addCount(total, sum(added));
            if (!added.isEmpty())
                ok = writeCounts(k, total, addedIds);
            if (ok) {
                keepFile = !ownParts.isEmpty();
                if (!keepFile)
                    QFile::remove(carryFile);
                if (!added.isEmpty())
                    LOG(WARNING) << "statistics: " << cyclesText(sum(added)).toStdString() << " kept in "
                                 << carryFile.toStdString() << " by an earlier run added to the stored counters";
                if (!before.isEmpty())
                    LOG(WARNING)
                        << "statistics: " << cyclesText(sum(before)).toStdString() << " kept in "
                        << carryFile.toStdString()
                        << " were added by an earlier start that ended before it removed the file; not added again";
                stored = total;
            }
        }
    }
    lock.lock();
    if (ok) {
        // What the file and the side file hold; the owner's first save
        // marks every part of the side file still there, and removes it.
        CountAllCamera base = stored;
        ResultsStatistics::addCount(base, sum(ownParts));
        m_base = base;
        if (keepFile && day == m_day)
            m_keptThisRun = ids;
    }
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
        if (m_keeping) {
            LOG(INFO) << "statistics: " << m_file.toStdString() << " takes the counters again";
            m_keeping = false;
        }
        return;
    }
    if (m_pending)
        return; // a newer copy came meanwhile: it is tried at once
    // Kept for the next try, and what the file lacks goes to the side file
    // now: a kill before the file takes it loses nothing.
    m_pending = all;
    m_retrying = true;
    m_nextTry = Clock::now() + std::chrono::milliseconds(m_retryMs);
    // A keep that failed (the side file cannot be written either) is
    // tried again with the next copy and at the flush, not at every try.
    if (m_pendingKeepFailed)
        return;
    CountAllCamera delta = zeroCounts();
    const bool inSide = keepBeyondBase(all, lock, &delta);
    m_pendingKeepFailed = !inSide && !m_carryFile.isEmpty() && m_base;
    if (!inSide || cycles(delta) == 0)
        return;
    LOG(WARNING) << "statistics: " << m_file.toStdString() << " does not take the counters now; "
                 << cyclesText(delta).toStdString() << " kept in " << m_carryFile.toStdString() << " until it does";
    m_keeping = true;
}

bool StatisticsWriter::keepBeyondBase(const CountAllCamera& all, std::unique_lock<std::mutex>& lock,
                                      CountAllCamera* delta)
{
    if (m_carryFile.isEmpty() || !m_base)
        return false;
    *delta = minus(all, *m_base);
    if (cycles(*delta) == 0)
        return true;
    const QString file = m_carryFile, day = m_day;
    lock.unlock();
    QStringList ids;
    QString id;
    const bool ok = carryAdd(file, day, *delta, &ids, &id);
    lock.lock();
    if (ok && day == m_day) {
        m_base = all;
        // Every part the side file holds now is in m_base.
        m_keptThisRun = ids;
    }
    return ok;
}

bool StatisticsWriter::unreadLeft() const
{
    return !m_carryFile.isEmpty() && m_unread && cycles(m_unreadKept ? minus(*m_unread, *m_unreadKept) : *m_unread) > 0;
}

bool StatisticsWriter::unreadToKeep() const
{
    // Not while a read of the stored counters is about to be made (the
    // owner then adds these cycles to them and saves them), nor again after
    // a failed write before the next cycle comes.
    return unreadLeft() && !m_unreadKeepFailed && !(m_load && !m_loadFailing);
}

void StatisticsWriter::keepUnread(std::unique_lock<std::mutex>& lock)
{
    // Counted while the stored counters are not read: none of these are
    // in the file.
    const CountAllCamera unread = *m_unread;
    const CountAllCamera delta = m_unreadKept ? minus(unread, *m_unreadKept) : unread;
    const QString file = m_carryFile, day = m_day;
    lock.unlock();
    QStringList ids;
    QString id;
    const bool ok = carryAdd(file, day, delta, &ids, &id);
    lock.lock();
    if (!ok) {
        LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
                   << " counted while the stored counters could not be read, not kept in " << file.toStdString()
                   << "; tried again with the next cycle and at the end";
        m_unreadKeepFailed = true;
        return;
    }
    LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
               << " counted while the stored counters could not be read; kept in " << file.toStdString()
               << " for the next start";
    if (day != m_day)
        return; // a new day's file: these belong to the day before
    if (!m_unread) {
        // The owner's counters hold the stored ones again (a save came):
        // the save, made after this, marks this part.
        m_keptThisRun = ids;
        return;
    }
    m_unreadKept = unread;
    m_ownUnread << id;
    if (m_base) {
        // Read meanwhile: the owner's first save holds these cycles too.
        ResultsStatistics::addCount(*m_base, delta);
        m_keptThisRun = ids;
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
        const CountAllCamera all = *m_pending;
        m_pending.reset();
        m_retrying = false;
        CountAllCamera delta = zeroCounts();
        if (keepBeyondBase(all, lock, &delta))
            LOG(ERROR) << "statistics: the counters could not be saved before the file was closed; "
                       << (cycles(delta) > 0 ? cyclesText(delta).toStdString() + " more are" : std::string("they are"))
                       << " kept in " << m_carryFile.toStdString() << " for the next start";
        else if (!m_carryFile.isEmpty() && m_base)
            LOG(ERROR) << "statistics: " << cyclesText(delta).toStdString()
                       << " could not be saved before the file was closed, nor kept in " << m_carryFile.toStdString();
        else
            LOG(ERROR) << "statistics: counters could not be saved before the file was closed";
    } else if (unreadLeft()) {
        keepUnread(lock);
    }
    lock.unlock();
    closeFile(k);
    lock.lock();
    flushAnswered(asked);
}

void StatisticsWriter::waitForWork(std::unique_lock<std::mutex>& lock, bool& loadFailed)
{
    // Cycles counted unread go to the side file at once, also in a pause.
    if (loadFailed) {
        // The next read after the pause, or at once for a flush or the end.
        if (!m_wake.wait_until(lock, m_nextTry, [&] { return m_stop || flushWaiting() || unreadToKeep(); }))
            loadFailed = false;
        return;
    }
    if (m_retrying) {
        // A failed save: tried again after the pause, or at once when a
        // newer copy or a flush comes.
        if (!m_wake.wait_until(lock, m_nextTry,
                               [&] { return !m_retrying || m_stop || flushWaiting() || unreadToKeep(); }))
            m_retrying = false;
    } else {
        m_wake.wait(lock, [&] { return m_pending || m_load || m_stop || flushWaiting() || unreadToKeep(); });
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

void StatisticsWriter::closeFile(Worker& k)
{
    closeConnection();
    k.open = false;
}
