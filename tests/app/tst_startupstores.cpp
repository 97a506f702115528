#include "base/globals.h"
#include "store/startupstores.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "app/workfolder.h"
#include "common/testfolder.h"
#include "store/passwordhash.h"
#include "store/wizardpara.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// "table: name=value" lines of every table of `file`, sorted.
QStringList dump(const QString& file)
{
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery tables(db);
            tables.exec("select name from sqlite_master where type='table'");
            QStringList names;
            while (tables.next())
                names << tables.value(0).toString();
            for (const QString& t : names) {
                QSqlQuery q(db);
                q.exec(QString("select name, value from %1").arg(t));
                while (q.next())
                    lines << t + ": " + q.value(0).toString() + "=" + q.value(1).toString();
                QSqlQuery cols(db);
                cols.exec(QString("pragma table_info(%1)").arg(t));
                QStringList c;
                while (cols.next())
                    c << cols.value(1).toString() + " " + cols.value(2).toString().toLower();
                lines << t + " columns " + c.join(", ");
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("reader");
    lines.sort();
    return lines;
}

} // namespace

class TestStartupStores : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        StartupStores::closeDatabases();
        delete gpWPara;
        delete gpWParaBak;
        gpWPara = gpWParaBak = nullptr;
        SystemActions::clearRecorded();
    }
    void folderTemplates();
    void templateLoadsWithoutRepair();
    void initKeepsExistingFiles();
    void damagedDatabaseReplaced_data();
    void damagedDatabaseReplaced();
};

void TestStartupStores::folderTemplates()
{
    TestFolder tf;
    const QString dir = tf.file("device");
    QVERIFY(WorkFolder::init(dir));
    QVERIFY(QFileInfo(dir + "/paraGroup/default").isDir());
    QVERIFY(QFileInfo(dir + "/cnt_net").isDir());
    // The live files start as copies of the recovery source.
    QCOMPARE(dump(dir + "/PARAM.db"), dump(dir + "/paraGroup/default/PARAM.db"));
    QCOMPARE(dump(dir + "/SN.db"), dump(dir + "/paraGroup/default/SN.db"));

    const QStringList param = dump(dir + "/PARAM.db");
    for (int c = 0; c < 8; ++c) {
        const QString t = QString("cammer%1").arg(c);
        QVERIFY(param.contains(t + " columns name text, value text"));
        for (int d = 0; d < 8; ++d)
            QVERIFY2(param.contains(QString("%1: detect%2=0 0 0 0 0 0 0 0 0").arg(t).arg(d)), qPrintable(t));
    }
    QVERIFY(param.contains("sysparam columns name text, value text"));
    for (const char* row : {"trigInDelay", "exposeTime", "sharp", "contrast", "adjustPlus", "numFailDetect",
                            "numAllDetect", "isPswUsed", "password", "system1", "system2", "system3",
                            "system4", "system5", "system6", "system7", "system8", "system9", "system10",
                            "system11", "CntNet", "CntNet_UseName", "CntNet_MsgTechName",
                            "CntNet_MsgTechNum", "CntNet_ProName", "CntNet_Operator"})
        QCOMPARE(param.filter(QString("sysparam: %1=").arg(row)).size(), 1);
    QVERIFY(param.contains("sysparam: system7=0 0 0 0 0 0 1 0 0 0 0 70 0 0 1 1 1 1 0 0"));

    const QStringList sn = dump(dir + "/SN.db");
    QCOMPARE(sn.size(), 9);
    for (int i = 0; i < 8; ++i)
        QVERIFY(sn.contains(QString("sysparam: serialNB%1=0").arg(i)));
}

void TestStartupStores::templateLoadsWithoutRepair()
{
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    const QStringList before = dump("PARAM.db");
    QCOMPARE(StartupStores::openDatabases(), 0);
    StartupStores::loadParameters();
    QVERIFY(gpWPara && gpWParaBak);
    QCOMPARE(gDNum, 2);
    QCOMPARE(gpWPara->machineType, 0);
    QCOMPARE(gpWPara->serialCount, 0);
    QCOMPARE(gpWPara->outInitState[2], 1);
    QVERIFY(gpWPara->CheckUserPassword(""));
    gTempNum = 0;
    gisCut = 0;
    StartupStores::applyStartOptions();
    QCOMPARE(gTempNum, 10);
    QCOMPARE(gisCut, 1);
    // Every stored value is in range: saving the loaded record changes nothing.
    gpWPara->SaveDatatoFile();
    StartupStores::closeDatabases();
    QCOMPARE(dump("PARAM.db"), before);
    QVERIFY(SystemActions::recorded().isEmpty());
    QVERIFY(PasswordHash::isHash(before.filter("sysparam: password=").value(0).mid(19).toUtf8()));
}

void TestStartupStores::initKeepsExistingFiles()
{
    TestFolder tf;
    QVERIFY(tf.write("SN.db", "not touched"));
    QVERIFY(WorkFolder::init(tf.path()));
    QFile f(tf.file("SN.db"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not touched"));
    QVERIFY(!WorkFolder::writeParamTemplate(tf.file("PARAM.db")));
}

void TestStartupStores::damagedDatabaseReplaced_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");  // empty: the file is missing
    QTest::newRow("PARAM.db missing") << "PARAM.db" << QByteArray();
    QTest::newRow("PARAM.db not a database") << "PARAM.db" << QByteArray(4096, 'x');
    QTest::newRow("PARAM.db empty file") << "PARAM.db" << QByteArray("-");
    QTest::newRow("SN.db missing") << "SN.db" << QByteArray();
    QTest::newRow("SN.db truncated header") << "SN.db" << QByteArray("SQLite format 3");
}

void TestStartupStores::damagedDatabaseReplaced()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    QFile::remove(file);
    if (content == "-")
        QVERIFY(tf.write(file, QByteArray()));  // what a stray open of a missing file leaves
    else if (!content.isEmpty())
        QVERIFY(tf.write(file, content));

    QCOMPARE(StartupStores::openDatabases(), 1);
    QCOMPARE(SystemActions::recorded(), QStringList({"reboot"}));
    // Start-up carries on with the restored copy.
    StartupStores::loadParameters();
    QCOMPARE(gpWPara->templateCount, 10);
    QCOMPARE(gpWPara->serialCount, 0);
    StartupStores::closeDatabases();
    QCOMPARE(dump(file), dump("paraGroup/default/" + file));
}

QTEST_MAIN(TestStartupStores)
#include "tst_startupstores.moc"
