#include "cycle/records/recordwriter.h"

#include "cycle/records/operationrecord.h"
#include "store/carriedtable.h"
#include "store/sidefile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <glog/logging.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace {
constexpr size_t kBatch = 200;   // lines in one transaction
constexpr int kLockWaitMs = 150; // longest wait for the file's lock in one try

// The file's identity, to see that it was moved or replaced meanwhile.
bool identity(const QString& file, dev_t* dev, ino_t* ino)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

// The side file: {"day": "yyyy-MM-dd", "parts": [{"id", "from", "lines":
// [{"time", "level", "text"}, ...]}, ...]}, each time with its date and
// milliseconds; a part's lines are its lines from number "from" on. A
// marker of lines not kept is kept as its record text. One of an earlier
// version has "lines" in place of "parts": one part without an id.
QJsonObject lineObject(const RecordWriter::Line& l)
{
    return QJsonObject{{QStringLiteral("time"), l.time.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("level"), l.level},
                       {QStringLiteral("text"), l.lost ? RecordWriter::lostText(l) : l.text}};
}

// Lines not yet of a part (this run's, not kept before) get one of their
// own, a new one for each run of them, numbered from 0.
void nameParts(std::deque<RecordWriter::Line>& lines)
{
    QString id;
    qint64 next = 0;
    for (RecordWriter::Line& l : lines) {
        if (!l.part.isEmpty()) {
            id.clear();
            continue;
        }
        if (id.isEmpty()) {
            id = SideFile::newId();
            next = 0;
        }
        l.part = id;
        l.index = next++;
    }
}

// The side file of `lines`, each of a part (nameParts).
QByteArray sideText(const std::deque<RecordWriter::Line>& lines, const QString& day)
{
    QJsonArray parts;
    QString id;
    qint64 from = 0;
    QJsonArray list;
    auto close = [&] {
        if (!list.isEmpty())
            parts.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("from"), from},
                                     {QStringLiteral("lines"), list}});
        list = QJsonArray();
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const RecordWriter::Line& l = lines[i];
        if (i == 0 || lines[i - 1].part != l.part) {
            close();
            id = l.part;
            from = l.index;
        }
        list.append(lineObject(l));
    }
    close();
    return QJsonDocument(QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("parts"), parts}}).toJson();
}

bool readLines(const QJsonArray& list, const QString& part, qint64 from, std::deque<RecordWriter::Line>* lines,
               QString* why)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list[i].toObject();
        const QDateTime time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        if (!time.isValid() || !o.value(QStringLiteral("level")).isString()
            || !o.value(QStringLiteral("text")).isString()) {
            *why = QStringLiteral("line %1 unreadable").arg(lines->size() + 1);
            return false;
        }
        lines->push_back(RecordWriter::Line{time, o.value(QStringLiteral("level")).toString(),
                                            o.value(QStringLiteral("text")).toString(), 0, QDateTime(), QDateTime(),
                                            part, from + i});
    }
    return true;
}

bool sideLines(const QByteArray& bytes, QString* day, std::deque<RecordWriter::Line>* lines, QString* why)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject top = doc.object();
    const bool parted = top.value(QStringLiteral("parts")).isArray();
    if (error.error != QJsonParseError::NoError || !top.value(QStringLiteral("day")).isString()
        || !(parted || top.value(QStringLiteral("lines")).isArray())) {
        *why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no day and lines");
        return false;
    }
    *day = top.value(QStringLiteral("day")).toString();
    if (!parted)
        return readLines(top.value(QStringLiteral("lines")).toArray(), QString(), 0, lines, why);
    const QJsonArray parts = top.value(QStringLiteral("parts")).toArray();
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QJsonObject part = parts[p].toObject();
        const QString id = part.value(QStringLiteral("id")).toString();
        const qint64 from = part.value(QStringLiteral("from")).toInteger(-1);
        if (id.isEmpty() || from < 0 || !part.value(QStringLiteral("lines")).isArray()) {
            *why = QStringLiteral("part %1 unreadable").arg(p + 1);
            return false;
        }
        if (!readLines(part.value(QStringLiteral("lines")).toArray(), id, from, lines, why))
            return false;
    }
    return true;
}
} // namespace

// The writer thread's own state, used by it alone. The connection belongs
// to this thread: made, used and removed here.
struct RecordWriter::Worker {
    bool open = false;
    dev_t dev = 0;
    ino_t ino = 0;
    // Since when the file has not taken the lines, and when that was last
    // logged (-1: not yet).
    QElapsedTimer waitSince;
    qint64 logged = -1;
};

RecordWriter::RecordWriter(const QString& file, int bound, int retryMs, int logEveryMs)
    : WriterThread("dbRecordWriter")
    , m_file(file)
    , m_bound(std::max(1, bound))
    , m_retryMs(retryMs)
    , m_logEveryMs(logEveryMs)
{
    start();
}

RecordWriter::~RecordWriter()
{
    finish();
    stop();
}

void RecordWriter::add(const QDateTime& time, const QString& level, const QString& text)
{
    bool boundReached = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (int(m_lines.size()) >= m_bound) {
            ++m_dropped;
            if (!m_lines.empty() && m_lines.back().lost > 0) {
                Line& marker = m_lines.back();
                // A marker being written keeps what it had; the time of
                // the first line counted since is kept for the rest.
                if (m_lines.size() <= m_inFlight && !marker.restFrom.isValid())
                    marker.restFrom = time;
                ++marker.lost;
                marker.until = time;
                m_sideStale = true;
                return;
            }
            m_lines.push_back(Line{time, level, QString(), 1, time, QDateTime(), QString(), -1});
            boundReached = true;
        } else {
            m_lines.push_back(Line{time, level, text, 0, QDateTime(), QDateTime(), QString(), -1});
        }
        m_sideNew = true;
    }
    if (boundReached)
        LOG(ERROR) << "record: " << m_bound << " lines wait for " << m_file.toStdString()
                   << "; the lines from now on are not kept until it takes them";
    m_wake.notify_all();
}

bool RecordWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    flushAndWait(lock);
    return m_lines.empty();
}

void RecordWriter::finish()
{
    if (flush())
        return;
    std::deque<Line> left;
    QString side, day;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A retry that began meanwhile ends first; none begins after.
        m_ending = true;
        m_done.wait(lock, [&] { return m_inFlight == 0; });
        left.swap(m_lines);
        m_sideHeld = 0;
        side = m_sideFile;
        day = m_day;
    }
    if (left.empty())
        return;
    if (!side.isEmpty()) {
        nameParts(left);
        QString why;
        if (SideFile::write(side, sideText(left, day), &why)) {
            LOG(ERROR) << "record: " << left.size() << " record lines not written into " << m_file.toStdString()
                       << " before the end are kept in " << side.toStdString() << " for the next start";
            return;
        }
        LOG(ERROR) << "record: " << left.size() << " record lines not written into " << m_file.toStdString()
                   << " before the end cannot be kept in " << side.toStdString() << " (" << why.toStdString()
                   << "); they follow here";
    }
    for (const Line& l : left)
        LOG(ERROR) << "record line not written at the end (" << m_file.toStdString()
                   << " did not take it): " << l.time.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")).toStdString()
                   << " " << l.level.toStdString() << " " << (l.lost ? lostText(l) : l.text).toStdString();
}

void RecordWriter::keepUnsaved(const QString& sideFile, const QString& day)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sideFile = sideFile;
        m_day = day;
        m_takeSide = true;
    }
    m_wake.notify_all();
}

void RecordWriter::setDay(const QString& day)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_day = day;
}

void RecordWriter::takeSide(std::unique_lock<std::mutex>& lock)
{
    m_takeSide = false;
    const QString side = m_sideFile;
    const QString day = m_day;
    lock.unlock();
    std::deque<Line> kept;
    // A write the end of a run did not finish.
    const QString settled = side.isEmpty() ? QString() : SideFile::settle(side);
    if (!settled.isEmpty())
        LOG(WARNING) << "record: " << settled.toStdString();
    if (QFileInfo::exists(side)) {
        QByteArray bytes;
        QString why, keptDay;
        const bool parsed = SideFile::read(side, &bytes, &why) && sideLines(bytes, &keptDay, &kept, &why);
        if (!parsed || keptDay != day) {
            // Never written into a record of the wrong day, never lost.
            const QString aside = SideFile::keepAside(side, parsed ? keptDay : QStringLiteral("broken"));
            const std::string where
                = aside.isEmpty() ? std::string("it cannot be moved aside") : "kept as " + aside.toStdString();
            if (parsed)
                LOG(ERROR) << "record: " << side.toStdString() << " holds " << kept.size() << " record lines of "
                           << keptDay.toStdString() << ", not of the record's day " << day.toStdString() << "; "
                           << where << ", not written";
            else
                LOG(ERROR) << "record: " << side.toStdString() << " holds no readable record lines ("
                           << why.toStdString() << "); " << where;
            kept.clear();
        } else if (kept.empty()) {
            QFile::remove(side);
        } else {
            // An earlier version's side file: its lines get a part, kept in
            // the file before they are written, so that they too are
            // written once.
            if (kept.front().part.isEmpty()) {
                nameParts(kept);
                QString why;
                if (!SideFile::write(side, sideText(kept, day), &why))
                    LOG(WARNING) << "record: " << side.toStdString() << " cannot be given the id of its lines ("
                                 << why.toStdString() << "); a start that ends before it removes the file writes them again";
            }
            LOG(WARNING) << "record: " << kept.size() << " record lines kept in " << side.toStdString()
                         << " by an earlier run are written first";
        }
    }
    lock.lock();
    m_lines.insert(m_lines.begin(), kept.begin(), kept.end());
    m_sideHeld = kept.size();
    if (!kept.empty())
        m_retrying = false;
}

void RecordWriter::sideWritten(size_t n, std::unique_lock<std::mutex>& lock)
{
    if (m_sideHeld == 0)
        return;
    m_sideHeld -= std::min(n, m_sideHeld);
    if (m_sideHeld > 0)
        return; // the record marks how many of them are in
    const QString side = m_sideFile;
    lock.unlock();
    QFile::remove(side);
    LOG(INFO) << "record: the record lines kept in " << side.toStdString() << " are written into "
              << m_file.toStdString();
    lock.lock();
}

void RecordWriter::keepWaiting(std::unique_lock<std::mutex>& lock)
{
    nameParts(m_lines);
    const std::deque<Line> lines = m_lines;
    const QString side = m_sideFile;
    const QString day = m_day;
    m_sideNew = m_sideStale = false;
    // The side file holds every line waiting now (those of an earlier one
    // among them): it goes once they are all written.
    m_sideHeld = m_lines.size();
    lock.unlock();
    QString why;
    const bool ok = SideFile::write(side, sideText(lines, day), &why);
    lock.lock();
    if (!ok) {
        // Tried again with the next line and at the end, not at every try.
        if (!m_keepFailed)
            LOG(ERROR) << "record: " << lines.size() << " record lines that " << m_file.toStdString()
                       << " does not take now are not in " << side.toStdString() << " either (" << why.toStdString()
                       << "); they wait here, kept there with the next line or at the end";
        m_keepFailed = true;
        return;
    }
    m_keepFailed = false;
    if (!m_keeping)
        LOG(WARNING) << "record: " << lines.size() << " record lines that " << m_file.toStdString()
                     << " does not take now are kept in " << side.toStdString()
                     << " until it does, and so are the lines after them";
    m_keeping = true;
}

int RecordWriter::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_lines.size());
}

int RecordWriter::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

int RecordWriter::dropped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

QString RecordWriter::lostText(const Line& marker)
{
    const QString format = QStringLiteral("hh.mm.ss");
    return QStringLiteral("%1 record lines from %2 to %3 not kept: the record did not take them")
        .arg(marker.lost)
        .arg(marker.time.toString(format), marker.until.toString(format));
}

void RecordWriter::run()
{
    Worker k;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_takeSide && !m_ending) {
            takeSide(lock);
            continue;
        }
        // The file does not take lines now: a new one goes to the side file
        // at once, before the next try.
        if (m_retrying && m_sideNew && !m_sideFile.isEmpty() && !m_ending) {
            keepWaiting(lock);
            continue;
        }
        const bool flushing = flushWaiting();
        if (!m_lines.empty() && !m_ending && (!m_retrying || flushing)) {
            const size_t n = std::min(kBatch, m_lines.size());
            const std::deque<Line> batch(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(n));
            m_inFlight = n;
            m_lines[n - 1].restFrom = QDateTime();
            lock.unlock();
            QString why;
            int lines = 0, before = 0;
            const bool ok = writeBatch(k, batch, &why, &lines, &before);
            if (!ok && (k.logged < 0 || k.waitSince.elapsed() - k.logged >= m_logEveryMs)) {
                if (k.logged < 0)
                    k.waitSince.start();
                LOG(WARNING) << "record: " << m_file.toStdString() << " does not take lines now (" << why.toStdString()
                             << "); they are kept in order and written once it does";
                k.logged = k.waitSince.elapsed();
            }
            lock.lock();
            m_inFlight = 0;
            m_done.notify_all();
            if (before > 0)
                LOG(WARNING) << "record: " << before << " record lines kept in " << m_sideFile.toStdString()
                             << " were written by an earlier start that ended before it removed the file; not written again";
            if (ok) {
                if (m_keeping) {
                    LOG(INFO) << "record: " << m_file.toStdString() << " takes the lines kept in "
                              << m_sideFile.toStdString() << " again";
                    m_keeping = false;
                }
                // A marker that counted more lines while it was written
                // stays for those.
                const Line& sent = batch.back();
                Line rest = m_lines[n - 1];
                m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(n));
                if (sent.lost > 0 && rest.lost > sent.lost) {
                    rest.lost -= sent.lost;
                    rest.time = rest.restFrom;
                    rest.restFrom = QDateTime();
                    // A line of its own, not the side file's marker that
                    // was just written; held with the side file's lines
                    // after it, so the file stays until they are written.
                    rest.part.clear();
                    rest.index = -1;
                    m_sideNew = true;
                    if (m_sideHeld > n)
                        ++m_sideHeld;
                    m_lines.push_front(rest);
                }
                m_written += lines;
                m_retrying = false;
                sideWritten(n, lock);
                if (k.logged >= 0 && m_lines.empty()) {
                    LOG(INFO) << "record: " << m_file.toStdString() << " takes lines again after "
                              << k.waitSince.elapsed() << " ms";
                    k.logged = -1;
                }
                continue;
            }
            m_retrying = true;
            m_nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_retryMs);
            // What the file did not take goes to the side file now, so that
            // a kill before it does loses nothing.
            if ((m_sideNew || m_sideStale) && !m_sideFile.isEmpty() && !m_ending)
                keepWaiting(lock);
        }
        if (flushWaiting()) {
            const quint64 asked = flushesAsked();
            lock.unlock();
            closeFile(k);
            lock.lock();
            flushAnswered(asked);
            continue;
        }
        if (m_stop)
            break;
        if (m_retrying) {
            if (!m_wake.wait_until(lock, m_nextTry, [&] {
                    return m_stop || flushWaiting() || (m_sideNew && !m_sideFile.isEmpty() && !m_ending);
                }))
                m_retrying = false;
        } else {
            m_wake.wait(lock, [&] {
                return (!m_lines.empty() && !m_ending) || m_takeSide || m_stop || flushWaiting();
            });
        }
    }
    lock.unlock();
    closeFile(k);
}

bool RecordWriter::openFile(Worker& k, QString* why)
{
    // A file moved away or replaced (the day's rotation, a restore) is
    // opened again where it now is.
    dev_t dev = 0;
    ino_t ino = 0;
    const bool exists = identity(m_file, &dev, &ino);
    if (k.open && exists && dev == k.dev && ino == k.ino)
        return true;
    closeFile(k);
    // Opening would make an empty file without the table.
    if (!exists && !OperationRecord::restoreMissing(m_file)) {
        *why = QStringLiteral("missing and no template to restore it");
        return false;
    }
    identity(m_file, &k.dev, &k.ino);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
    k.open = db.open();
    if (!k.open)
        *why = db.lastError().text();
    return k.open;
}

bool RecordWriter::writeBatch(Worker& k, const std::deque<Line>& batch, QString* why, int* written, int* before)
{
    *written = *before = 0;
    if (!openFile(k, why))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    QSqlQuery marks(db);
    bool ok = q.exec(QStringLiteral("begin immediate"));
    // How many lines of each part of the side file the record holds, read
    // and marked within this transaction.
    QHash<QString, qint64> done;
    const bool ofSide = std::any_of(batch.begin(), batch.end(), [](const Line& l) { return !l.part.isEmpty(); });
    if (ok && ofSide)
        ok = CarriedTable::read(marks, &done, why);
    QHash<QString, qint64> reached;
    if (ok)
        ok = q.prepare(QStringLiteral("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)"));
    for (auto it = batch.begin(); ok && it != batch.end(); ++it) {
        if (!it->part.isEmpty()) {
            if (it->index < done.value(it->part, 0)) {
                ++*before;
                continue;
            }
            reached[it->part] = it->index + 1;
        }
        q.addBindValue(it->time.toString(QStringLiteral("hh.mm.ss")));
        q.addBindValue(it->level);
        q.addBindValue(it->lost ? lostText(*it) : it->text);
        ok = q.exec();
        *written += it->lost ? 0 : 1;
    }
    for (auto it = reached.cbegin(); ok && it != reached.cend(); ++it)
        ok = CarriedTable::mark(marks, it.key(), it.value(), why);
    if (ok && !q.exec(QStringLiteral("commit"))) {
        *why = q.lastError().text();
        ok = false;
    } else if (!ok && why->isEmpty()) {
        *why = q.lastError().text();
    }
    if (!ok) {
        q.exec(QStringLiteral("rollback"));
        *written = *before = 0;
    }
    q.finish();
    return ok;
}

void RecordWriter::closeFile(Worker& k)
{
    closeConnection();
    k.open = false;
}
