/*
 * Counts running minutes and, when the date changes, moves the live database files into their
 * archives and puts empty ones in place. readStoredDate() sets the day the live files belong to;
 * tick() then compares it with the clock, each call standing for one minute. A rotation releases
 * the users of a file, calls archive(), reopens the connection and records the new day last. The
 * minute counters start at 0 and are joined with the stored ones by loadRunMinutes().
 */
#include "cycle/statistics/dayrotation.h"

#include "cycle/records/operationrecord.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/runtimestatistics.h"
#include "store/startupstores.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QThread>
#include <glog/logging.h>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Closes a connection, moves its file into the archive and opens it again
// on the fresh live file; `query` is made again on it.
void rotateDatabase(const char* connection, const QString& live, const QString& emptyTemplate, const QDir& dir,
                    const QString& base, QSqlQuery& query)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(connection), false);
    // The query must let go of its statement before the connection closes, and the file must be
    // closed before it is moved. A query belongs to the connection it was made on, hence the new
    // one at the end.
    query.finish();
    query = QSqlQuery();
    db.close();
    DayRotation::archive(live, emptyTemplate, dir, base);
    if (!db.open())
        LOG(ERROR) << "cannot open " << live.toStdString() << " again after its rotation";
    query = QSqlQuery(db);
}

} // namespace

DayRotation::DayRotation() : m_clock([] { return QDateTime::currentDateTime(); }) {}

void DayRotation::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime DayRotation::now() const
{
    return m_clock();
}

QDate DayRotation::parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // The text must have the full ten characters, so a date without its leading zeros is refused.
    if (t.size() != kDateFormat.size())
        return {};
    return QDate::fromString(t, kDateFormat);
}

void DayRotation::readStoredDate()
{
    const QDate today = now().date();
    QFile f(timeFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QString word = QString::fromUtf8(f.read(64)).simplified().section(QLatin1Char(' '), 0, 0);
        const QDate d = parseDate(word);
        if (d.isValid()) {
            storedDate = d.toString(kDateFormat);
            storedDay = d.day();
        } else {
            LOG(WARNING) << "\"" << timeFile.toStdString() << "\" holds no date (\"" << word.left(20).toStdString()
                         << "\"): the day of the live files is unknown";
            // An empty date never parses as valid, so the next tick() rotates and names the
            // archives after the current day.
            storedDate.clear();
            storedDay = 0;
        }
        return;
    }
    // Without a date file the live files are taken as today's, and nothing is rotated until the
    // date changes.
    storedDate = today.toString(kDateFormat);
    storedDay = today.day();
    writeStoredDate();
}

void DayRotation::writeStoredDate()
{
    QSaveFile f(timeFile);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(storedDate.toUtf8());
        if (f.commit())
            return;
    }
    LOG(ERROR) << "cannot write " << timeFile.toStdString();
}

QString DayRotation::freeName(const QDir& dir, const QString& base)
{
    QString name = base + QStringLiteral(".db");
    // A second archive of the same day becomes base_1.db, a third base_2.db, so no earlier one is
    // overwritten.
    for (int n = 1; dir.exists(name); ++n)
        name = QStringLiteral("%1_%2.db").arg(base).arg(n);
    return name;
}

bool DayRotation::archive(const QString& live, const QString& emptyTemplate, const QDir& dir, const QString& base)
{
    if (!QFile::exists(live)) {
        LOG(WARNING) << "rotation: no " << live.toStdString() << " to archive";
        return QFile::copy(emptyTemplate, live);
    }
    // The fresh file is made first: without a template the day stays in
    // the live file rather than leaving no live file at all.
    const QString fresh = live + QStringLiteral(".new");
    // QFile::copy() does not overwrite, so a leftover of an earlier run would make it fail.
    QFile::remove(fresh);
    if (!QFile::copy(emptyTemplate, fresh)) {
        LOG(ERROR) << "rotation: cannot copy " << emptyTemplate.toStdString() << ", " << live.toStdString()
                   << " stays live";
        return false;
    }
    // Creates the archive directory itself when it does not exist.
    dir.mkpath(QStringLiteral("."));
    const QString target = dir.absoluteFilePath(freeName(dir, base));
    if (!QFile::rename(live, target)) {
        LOG(ERROR) << "rotation: cannot move " << live.toStdString() << " to " << target.toStdString()
                   << ", it stays live";
        // The live file did not move, so the prepared one is dropped and the day goes on in the
        // old file.
        QFile::remove(fresh);
        return false;
    }
    // When the rename fails, a direct copy of the template is the second chance. The result is
    // true either way, as the old file is archived by then.
    if (!QFile::rename(fresh, live) && !QFile::copy(emptyTemplate, live))
        LOG(ERROR) << "rotation: cannot put a new " << live.toStdString() << " in place";
    LOG(INFO) << "rotation: " << live.toStdString() << " archived as " << target.toStdString();
    return true;
}

// Adds the stored minutes to those counted so far, once: the flag keeps a later call from adding
// them again. With 3 counted while waiting and 40 stored for the day, the day stands at 43.
bool DayRotation::loadRunMinutes(int day, QSqlQuery& runTimeQuery)
{
    if (runMinutesRead)
        return true;
    int today = 0, month = 0;
    if (!RunTimeStatistics::load(today, month, day, runTimeQuery)) {
        if (!m_runMinutesWaitLogged)
            LOG(WARNING) << "run time: RunTime.db cannot be read now, the minutes counted meanwhile are kept "
                            "and added to the stored ones once it is read";
        m_runMinutesWaitLogged = true;
        runMinutesRead = false;
        return false;
    }
    // Until now the two counted from 0: the minutes run while the file was held.
    if (m_runMinutesWaitLogged)
        LOG(INFO) << "run time: RunTime.db read, " << runMinutesToday << " minutes counted meanwhile added";
    m_runMinutesWaitLogged = false;
    runMinutesToday += today;
    runMinutesMonth += month;
    runMinutesRead = true;
    return true;
}

bool DayRotation::tick(QSqlQuery& statQuery, QSqlQuery& runTimeQuery, CountAllCamera& countAll)
{
    const QDateTime current = now();
    const QDate today = current.date();
    const QString todayText = today.toString(kDateFormat);
    const QDate stored = parseDate(storedDate);

    // The minute belongs to the stored day, also across midnight.
    const int day = stored.isValid() ? stored.day() : 0;
    // Loaded before the minute is added, so the sum has the earlier minutes first and this one on
    // top. A failed load is tried again at the next tick.
    if (!runMinutesRead)
        loadRunMinutes(day, runTimeQuery);
    ++runMinutesToday;
    ++runMinutesMonth;
    // Until the stored minutes are in, the count is only partial and must not overwrite them.
    if (runMinutesRead)
        RunTimeStatistics::update(runMinutesToday, day, runTimeQuery);

    // Any other date rotates, an earlier one too if the clock was set back.
    if (stored.isValid() && stored == today)
        return false;

    const QString dayName = stored.isValid() ? stored.toString(kDateFormat) : todayText;
    // The record file is closed first, as it is about to be moved.
    OperationRecord::close();
    archive(QLatin1String(OperationRecord::kFile), QLatin1String(OperationRecord::kTemplate), recordDir, dayName);

    rotateDatabase(StartupStores::kStatConnection, QStringLiteral("ResStatistics.db"),
                   QStringLiteral("ResStatisticsNULL.db"), resStatisticsDir, dayName, statQuery);
    ResultsStatistics::initStuCountAllCamera(countAll);

    // The year is compared as well, since the same month of another year is also a new month. The
    // archive is named after the month that ended, or the current one when the stored day is
    // unknown.
    if (!stored.isValid() || stored.month() != today.month() || stored.year() != today.year())
        rotateDatabase(StartupStores::kRunTimeConnection, QStringLiteral("RunTime.db"), QStringLiteral("RunTimeNULL.db"),
                       runTimeDir, (stored.isValid() ? stored : today).toString(QStringLiteral("yyyy-MM")),
                       runTimeQuery);

    // Both steps are needed before loading: it adds to the counters, and it returns at once while
    // the flag is set. Within a month the file was not rotated, so the month's minutes come back
    // from it.
    runMinutesToday = runMinutesMonth = 0;
    runMinutesRead = false;
    loadRunMinutes(today.day(), runTimeQuery);
    if (settleMs > 0)
        QThread::msleep(settleMs);
    // Recorded after the files have moved: if the program ends before this, the date file still
    // names the old day and the next start rotates again. The members change even if writing
    // fails, so the running program does not repeat the rotation.
    storedDay = today.day();
    storedDate = todayText;
    writeStoredDate();
    return true;
}
