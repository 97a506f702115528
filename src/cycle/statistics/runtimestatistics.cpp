#include "cycle/statistics/runtimestatistics.h"

#include "store/newdatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>

#include <glog/logging.h>

namespace {

// Runs `work` with the connection's lock wait cut to a few hundred ms, so
// that a file another process holds never stalls the GUI thread for long.
// A failure's reason goes to *why (when given) before the wait is set back,
// which clears the query's error.
template <typename Work>
bool withShortLockWait(QSqlQuery& query, QString* why, Work work)
{
    int oldTimeout = -1;
    if (query.exec(QStringLiteral("pragma busy_timeout")) && query.next())
        oldTimeout = query.value(0).toInt();
    query.finish();
    query.exec(QStringLiteral("pragma busy_timeout = 150"));
    const bool ok = work();
    if (!ok && why)
        *why = query.lastError().text();
    query.finish();
    if (oldTimeout >= 0)
        query.exec(QStringLiteral("pragma busy_timeout = %1").arg(oldTimeout));
    query.finish();
    return ok;
}

} // namespace

bool RunTimeStatistics::load(int& today, int& month, int day, QSqlQuery& query)
{
    today = 0;
    month = 0;
    int readToday = 0, readMonth = 0;
    QString why;
    const bool ok = withShortLockWait(query, &why, [&] {
        if (!query.exec(QStringLiteral("select name, value1 from runTime")))
            return false;
        bool found = false;
        while (query.next()) {
            const int n = query.value(0).toString().trimmed().toInt();
            const int minutes = query.value(1).toString().trimmed().toInt();
            if (n < day) {
                readMonth += minutes;
            } else if (n == day) {
                readToday = minutes;
                readMonth += minutes;
                found = true;
            }
        }
        if (query.lastError().isValid())
            return false;
        query.finish();
        if (found)
            return true;
        query.prepare(QStringLiteral("insert into runTime values(?, '0', '0')"));
        query.addBindValue(QString::number(day));
        return query.exec();
    });
    if (!ok) {
        LOG(WARNING) << "run time: RunTime.db not read (" << why.toStdString() << ")";
        return false;
    }
    today = readToday;
    month = readMonth;
    return true;
}

bool RunTimeStatistics::update(int minutes, int day, QSqlQuery& query)
{
    // The lock is waited for only briefly (see ResultsStatistics::saveCount).
    return withShortLockWait(query, nullptr, [&] {
        query.prepare(QStringLiteral("update runTime set value1=? where name=?"));
        query.addBindValue(QString::number(minutes));
        query.addBindValue(QString::number(day));
        return query.exec();
    });
}

bool RunTimeStatistics::writeTemplate(const QString& file)
{
    return NewDatabase::write(file, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("create table runTime (name text, value1 text, value2 text)"));
    });
}
