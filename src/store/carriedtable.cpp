/*
 * Keeps the sidecarried table through a query the caller supplies: mark upserts one row, read
 * copies the rows into a hash, and both hand errors to one helper.
 */
#include "store/carriedtable.h"

#include <QSqlError>
#include <QVariant>

namespace {
bool failed(const QSqlQuery& query, QString* why)
{
    if (why)
        *why = query.lastError().text();
    return false;
}
} // namespace

bool CarriedTable::mark(QSqlQuery& query, const QString& id, qint64 done, QString* why)
{
    if (!query.exec(QStringLiteral("create table if not exists sidecarried (id text primary key, done integer)")))
        return failed(query, why);
    if (!query.prepare(QStringLiteral("insert or replace into sidecarried (id, done) values (?, ?)")))
        return failed(query, why);
    query.addBindValue(id);
    query.addBindValue(done);
    const bool ok = query.exec() || failed(query, why);
    // Resets the statement so that it is no longer active on the connection when the caller
    // commits.
    query.finish();
    return ok;
}

bool CarriedTable::read(QSqlQuery& query, QHash<QString, qint64>* done, QString* why)
{
    done->clear();
    // Selecting from a missing table would be an error, so the schema is asked first.
    if (!query.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'sidecarried'"))
        || !query.next())
        return failed(query, why);
    const bool exists = query.value(0).toInt() > 0;
    query.finish();
    if (!exists)
        return true;
    if (!query.exec(QStringLiteral("select id, done from sidecarried")))
        return failed(query, why);
    while (query.next())
        done->insert(query.value(0).toString(), query.value(1).toLongLong());
    // next() returns false at the end and on an error alike; only lastError() tells them apart.
    if (query.lastError().isValid())
        return failed(query, why);
    query.finish();
    return true;
}
