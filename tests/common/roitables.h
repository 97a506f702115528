#pragma once
// The ROI tables of a test's "PARAM.db" ("cammer0".."cammer7"), written and
// read through a connection of the test's own ("tst"; the test removes it in
// its cleanup).

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTest>

using Rows = QMap<QString, QString>;

inline QSqlDatabase testDb()
{
    if (QSqlDatabase::contains(QStringLiteral("tst")))
        return QSqlDatabase::database(QStringLiteral("tst"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst"));
    db.setDatabaseName(QStringLiteral("PARAM.db"));
    db.open();
    return db;
}

// A "PARAM.db" of an older device: table cammer<camera> with the given rows.
inline void writeTable(const Rows& rows, int camera = 0)
{
    QSqlDatabase db = testDb();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("create table if not exists cammer%1 (name text, value text)").arg(camera)));
    q.exec(QStringLiteral("delete from cammer%1").arg(camera));
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        q.prepare(QStringLiteral("insert into cammer%1 values(?, ?)").arg(camera));
        q.addBindValue(it.key());
        q.addBindValue(it.value());
        QVERIFY(q.exec());
    }
}

inline Rows readTable(int camera = 0)
{
    Rows rows;
    QSqlQuery q(testDb());
    q.exec(QStringLiteral("select name, value from cammer%1").arg(camera));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    return rows;
}

inline Rows emptyDetections()
{
    Rows rows;
    for (int d = 0; d < 8; ++d)
        rows.insert(QStringLiteral("detect%1").arg(d), QStringLiteral("0 0 0 0 0 0 0 0 0"));
    return rows;
}

inline const QString kDefaultRow = QStringLiteral("3 25 100 0 1 0 0 50 50 100 100");
