/*
 * Opens a connection under a new name for each call, works on it in an inner block, then removes
 * it once no object uses it.
 */
#include "common/sqlfile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString connectionName()
{
    static int connections = 0;
    return QStringLiteral("sqlfile-%1").arg(++connections);
}

} // namespace

bool sqlExec(const QString& file, const QStringList& statements)
{
    const QString name = connectionName();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ok = db.open();
        // exec() stands before ok, so a statement runs even after a failure: a bad one then a good
        // one gives false, then true && false.
        for (const QString& s : statements)
            ok = QSqlQuery(db).exec(s) && ok;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList sqlRows(const QString& file, const QString& select)
{
    const QString name = connectionName();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            // A failed query leaves next() false, so no rows come out.
            q.exec(select);
            while (q.next()) {
                // A row of 1 and NULL becomes "1|", since NULL reads as empty text.
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << q.value(i).toString();
                out << columns.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
