#pragma once
// Stores run-time rows given as "day=minutes" in the runTime table of `db`;
// false at the first row that cannot be stored.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

inline bool InsertRunTimeRows(const QSqlDatabase& db, const QStringList& rows)
{
    QSqlQuery q(db);
    for (const QString& r : rows) {
        q.prepare(QStringLiteral("insert into runTime values(?, ?, '0')"));
        q.addBindValue(r.section('=', 0, 0));
        q.addBindValue(r.section('=', 1));
        if (!q.exec())
            return false;
    }
    return true;
}
