/*
 * Checks how start-up lays out the working folder's SQLite files, opens them and deals with one
 * that is missing, damaged or locked. A test typically lets WorkFolder::init write the files,
 * alters or locks some of them, then runs openDatabases and loadParameters and compares text dumps
 * of the files before and after. After that init the tests use relative names, so the test folder
 * has to be the current directory. The parameter records, the database connections and the
 * recorded system actions are process-wide, so they are reset after each test. Reboots are read
 * from the recorded actions, which lets a test carry on after one was asked for.
 */
#include "app/workfolder.h"
#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/dblock.h"
#include "common/logcapture.h"
#include "common/readfile.h"
#include "common/recordlines.h"
#include "common/sqlfile.h"
#include "common/testfolder.h"
#include "store/passwordhash.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"

#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Files beside `file` that hold a broken one kept aside.
QStringList keptAside(const QString& file)
{
    // The search is relative to the current directory and returns bare file names, which is why a
    // result can be passed straight to readFile and compared with the name given in the record
    // line.
    return QDir().entryList({file + ".broken-*"}, QDir::Files);
}

// "table: name=value" lines of every table of `file`, sorted.
QStringList dump(const QString& file)
{
    // The database handle and its queries live in an inner block because Qt wants them gone before
    // removeDatabase; the connection name "reader" is then free for the next call. A file that
    // cannot be opened gives an empty list.
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery tables(db);
            tables.exec("select name from sqlite_master where type='table'");
            // The table names are gathered first, so the listing query has run to its end before
            // other statements start on the same connection.
            QStringList names;
            while (tables.next())
                names << tables.value(0).toString();
            for (const QString& t : names) {
                QSqlQuery q(db);
                q.exec(QString("select * from %1").arg(t));
                while (q.next()) {
                    QStringList values;
                    // Column 0 is taken as the row's name and the others are joined with "|". The
                    // row ('serialNB0', '0') of sysparam becomes "sysparam: serialNB0=0".
                    for (int i = 1; i < q.record().count(); ++i)
                        values << q.value(i).toString();
                    lines << t + ": " + q.value(0).toString() + "=" + values.join("|");
                }
                // One more line per table gives its columns, so an empty table still shows in the
                // dump and a changed column makes two dumps differ. Types are lower-cased, names
                // are kept as they are.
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
    // Sorting makes two dumps equal whatever the order in which tables or rows were stored.
    lines.sort();
    return lines;
}

} // namespace

// The tests share no files: each one, and each data row, lays out a folder of its own. What they
// do share is the global state that cleanup() resets.
class TestStartupStores : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this after each test function and data row, also after a failed check that left
    // the test early. Several tests have closed the databases themselves by then, so closing twice
    // must do no harm.
    void cleanup()
    {
        StartupStores::closeDatabases();
        delete gpWPara;
        delete gpWParaBak;
        // Without the null pointers, a following test that loads no parameters would end with a
        // second delete of the same records.
        gpWPara = gpWParaBak = nullptr;
        SystemActions::clearRecorded();
    }
    void folderTemplates();
    void templateLoadsWithoutRepair();
    void initKeepsExistingFiles();
    void damagedDatabaseReplaced_data();
    void damagedDatabaseReplaced();
    void lockedAtStartKeepsEveryRow_data();
    void lockedAtStartKeepsEveryRow();
    void brokenFileKeptAside_data();
    void brokenFileKeptAside();
    void brokenWithoutRecoveryCopyKept();
    void lockedCountersOpenedUnexamined();
    void noClearPasswordLeftAfterStart();
};

// Pins the content of freshly written files: tables, column types, row names and the start values
// checked below. A change of the templates has to be repeated here.
void TestStartupStores::folderTemplates()
{
    // Init is given a subfolder that the test does not create itself, and the checks use full
    // paths, so they do not depend on the current directory.
    TestFolder tf;
    const QString dir = tf.file("device");
    QVERIFY(WorkFolder::init(dir));
    QVERIFY(QFileInfo(dir + "/paraGroup/default").isDir());
    QVERIFY(QFileInfo(dir + "/cnt_net").isDir());
    // The live files start as copies of the recovery source.
    QCOMPARE(dump(dir + "/PARAM.db"), dump(dir + "/paraGroup/default/PARAM.db"));
    QCOMPARE(dump(dir + "/SN.db"), dump(dir + "/paraGroup/default/SN.db"));

    const QStringList param = dump(dir + "/PARAM.db");
    // Eight tables, cammer0 to cammer7, with eight detect rows each: 64 rows, each starting as
    // nine zeros.
    for (int c = 0; c < 8; ++c) {
        const QString t = QString("cammer%1").arg(c);
        QVERIFY(param.contains(t + " columns name text, value text"));
        for (int d = 0; d < 8; ++d)
            QVERIFY2(param.contains(QString("%1: detect%2=0 0 0 0 0 0 0 0 0").arg(t).arg(d)), qPrintable(t));
    }
    QVERIFY(param.contains("sysparam columns name text, value text"));
    // The "=" closes the name, so "system1" does not also count system10 and system11. A size of
    // exactly 1 catches a row that is missing as well as one written twice.
    for (const char* row : {"trigInDelay", "exposeTime", "sharp", "contrast", "adjustPlus", "numFailDetect",
                            "numAllDetect", "isPswUsed", "password", "system1", "system2", "system3",
                            "system4", "system5", "system6", "system7", "system8", "system9", "system10",
                            "system11", "CntNet", "CntNet_UseName", "CntNet_MsgTechName",
                            "CntNet_MsgTechNum", "CntNet_ProName", "CntNet_Operator"})
        QCOMPARE(param.filter(QString("sysparam: %1=").arg(row)).size(), 1);
    // The row is compared as one string, so a changed value, a changed order or a different number
    // of values fails.
    QVERIFY(param.contains("sysparam: system7=0 0 0 0 0 0 1 0 0 0 0 70 0 0 1 1 1 1 0 0"));

    const QStringList sn = dump(dir + "/SN.db");
    // Nine lines are the eight serialNB rows plus the columns line of sysparam; a further table or
    // row would raise the count.
    QCOMPARE(sn.size(), 9);
    for (int i = 0; i < 8; ++i)
        QVERIFY(sn.contains(QString("sysparam: serialNB%1=0").arg(i)));
}

// Loads an untouched template, saves it again and expects identical content. A start value that
// loading would correct, or saving would format differently, shows up as a difference between the
// two dumps.
void TestStartupStores::templateLoadsWithoutRepair()
{
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    const QStringList before = dump("PARAM.db");
    // 0 means that no file was found unusable.
    QCOMPARE(StartupStores::openDatabases(), 0);
    StartupStores::loadParameters();
    QVERIFY(gpWPara && gpWParaBak);
    QCOMPARE(gDNum, 2);
    QCOMPARE(gpWPara->machineType, 0);
    QCOMPARE(gpWPara->serialCount, 0);
    QCOMPARE(gpWPara->outInitState[2], 1);
    QVERIFY(!gpWPara->CheckUserPassword(""));  // an empty entry never logs in
    // Both globals are cleared first, so the values checked afterwards can come only from
    // applyStartOptions and not from an earlier test.
    gTempNum = 0;
    gisCut = 0;
    StartupStores::applyStartOptions();
    QCOMPARE(gTempNum, 10);
    QCOMPARE(gisCut, 1);
    // Every stored value is in range: saving the loaded record changes nothing.
    gpWPara->SaveDatatoFile();
    // The dump is taken after closing, through a connection of its own. It includes the password
    // row, so saving must write the stored hash back unchanged.
    StartupStores::closeDatabases();
    QCOMPARE(dump("PARAM.db"), before);
    QVERIFY(SystemActions::recorded().isEmpty());
    // "sysparam: password=" is 19 characters long, so mid(19) leaves the stored value. If the row
    // were missing, value(0) would give an empty string instead of reading past the end of the
    // list.
    QVERIFY(PasswordHash::isHash(before.filter("sysparam: password=").value(0).mid(19).toUtf8()));
}

void TestStartupStores::initKeepsExistingFiles()
{
    TestFolder tf;
    // The file is planted before init runs and is not a database, so a rewrite by init could not
    // go unnoticed.
    QVERIFY(tf.write("SN.db", "not touched"));
    QVERIFY(WorkFolder::init(tf.path()));
    QFile f(tf.file("SN.db"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not touched"));
    // PARAM.db exists by now, and the template writer has to report false for an existing file.
    QVERIFY(!StoreTemplates::writeParamTemplate(tf.file("PARAM.db")));
}

void TestStartupStores::damagedDatabaseReplaced_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");  // empty: the file is missing
    QTest::newRow("PARAM.db missing") << "PARAM.db" << QByteArray();
    QTest::newRow("PARAM.db not a database") << "PARAM.db" << QByteArray(4096, 'x');
    // "-" stands for a file of zero bytes, because an empty array already means that the file is
    // missing.
    QTest::newRow("PARAM.db empty file") << "PARAM.db" << QByteArray("-");
    QTest::newRow("SN.db missing") << "SN.db" << QByteArray();
    // These 15 bytes stop before the zero byte that ends SQLite's 16-byte signature, so the file
    // starts correctly but has no complete header.
    QTest::newRow("SN.db truncated header") << "SN.db" << QByteArray("SQLite format 3");
}

// Damages one live file and leaves its recovery copy whole. Expected are the result 1, one reboot
// request, one record line and a live file equal to the recovery copy.
void TestStartupStores::damagedDatabaseReplaced()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    // The file goes in each case; the lines below write a new one unless the row is about a
    // missing file.
    QFile::remove(file);
    if (content == "-")
        QVERIFY(tf.write(file, QByteArray()));  // what a stray open of a missing file leaves
    else if (!content.isEmpty())
        QVERIFY(tf.write(file, content));

    RecordLines records;
    QCOMPARE(StartupStores::openDatabases(), 1);
    QCOMPARE(SystemActions::recorded(), QStringList({"reboot"}));
    QCOMPARE(records.lines.size(), 1);
    // A missing file and a damaged one are worded differently: only the damaged one has a cause in
    // brackets, and here just the start of that line is compared.
    if (content.isEmpty())
        QCOMPARE(records.lines[0], file + " missing, replaced by ./paraGroup/default/" + file);
    else
        QVERIFY2(records.lines[0].startsWith(file + " damaged ("), qPrintable(records.lines[0]));
    // Start-up carries on with the restored copy.
    StartupStores::loadParameters();
    QCOMPARE(gpWPara->templateCount, 10);
    QCOMPARE(gpWPara->serialCount, 0);
    StartupStores::closeDatabases();
    QCOMPARE(dump(file), dump("paraGroup/default/" + file));
}

void TestStartupStores::lockedAtStartKeepsEveryRow_data()
{
    QTest::addColumn<bool>("recoveryCopy");
    QTest::addColumn<int>("lockMs");
    QTest::newRow("both locked for 20 s") << true << 20000;
    // With no recovery folder, a locked file taken for broken could not be replaced, and
    // openDatabases would return 1 instead of 0.
    QTest::newRow("locked past the old time-out, no recovery copy") << false << 7000;
}

void TestStartupStores::lockedAtStartKeepsEveryRow()
{
    // Another process holds both files locked as the device starts: they
    // are waited for, never taken for broken.
    QFETCH(bool, recoveryCopy);
    QFETCH(int, lockMs);
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    // The rows are changed away from the template, so a file silently replaced by the recovery
    // copy would differ in the dumps and in the loaded values.
    QVERIFY(sqlExec("PARAM.db", {"update sysparam set value = '7 7 7 7 7 7 7 7' where name = 'trigInDelay'",
                              "insert into cammer0 values('ROI0-0', '3 25 100 0 1 0 0 50 50 100 100')",
                              "update cammer0 set value = '1 0 0 0 0 0 0 0 0' where name = 'detect0'"}));
    QVERIFY(sqlExec("SN.db", {"update sysparam set value = 'SN00012345' where name = 'serialNB0'"}));
    if (!recoveryCopy)
        QVERIFY(QDir("paraGroup/default").removeRecursively());
    // Both dumps have to be taken before the lock starts, since reading would then meet the lock
    // too.
    const QStringList param = dump("PARAM.db"), sn = dump("SN.db");
    DbLock lock;
    QVERIFY2(lock.start({tf.file("PARAM.db"), tf.file("SN.db")}, lockMs), qPrintable(lock.error()));

    QCOMPARE(StartupStores::openDatabases(), 0);
    QVERIFY(SystemActions::recorded().isEmpty());  // no reboot
    StartupStores::loadParameters();
    QCOMPARE(gpWPara->trigInDelay[3], 7);
    // The template's serials are all "0" and load as a count of 0; the one serial set above makes
    // it 1.
    QCOMPARE(gpWPara->serialCount, 1);
    StartupStores::closeDatabases();
    // The lock must be gone before the files are dumped again.
    QVERIFY(lock.finish());
    QCOMPARE(dump("PARAM.db"), param);
    QCOMPARE(dump("SN.db"), sn);
    QVERIFY(keptAside("PARAM.db").isEmpty() && keptAside("SN.db").isEmpty());
}

void TestStartupStores::brokenFileKeptAside_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason"); // in the record line; empty: SQLite's own words
    QTest::newRow("SN.db truncated to half") << "SN.db"
                                             << "half"
                                             << "";
    QTest::newRow("PARAM.db truncated to half") << "PARAM.db"
                                                << "half"
                                                << "";
    QTest::newRow("PARAM.db not a database") << "PARAM.db"
                                             << "garbage"
                                             << "";
    QTest::newRow("PARAM.db without its table") << "PARAM.db"
                                                << "no table"
                                                << "no table sysparam";
    // The overwritten page leaves the file's header intact, so the file still looks like a
    // database until its content is examined.
    QTest::newRow("SN.db a page overwritten") << "SN.db"
                                              << "page"
                                              << "";
    // A table "sysparam" that is not the parameters' (name, value) rows.
    QTest::newRow("PARAM.db sysparam of other columns")
        << "PARAM.db"
        << "create table sysparam (key text, setting text)"
        << "table sysparam has the columns (key, setting), not (name, value)";
    QTest::newRow("PARAM.db sysparam with a column more")
        << "PARAM.db"
        << "create table sysparam (name text, value text, changed integer)"
        << "table sysparam has the columns (name, value, changed), not (name, value)";
    QTest::newRow("PARAM.db sysparam columns swapped")
        << "PARAM.db"
        << "create table sysparam (value text, name text)"
        << "table sysparam has the columns (value, name), not (name, value)";
    QTest::newRow("SN.db sysparam of one column") << "SN.db"
                                                  << "create table sysparam (serial text)"
                                                  << "table sysparam has the columns (serial), not (name, value)";
    // The record's table, read and written by its three columns.
    QTest::newRow("RECORD.db not a database") << "RECORD.db"
                                              << "garbage"
                                              << "";
    // Cells of many pages overwritten: a quick check of a hundred lines,
    // one short cause in the record.
    QTest::newRow("RECORD.db cells overwritten") << "RECORD.db"
                                                 << "cells"
                                                 << "quick check: On tree page ";
    QTest::newRow("RECORD.db without its table") << "RECORD.db"
                                                 << "no table"
                                                 << "no table RECORD";
    QTest::newRow("RECORD.db a column renamed") << "RECORD.db"
                                                << "alter table RECORD rename column remarks to remark"
                                                << "table RECORD has the columns (recordtime, recordpassword, remark), "
                                                   "not (recordtime, recordpassword, remarks)";
    // Both files hold a table of the same three columns and differ in the table's name, so they
    // share their rows. A file of 0 bytes is a valid empty database to SQLite, hence the cause "no
    // table" and not an open error. The renamed column okCount is expected as "okcount": the cause
    // gives column names in lower case.
    for (const char* file : {"ResStatistics.db", "RunTime.db"}) {
        const QString table = QString(file) == "RunTime.db" ? "runTime" : "resstatistics";
        QTest::addRow("%s of 0 bytes", file) << file << "empty"
                                             << "no table " + table;
        QTest::addRow("%s not a database", file) << file << "garbage"
                                                 << "";
        QTest::addRow("%s truncated to half", file) << file << "half"
                                                    << "";
        QTest::addRow("%s without its table", file) << file << "no table"
                                                    << "no table " + table;
        // Rows read by column names that are no longer there.
        QTest::addRow("%s a column renamed", file)
            << file << "alter table " + table + " rename column value1 to okCount"
            << "table " + table + " has the columns (name, okcount, value2), not (name, value1, value2)";
        QTest::addRow("%s a column less", file)
            << file << "alter table " + table + " drop column value2"
            << "table " + table + " has the columns (name, value1), not (name, value1, value2)";
    }
}

// Prepares one kind of damage, starts up once, then checks four things: the restored file, the
// copy kept aside, the operator's record line and the log. The damage text is either a keyword or
// the SQL statement that does the damage.
void TestStartupStores::brokenFileKeptAside()
{
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    int count = 0;
    // Walks the program's own list of databases with count as the entries left. Count is tested
    // before the entry is read, so the walk does not read past the end; reaching 0 means the name
    // was not found, which the check below catches before d is used.
    const StartupStores::Database* d = StartupStores::databases(&count);
    while (count > 0 && QLatin1String(d->file) != file)
        ++d, --count;
    QVERIFY(count > 0);
    const QString recovery = QLatin1String(d->templateFile);
    // The blob of 20000 bytes makes the file large enough that half of it cuts off real pages and
    // that the bytes 4096 to 8191, overwritten for "page", exist.
    QVERIFY(sqlExec(file, {"create table filler (v text)", "insert into filler values (zeroblob(20000))"}));
    QByteArray broken = readFile(file);
    if (damage == "half")
        broken.truncate(broken.size() / 2);
    else if (damage == "garbage")
        broken = QByteArray(8192, 'x');
    else if (damage == "page")
        broken.replace(4096, 4096, QByteArray(4096, '\x5a'));
    else if (damage == "empty")
        broken.clear();
    else if (damage == "cells") {
        // Each of the 2000 rows carries 200 hex digits, so the table takes at least 400000 bytes:
        // about 100 pages of 4096 bytes, well above the 30 needed below.
        QVERIFY(sqlExec(file, {QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                                    "insert into %1 select '2026-01-01 08:00:00', '1', 'line ' || i || ' ' || "
                                    "hex(zeroblob(100)) from n")
                                .arg(QLatin1String(d->table))}));
        broken = readFile(file);
        // Bytes 16 and 17 of an SQLite header hold the page size, high byte first, and 1 stands
        // for 65536. The bytes 0x10 0x00 give 16 * 256 = 4096. The uchar casts keep a byte above
        // 0x7f from turning negative.
        const int header = (uchar(broken[16]) << 8) | uchar(broken[17]);
        const qsizetype pageSize = header == 1 ? 65536 : header;
        // Pages count from 1: with 4096 bytes, page 10 starts at 9 * 4096 = 36864. Ten pages, 10
        // to 28, are hit. The eight bytes kept are the length of a leaf page's header, so the
        // check still sees a table page and complains about its cells.
        QVERIFY(broken.size() >= 30 * pageSize);
        // Every other page from the tenth: its header kept, its cells garbage.
        for (qsizetype page = 10; page < 30; page += 2)
            broken.replace((page - 1) * pageSize + 8, pageSize - 8, QByteArray(pageSize - 8, '\x5a'));
    }
    // Damage to the schema is done by SQL on the intact file, which stays a sound database with
    // the wrong table; the last branch writes the bytes altered above.
    if (damage == "no table")
        QVERIFY(sqlExec(file, {QString("drop table ") + QLatin1String(d->table)}));
    else if (damage.startsWith("create table"))
        QVERIFY(sqlExec(file, {"drop table sysparam", damage}));
    else if (damage.startsWith("alter table"))
        QVERIFY(sqlExec(file, {damage}));
    else
        QVERIFY(tf.write(file, broken));
    // Read again because the SQL branches changed the file after the first read. These bytes are
    // what the copy kept aside must equal.
    broken = readFile(file);

    // Both captures start after the damage is done, so they hold what start-up itself reports.
    LogCapture log;
    RecordLines records;
    QCOMPARE(StartupStores::openDatabases(), 1);
    QCOMPARE(SystemActions::recorded(), QStringList({"reboot"}));
    StartupStores::closeDatabases();
    // The recovery copy is in place, the broken file kept aside as it was.
    QCOMPARE(dump(file), dump(recovery));
    const QStringList aside = keptAside(file);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(aside[0]), broken);
    QVERIFY(!QFile::exists(file + ".restoring"));
    // The record says what happened and where the old file is; so does the log.
    QCOMPARE(records.lines.size(), 1);
    const QString line = records.lines[0];
    QVERIFY2(line.startsWith(file + " damaged (")
                 && line.endsWith(QString("), kept as %1 and replaced by %2").arg(aside[0], recovery)),
             qPrintable(line));
    QVERIFY2(line.contains("(" + reason), qPrintable(line));
    // One short line, whatever SQLite had to say; its whole report is the log's.
    QVERIFY2(!line.contains('\n') && !line.contains('\r') && line.size() <= 300, qPrintable(line));
    QCOMPARE(log.matching("broken " + file + " kept as " + aside[0]).size(), 1);
    QCOMPARE(log.matching("database " + file + " unusable (" + reason).size(), 1);
    if (reason.startsWith("quick check")) {
        QString report;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "report");
            db.setDatabaseName(aside[0]);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("pragma quick_check"));
            QStringList rows;
            while (q.next())
                rows << q.value(0).toString();
            report = rows.join('\n');
        }
        QSqlDatabase::removeDatabase("report");
        // Guards the test itself: with a report of a few lines, the limit on the record line would
        // prove little.
        QVERIFY(report.count('\n') > 10);
        QCOMPARE(log.matching(report).size(), 1);
    }
}

void TestStartupStores::lockedCountersOpenedUnexamined()
{
    // A statistics or run-time file held by another process at start is
    // neither waited for nor taken for broken: its reader waits later.
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    // Taken before the lock starts, to be compared once it has ended.
    const QStringList before = dump("ResStatistics.db");
    DbLock lock;
    QVERIFY2(lock.start({tf.file("ResStatistics.db"), tf.file("RunTime.db")}, 8000), qPrintable(lock.error()));
    RecordLines records;
    QCOMPARE(StartupStores::openDatabases(), 0);
    QVERIFY(SystemActions::recorded().isEmpty());
    QVERIFY(records.lines.isEmpty());
    // The false argument keeps database() from opening the connection itself, so this shows that
    // start-up opened it although the file was locked.
    QVERIFY(QSqlDatabase::database(StartupStores::kStatConnection, false).isOpen());
    StartupStores::closeDatabases();
    QVERIFY(lock.finish());
    QCOMPARE(dump("ResStatistics.db"), before);
    QVERIFY(keptAside("ResStatistics.db").isEmpty() && keptAside("RunTime.db").isEmpty());
}

void TestStartupStores::brokenWithoutRecoveryCopyKept()
{
    // Nothing to put in its place: the file stays as it is and no reboot
    // is asked for; the operator is told.
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    // Only the recovery copy of PARAM.db goes; the other databases remain whole, so the one
    // message and the result 1 belong to this file.
    QVERIFY(QFile::remove("paraGroup/default/PARAM.db"));
    QVERIFY(tf.write("PARAM.db", QByteArray(8192, 'x')));
    QStringList told;
    // The result is 1 although nothing was replaced: it reports the unusable file, not a repair.
    // The callback receives the text for the operator.
    QCOMPARE(StartupStores::openDatabases([&](const QString& text) { told << text; }), 1);
    QCOMPARE(told.size(), 1);
    QVERIFY(SystemActions::recorded().isEmpty());
    StartupStores::closeDatabases();
    QCOMPARE(readFile("PARAM.db"), QByteArray(8192, 'x'));
    QVERIFY(keptAside("PARAM.db").isEmpty());
}

void TestStartupStores::noClearPasswordLeftAfterStart()
{
    // A device whose files still hold an old clear password: after one
    // start no file of the working folder holds the text, and it still logs in.
    const QByteArray clear = "Clear-4711";
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    const QString set = QString("update sysparam set value = '%1' where name = 'password'").arg(QString(clear));
    QVERIFY(sqlExec("PARAM.db", {set}));
    QVERIFY(sqlExec("paraGroup/default/PARAM.db", {set}));
    QVERIFY(QDir().mkpath("paraGroup/line 2"));
    // Copied after the update, so this parameter group holds the clear text too. Start-up has to
    // convert the live file, the recovery copy and a further group.
    QVERIFY(QFile::copy("PARAM.db", "paraGroup/line 2/PARAM.db"));

    // A clear password does not count as damage, so the result is 0.
    QCOMPARE(StartupStores::openDatabases(), 0);
    StartupStores::loadParameters();
    QVERIFY(gpWPara->CheckUserPassword(QString(clear)));
    StartupStores::closeDatabases();

    // The raw bytes are searched, not the rows, because SQLite can leave an old value in freed
    // space after an update. Hidden files and subfolders are included to catch leftovers such as
    // journals or temporary copies.
    QDirIterator it(tf.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString f = it.next();
        ++files;
        QVERIFY2(!readFile(f).contains(clear), qPrintable(f));
    }
    // Keeps the loop from passing because it found next to nothing; the three PARAM.db files and
    // SN.db already make four.
    QVERIFY(files >= 4);
    // The text must have been replaced by a hash and not just removed: each of the three files has
    // exactly one password row with the hash prefix.
    for (const char* f : {"PARAM.db", "paraGroup/default/PARAM.db", "paraGroup/line 2/PARAM.db"})
        QVERIFY2(dump(f).filter("sysparam: password=$pbkdf2$").size() == 1, qPrintable(f));
}

QTEST_MAIN(TestStartupStores)
#include "tst_startupstores.moc"
