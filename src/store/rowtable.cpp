/*
 * Reads and writes single rows on the caller's connection. The row calls start no transaction of
 * their own. A caller saving several rows puts them between begin() and finish() and hands
 * finish() their combined result.
 */
#include "store/rowtable.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool RowTable::read(QSqlDatabase db, const QString& table, const QString& name, QString* value)
{
    QSqlQuery q(db);
    // An SQL table name cannot be a bound parameter, so it goes into the text.
    q.prepare(QStringLiteral("select value from %1 where name=?").arg(table));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return false;
    *value = q.value(0).toString();
    return true;
}

bool RowTable::insert(QSqlDatabase db, const QString& table, const QString& name, const QString& value)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table));
    q.addBindValue(name);
    q.addBindValue(value);
    return q.exec();
}

bool RowTable::write(QSqlDatabase db, const QString& table, const QString& name, const QString& value)
{
    QString old;
    // `old` is dropped; the read only chooses between insert and update.
    if (!read(db, table, name, &old))
        return insert(db, table, name, value);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update %1 set value=? where name=?").arg(table));
    q.addBindValue(value);
    q.addBindValue(name);
    return q.exec();
}

bool RowTable::begin(QSqlDatabase db, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("begin immediate")))
        return true;
    *error = q.lastError().text();
    return false;
}

bool RowTable::finish(QSqlDatabase db, bool ok, QString* error)
{
    QSqlQuery q(db);
    if (ok && q.exec(QStringLiteral("commit")))
        return true;
    // With `ok` false, `error` keeps what begin() may have put there.
    if (ok)
        *error = q.lastError().text();
    QSqlQuery(db).exec(QStringLiteral("rollback"));
    return false;
}
