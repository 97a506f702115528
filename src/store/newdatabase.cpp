/*
 * Creates a database file that either holds everything the callback wrote or is removed again.
 */
#include "store/newdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QUuid>
#include <glog/logging.h>

bool NewDatabase::write(const QString& file, const std::function<bool(QSqlDatabase&)>& fill)
{
    if (QFile::exists(file))
        return false;
    const QString connection = QStringLiteral("workfolder-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The handle lives in this inner scope because removeDatabase() needs every QSqlDatabase
        // copy of the connection gone first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (db.open()) {
            db.transaction();
            ok = fill(db);
            ok = db.commit() && ok;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok) {
        LOG(ERROR) << "cannot write " << file.toStdString();
        QFile::remove(file);
    }
    return ok;
}
