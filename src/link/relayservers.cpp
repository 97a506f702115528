/*
 * Reads and updates the relay's server rows in its SQLite file. Both public functions first check
 * that the file exists, then pass a lambda to one helper that opens a named connection, runs the
 * lambda and removes the connection. Each row is handled by its own statement, so a missing or
 * failing row does not stop the rest.
 */
#include "link/relayservers.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <glog/logging.h>
#include <functional>

namespace {
const char* kConnection = "cnt_sysconf";

void withDatabase(const QString& path, const std::function<void(QSqlDatabase&)>& work)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnection));
        db.setDatabaseName(path);
        if (!db.open())
            LOG(ERROR) << "Error: Failed to connect database." << db.lastError().text().toStdString();
        else
            work(db);
        db.close();
    }
    // Qt wants no live handle to a connection when it is removed, so the inner block above ends
    // the life of `db` first.
    QSqlDatabase::removeDatabase(QLatin1String(kConnection));
}
} // namespace

QStringList RelayServerRows()
{
    return {QStringLiteral("serverip_info"), QStringLiteral("serverip_file"), QStringLiteral("serverport_info"),
            QStringLiteral("serverport_file")};
}

QMap<QString, QString> ReadRelayServers(const QString& path)
{
    QMap<QString, QString> values;
    // SQLite creates a missing file on open; this check avoids leaving an empty database behind.
    if (!QFile::exists(path))
        return values;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        for (const QString& row : RelayServerRows()) {
            q.prepare(QStringLiteral("select 值 from info_sysconf where 信息名称 = ?"));
            q.addBindValue(row);
            // A row that is absent or cannot be read gets no entry, which callers can tell from an
            // empty value.
            if (q.exec() && q.next())
                values.insert(row, q.value(0).toString());
        }
    });
    return values;
}

bool UpdateRelayServers(const QString& path, const QMap<QString, QString>& values)
{
    if (!QFile::exists(path))
        return false;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        for (const QString& row : RelayServerRows()) {
            if (!values.contains(row))
                continue;
            q.prepare(QStringLiteral("update info_sysconf set 值 = ? where 信息名称 = ?"));
            q.addBindValue(values.value(row));
            q.addBindValue(row);
            if (!q.exec())
                LOG(WARNING) << "CNT: server row " << row.toStdString() << " not updated: "
                             << q.lastError().text().toStdString();
        }
    });
    return true;
}
