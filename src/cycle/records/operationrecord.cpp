/*
 * Writes, clears and closes the SQLite operation record through one named connection. insert() and
 * clear() both start with open(), which has the waiting lines written, then restores a missing
 * file, and only then lets SQLite open it. Qt ties a connection to the thread that added it, so
 * the first caller of database() decides which thread may use these functions.
 */
#include "cycle/records/operationrecord.h"

#include "store/newdatabase.h"
#include "link/network.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <glog/logging.h>

QSqlDatabase OperationRecord::database()
{
    const QString name = QLatin1String(kConnection);
    // With false Qt hands back the connection as it is; by default it would open it here, ahead of
    // restoreMissing().
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QLatin1String(kFile));
    return db;
}

namespace {
std::function<void()> gWriteWaiting;
} // namespace

void OperationRecord::setWriteWaiting(std::function<void()> write)
{
    gWriteWaiting = std::move(write);
}

bool OperationRecord::open()
{
    // Runs even when the connection is already open, so before every insert() and clear() too. The
    // callback must not call open() itself, or the two would call each other without end.
    if (gWriteWaiting)
        gWriteWaiting();
    QSqlDatabase db = database();
    if (db.isOpen())
        return true;
    if (!restoreMissing(db.databaseName()))
        return false;
    if (!db.open()) {
        LOG(ERROR) << "cannot open the operation record: " << db.lastError().text().toStdString();
        return false;
    }
    return true;
}

bool OperationRecord::restoreMissing(const QString& file)
{
    if (QFile::exists(file))
        return true;
    const QString templateFile = QFileInfo(file).dir().filePath(QLatin1String(kTemplate));
    if (!QFile::copy(templateFile, file)) {
        LOG(ERROR) << "operation record " << file.toStdString() << " missing and no template to restore it";
        return false;
    }
    LOG(WARNING) << "operation record " << file.toStdString() << " missing, restored from its template";
    return true;
}

void OperationRecord::sendToLink(const QDateTime& now, const QString& level, const QString& text)
{
    if (gpWPara && gpWPara->cntNetEnable && gpNet && gpNet->serverOpen)
        gpNet->CNT_SendRecord(now, level, text);
}

bool OperationRecord::insert(const QDateTime& now, const QString& level, const QString& text)
{
    if (!open())
        return false;
    // The link gets the line even if the row then fails, so a caller that repeats a failed
    // insert() sends it twice.
    sendToLink(now, level, text);
    QSqlQuery q(database());
    q.prepare(QStringLiteral("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)"));
    // Milliseconds are dropped: 14:05:09.730 is stored as 14.05.09.
    q.addBindValue(now.toString(QStringLiteral("hh.mm.ss")));
    q.addBindValue(level);
    q.addBindValue(text);
    if (!q.exec()) {
        LOG(ERROR) << "record line not written: " << q.lastError().text().toStdString();
        return false;
    }
    return true;
}

bool OperationRecord::clear()
{
    if (!open())
        return false;
    QSqlQuery q(database());
    return q.exec(QStringLiteral("delete from RECORD"));
}

void OperationRecord::close()
{
    // Without this check database() would add the connection just to close it. It stays registered
    // afterwards, so a later open() opens the same one again.
    if (QSqlDatabase::contains(QLatin1String(kConnection)))
        database().close();
}

bool OperationRecord::writeTemplate(const QString& file)
{
    return NewDatabase::write(file, [](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("create table RECORD (recordtime text, recordpassword text, remarks text)"));
    });
}
