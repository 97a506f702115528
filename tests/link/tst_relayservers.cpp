// The relay's server rows in "./cnt_net/sysconf.db": read and updated with
// bound values, missing rows never added, a missing file left alone.

#include "common/testfolder.h"
#include "link/relayservers.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Builds a small SQLite settings table and checks that the relay's server values come out of it
// and go back in as plain data. Both tests create a TestFolder first, since the path is relative
// and missingFile counts on finding no database. readAndUpdate fills the table through makeDb,
// reads, updates and reads again; missingFile skips makeDb so that both calls meet an absent file.
const QString kPath = QStringLiteral("cnt_net/sysconf.db");

void makeDb(bool withFilePort)
{
    QDir().mkpath(QStringLiteral("cnt_net"));
    {
        // The inner block destroys db and q before removeDatabase runs; Qt warns that a connection
        // is still in use when a handle or query outlives it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(kPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table info_sysconf (信息名称 text, 值 text)")));
        QStringList rows{"serverip_info", "serverip_file", "serverport_info", "other"};
        if (withFilePort)
            rows << "serverport_file";
        for (const QString& r : rows) {
            q.prepare(QStringLiteral("insert into info_sysconf values (?, ?)"));
            q.addBindValue(r);
            q.addBindValue(QStringLiteral("old-") + r);
            QVERIFY(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}
} // namespace

class TestRelayServers : public QObject
{
    Q_OBJECT
private slots:
    void readAndUpdate();
    void missingFile();
};

void TestRelayServers::readAndUpdate()
{
    TestFolder folder;
    makeDb(false);
    QMap<QString, QString> v = ReadRelayServers(kPath);
    QCOMPARE(v.keys(), (QStringList{"serverip_file", "serverip_info", "serverport_info"}));
    QCOMPARE(v.value("serverip_info"), QStringLiteral("old-serverip_info"));
    // A value that would end the statement stays a value.
    const QString evil = QStringLiteral("1.2.3.4'; drop table info_sysconf; --");
    // The table has no serverport_file row, so the update reports success while that key stays
    // absent from the second read.
    QVERIFY(UpdateRelayServers(kPath, {{"serverip_info", evil}, {"serverip_file", "10.0.0.2"},
                                       {"serverport_info", "9000"}, {"serverport_file", "9001"}}));
    v = ReadRelayServers(kPath);
    QCOMPARE(v.value("serverip_info"), evil);
    QCOMPARE(v.value("serverip_file"), QStringLiteral("10.0.0.2"));
    QCOMPARE(v.value("serverport_info"), QStringLiteral("9000"));
    QVERIFY(!v.contains("serverport_file"));
}

void TestRelayServers::missingFile()
{
    TestFolder folder;
    QVERIFY(ReadRelayServers(kPath).isEmpty());
    QVERIFY(!UpdateRelayServers(kPath, {{"serverip_info", "1.1.1.1"}}));
    // SQLite creates a missing file when it opens one for writing, so this shows that neither call
    // left an empty database behind.
    QVERIFY(!QFile::exists(kPath));
}

QTEST_GUILESS_MAIN(TestRelayServers)
#include "tst_relayservers.moc"
