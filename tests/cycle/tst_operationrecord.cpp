// The operation record, the count file and the day and month rotation of
// the live databases, driven by a settable clock in a fresh working folder.
#include "base/texttable.h"
#include "common/dblock.h"
#include "common/logcapture.h"
#include "common/sqlfile.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/records/operationrecord.h"
#include "cycle/records/recordwriter.h"
#include "cycle/statistics/countfile.h"
#include "cycle/statistics/countfilewriter.h"
#include "cycle/statistics/dayrotation.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/runtimestatistics.h"
#include "cycle/window/loginlevels.h"
#include "link/network.h"
#include "runtimerows.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The working folder's stores and the cycle's files, as the program lays them out.
bool layOutFolder(const QString& dir)
{
    // The cycle's files are laid out only if the stores were, so a false result can leave the
    // folder with just some of its files. Tests that go on to use the folder check it with
    // QVERIFY.
    return StoreTemplates::layOut(dir) && CycleAssets::layOut(dir);
}

// Each row comes back as one string with its columns joined by '|', such as "Unlogged|a". There is
// no ORDER BY, so the comparisons rely on SQLite giving the rows in the order of the table. The
// default name is relative and is looked up in the working folder.
QStringList records(const QString& file = "RECORD.db")
{
    return sqlRows(file, "select recordpassword, remarks from RECORD");
}

// The same with the time of day in front, as in "09.00.01|Unlogged|alarm 1". The date is not in
// the row: a line of the next day shows only by its early time and by the file it lies in.
QStringList timedRecords(const QString& file = "RECORD.db")
{
    return sqlRows(file, "select recordtime, recordpassword, remarks from RECORD");
}

// The record made unable to take lines: held by another process (an
// exclusive lock) or on a full disk (no file may grow). Taken back when
// the object goes or by release().
class Unavailable
{
public:
    // "held" takes the lock through another process; "full" lowers this process's own file size
    // limit. On false, error() holds the reason. The object can be started again after release().
    bool start(const QString& how)
    {
        m_how = how;
        if (how == "held") {
            m_lock = std::make_unique<DbLock>();
            if (m_lock->start({QStringLiteral("RECORD.db")}, 120000))
                return true;
            m_error = m_lock->error();
            return false;
        }
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, much as on a full disk, and
        // the test can go on.
        signal(SIGXFSZ, SIG_IGN);
        // The limits in force are kept so that release() can put them back.
        getrlimit(RLIMIT_FSIZE, &m_limit);
        struct rlimit full = m_limit;
        // Only the soft limit goes down. The hard limit stays as it was, because a process without
        // privileges could not raise it again afterwards. The limit holds for the whole process,
        // so other files written meanwhile, such as a side file, cannot grow either.
        full.rlim_cur = 1;
        if (setrlimit(RLIMIT_FSIZE, &full) == 0)
            return true;
        m_error = QStringLiteral("no file size limit: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    QString error() const { return m_error; }
    // May be called more than once: after the first call there is no lock and m_how is empty, so
    // the destructor's call changes nothing.
    void release()
    {
        if (m_lock)
            m_lock.reset();
        else if (m_how == "full")
            setrlimit(RLIMIT_FSIZE, &m_limit);
        // Without this a later release() would set the file size limit a second time.
        m_how.clear();
    }
    // The QtTest macros return from the test function when a check fails. Releasing here keeps a
    // failed test from leaving the lock or the lowered limit to the tests after it.
    ~Unavailable() { release(); }

private:
    QString m_how;
    // Set only for "held"; destroying it gives the file back.
    std::unique_ptr<DbLock> m_lock;
    // The limits as they were before "full" lowered them; of no use for "held".
    struct rlimit m_limit {};
    QString m_error;
};

QString readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

// Plain file names sorted by name, without folders. A folder that does not exist also gives an
// empty list, so an empty result only says that no file is there.
QStringList files(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Each test works in a fresh TestFolder of its own. What the tests share are process globals such
// as gLan, gpNet and gpWPara, so a test that changes one must see that it is put back even when a
// check fails and the function returns early.
class TestOperationRecord : public QObject
{
    Q_OBJECT

    // A working folder with the live files open as the main window opens them.
    struct Window {
        // Declared first so that it is destroyed last: the folder has to outlast the queries and
        // the rotation that work on its files.
        TestFolder tf;
        DayRotation days;
        // One query for each connection. They are passed by reference into every tick, because a
        // rotation puts new files under them and they must work on those afterwards.
        QSqlQuery statQuery, runTimeQuery;
        CountAllCamera counts;
        // The time the rotation sees. start() and tick() set it before they call into the
        // rotation, and tests also take it as the time of their record lines.
        QDateTime clock;
        Window()
        {
            layOutFolder(tf.path());
            StartupStores::openDatabases();
            statQuery = QSqlQuery(QSqlDatabase::database(StartupStores::kStatConnection));
            runTimeQuery = QSqlQuery(QSqlDatabase::database(StartupStores::kRunTimeConnection));
            days.settleMs = 0;
            // The lambda reads the member at each call, so setting clock is enough to move the
            // time. It holds this pointer, so a Window must not be copied or moved.
            days.setClock([this] { return clock; });
            ResultsStatistics::initStuCountAllCamera(counts);
        }
        ~Window()
        {
            // A query keeps its statement on the connection. Members are destroyed only after this
            // body has run, so both queries are emptied by hand before the databases are closed.
            statQuery = QSqlQuery();
            runTimeQuery = QSqlQuery();
            OperationRecord::close();
            StartupStores::closeDatabases();
        }
        // A test that needs a certain stored day writes "time.txt" after making the Window and
        // before calling this.
        void start(const QDateTime& at)
        {
            // The clock comes first because readStoredDate() takes the date from it when
            // "time.txt" is absent. The stored day must then be known before the minutes are
            // loaded, as they are looked up by it.
            clock = at;
            days.readStoredDate();
            days.loadRunMinutes(days.storedDay, runTimeQuery);
        }
        // One call stands for one run minute, whatever time lies between the two clock values. The
        // result is true when the files were rotated and false when the minute was only counted.
        bool tick(const QDateTime& at)
        {
            clock = at;
            return days.tick(statQuery, runTimeQuery, counts);
        }
    };

private slots:
    void initTestCase() { FillTextTable(); }
    // Runs after every test and every data row, also after a failed one, so that a language set by
    // a test does not reach the next.
    void cleanup() { gLan = 0; }

    // Qt Test runs the slots in the order of their declaration, and a slot with a matching _data
    // function once for each of its rows.
    void recordKeepsText_data();
    void recordKeepsText();
    void recordLevelText();
    void recordToLink();
    void recordRestoredWhenMissing();
    void clearRecord();
    void linesKeptUntilTheRecordTakesThem_data();
    void linesKeptUntilTheRecordTakesThem();
    void linesBeyondTheBoundCounted();
    void flushWhileHeldKeepsTheLines();
    void movedRecordFollowed();
    void linesWaitingAtTheEndKeptForTheNextStart_data();
    void linesWaitingAtTheEndKeptForTheNextStart();
    void sideFileNotOfThisRecordKeptAside_data();
    void sideFileNotOfThisRecordKeptAside();
    void countFile_data();
    void countFile();
    void countFileWrite();
    void countFileWriter();
    void storedDate_data();
    void storedDate();
    void sameDayOnlyCounts();
    void runMinutesKeptThroughAHeldFile();
    void runMinutesNotReadNameTheReason();
    void dayRotation();
    void monthRotation();
    void archiveClash();
    void unknownDayArchivedUnderToday();
    void rotationKeepsLiveWithoutTemplate();
};

void TestOperationRecord::recordKeepsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << "Camera 1 'top' changed";
    // Pasted into the statement as it is, this text would end the string and drop the table; it
    // has to arrive as plain text.
    QTest::newRow("sql") << "x'); drop table RECORD; --";
    // The %1 would be replaced if the text went through QString::arg as part of a format.
    QTest::newRow("quotes and percent") << "\"50%\" %1 \\";
    QTest::newRow("chinese") << "系统已就绪，共有2个相机";
    // An empty text still makes a row, read back as "09.05.07|".
    QTest::newRow("empty") << "";
}

void TestOperationRecord::recordKeepsText()
{
    QFETCH(QString, text);
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    // Hour, minute and second each have one digit here, so the padding of the stored time shows:
    // 9:05:07 becomes "09.05.07".
    QVERIFY(OperationRecord::insert(QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)), "Unlogged", text));
    OperationRecord::close();
    QCOMPARE(sqlRows("RECORD.db", "select recordtime, remarks from RECORD"), QStringList{"09.05.07|" + text});
}

void TestOperationRecord::recordLevelText()
{
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    gLan = 1;
    // The level is stored as the text of the language set at that moment. Changing gLan afterwards
    // leaves the earlier row as it was, so the two rows hold the same level 0 in two languages.
    OperationRecord::insert(QDateTime::currentDateTime(), LoginLevels::levelText(0), "a");
    gLan = 0;
    OperationRecord::insert(QDateTime::currentDateTime(), LoginLevels::levelText(0), "b");
    OperationRecord::close();
    QCOMPARE(records(), QStringList({"Unlogged|a", "未登录|b"}));
}

void TestOperationRecord::recordToLink()
{
    quint16 port = 0;
    {
        QTcpServer s;
        // Port 0 lets the system choose a free port. The server closes at the end of the block,
        // which leaves the number free for the link under test.
        s.listen(QHostAddress::LocalHost, 0);
        port = s.serverPort();
    }
    TestFolder tf(QStringLiteral("[link]\nport=%1\n").arg(port));
    QVERIFY(layOutFolder(tf.path()));
    {
        // The link's own switch on, as the server reads it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "switch");
        db.setDatabaseName("PARAM.db");
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Only the first character of the value is replaced. SQLite counts from 1, so
        // substr(value, 2) keeps the rest: "0abc" would become "1abc".
        QVERIFY(q.exec("update sysparam set value = '1' || substr(value, 2) where name = 'CntNet'"));
    }
    // The connection may be removed only after db and q are gone, which is why they live in a
    // block of their own. Otherwise Qt warns that it is still in use.
    QSqlDatabase::removeDatabase("switch");
    WizardPara para;
    CNT_Net net;
    // The switch is already on when net is made, so this must come after the change to "PARAM.db".
    QVERIFY(net.serverOpen);
    gpWPara = &para;
    gpNet = &net;
    // The two globals point at locals of this function. Reset is declared after them and so is
    // destroyed first, clearing the pointers on every way out, a failed check included.
    struct Reset {
        CNT_Net& net;
        ~Reset()
        {
            net.serverOpen = false;
            gpNet = nullptr;
            gpWPara = nullptr;
        }
    } reset{net};
    struct Case {
        bool paramOn, serverOpen;
        int queued;
    };
    // Either switch alone keeps the line from the link; only with both on is it queued. The insert
    // itself succeeds in all three cases, since the record does not depend on the link.
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
        para.cntNetEnable = c.paramOn;
        net.serverOpen = c.serverOpen;
        // The queue keeps its lines from one case to the next, so the difference is compared and
        // not the count itself.
        const int before = net.queuedCount();
        QVERIFY(OperationRecord::insert(QDateTime::currentDateTime(), "Unlogged", "line"));
        QCOMPARE(net.queuedCount() - before, c.queued);
    }
    // A record that cannot be opened sends nothing either.
    OperationRecord::close();
    // With the live file alone gone the record would be restored from its template, so both are
    // removed to make the insert fail.
    QFile::remove("RECORD.db");
    QFile::remove("RECORDNULL.db");
    const int before = net.queuedCount();
    QVERIFY(!OperationRecord::insert(QDateTime::currentDateTime(), "Unlogged", "lost"));
    QCOMPARE(net.queuedCount(), before);
}

void TestOperationRecord::recordRestoredWhenMissing()
{
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    // The template "RECORDNULL.db" stays, and the record is made anew from it at the insert. The
    // new file holds only the line that asked for it.
    QVERIFY(QFile::remove("RECORD.db"));
    QVERIFY(OperationRecord::insert(QDateTime::currentDateTime(), "Unlogged", "after the loss"));
    OperationRecord::close();
    QCOMPARE(records(), QStringList{"Unlogged|after the loss"});
}

void TestOperationRecord::clearRecord()
{
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    for (const char* t : {"a", "b", "c"})
        OperationRecord::insert(QDateTime::currentDateTime(), "Unlogged", t);
    OperationRecord::close();  // cleared also from a closed record
    QVERIFY(OperationRecord::clear());
    // A line after the clearing shows that the record still takes lines; it must be the only row
    // left.
    OperationRecord::insert(QDateTime::currentDateTime(), "Unlogged", "d");
    OperationRecord::close();
    QCOMPARE(records(), QStringList{"Unlogged|d"});
}

void TestOperationRecord::linesKeptUntilTheRecordTakesThem_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("held by another process") << "held";
    QTest::newRow("disk full") << "full";
}

// Lines that come while the record cannot take them are kept, in order and
// with their own times, and all written once it can; the caller never waits.
void TestOperationRecord::linesKeptUntilTheRecordTakesThem()
{
    QFETCH(QString, how);
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    // The second argument bounds how many lines are kept while the record cannot take them, the
    // third is the pause between tries. A short pause keeps the test quick.
    RecordWriter writer(tf.file("RECORD.db"), 100, 20);
    const QDateTime t0(QDate(2026, 12, 24), QTime(9, 0, 0));
    writer.add(t0, "Unlogged", "before");
    // Waiting here makes sure the writer has already used the file, so that the trouble comes in
    // the middle of its work and not at its first opening.
    QTRY_COMPARE(writer.written(), 1);

    LogCapture log;
    Unavailable unavailable;
    QVERIFY2(unavailable.start(how), qPrintable(unavailable.error()));
    writer.add(t0.addSecs(1), "Unlogged", "alarm 1");
    writer.add(t0.addSecs(2), "Administrator", "alarm 2");
    // Waits for a failed try before the third alarm, so that lines from before and from after the
    // failure are both among those kept.
    QTRY_VERIFY(!log.matching("does not take lines now").isEmpty());
    writer.add(t0.addSecs(3), "Unlogged", "alarm 3");
    QCOMPARE(writer.waiting(), 3);
    QCOMPARE(writer.written(), 1);
    unavailable.release();

    QTRY_COMPARE(writer.waiting(), 0);
    // The line from before and the three alarms make 4: no alarm is lost and none is written twice
    // by the repeated tries.
    QCOMPARE(writer.written(), 4);
    // The writer tries again and again while the file is unavailable, but the log gets one line
    // for the whole time.
    QCOMPARE(log.matching("does not take lines now").size(), 1);
    QTRY_COMPARE(log.matching("takes lines again").size(), 1);
    QCOMPARE(timedRecords(), (QStringList{"09.00.00|Unlogged|before", "09.00.01|Unlogged|alarm 1",
                                          "09.00.02|Administrator|alarm 2", "09.00.03|Unlogged|alarm 3"}));
}

// Beyond the bound the lines are only counted: one log line when the bound
// is reached and one record line in their place.
void TestOperationRecord::linesBeyondTheBoundCounted()
{
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    LogCapture log;
    Unavailable held;
    QVERIFY2(held.start("held"), qPrintable(held.error()));
    // Tried again only when flushed: the lines come while no try runs.
    RecordWriter writer(tf.file("RECORD.db"), 2, 600000);
    const QDateTime t0(QDate(2026, 12, 24), QTime(10, 0, 0));
    writer.add(t0, "Unlogged", "line 0");
    // The first try must have failed before more lines come. With the long pause no other try then
    // runs, and the counts below are exact.
    QTRY_VERIFY(!log.matching("does not take lines now").isEmpty());
    for (int i = 1; i < 5; ++i)
        writer.add(t0.addSecs(i), "Unlogged", QStringLiteral("line %1").arg(i));
    QCOMPARE(writer.waiting(), 3);
    QCOMPARE(writer.dropped(), 3);
    QCOMPARE(log.matching("lines from now on are not kept").size(), 1);
    held.release();
    QVERIFY(writer.flush());
    // Lines after the loss come after its record line.
    writer.add(t0.addSecs(9), "Unlogged", "after");
    QTRY_COMPARE(writer.written(), 3);
    QCOMPARE(timedRecords(),
             (QStringList{
                 "10.00.00|Unlogged|line 0", "10.00.01|Unlogged|line 1",
                 "10.00.02|Unlogged|3 record lines from 10.00.02 to 10.00.04 not kept: the record did not take them",
                 "10.00.09|Unlogged|after"}));
}

// A flush (before the day's rotation, at the end) tries once and returns
// while the file is still held; the lines stay and are written later. What
// still waits at the very end goes to the log.
void TestOperationRecord::flushWhileHeldKeepsTheLines()
{
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    LogCapture log;
    Unavailable held;
    QVERIFY2(held.start("held"), qPrintable(held.error()));
    {
        // The writer has a block of its own so that its destructor runs while the file is held and
        // before the log is looked at.
        RecordWriter writer(tf.file("RECORD.db"), 100, 20);
        writer.add(QDateTime(QDate(2026, 12, 24), QTime(11, 0, 0)), "Unlogged", "kept");
        QVERIFY(!writer.flush());
        QCOMPARE(writer.waiting(), 1);
        held.release();
        // No new line and no flush is needed here: the writer's own next try writes the line.
        QTRY_COMPARE(writer.written(), 1);
        QVERIFY(held.start("held"));
        // The file is held again and keepUnsaved() was not called, so this line has nowhere to go
        // at the end but the log.
        writer.add(QDateTime(QDate(2026, 12, 24), QTime(11, 0, 5)), "Unlogged", "at the end");
    }
    QCOMPARE(log.matching("record line not written at the end").size(), 1);
    QVERIFY(log.matching("record line not written at the end").first().endsWith("11.00.05 Unlogged at the end"));
    // The lock is exclusive, so it has to go before the test can read the file itself.
    held.release();
    QCOMPARE(timedRecords(), QStringList{"11.00.00|Unlogged|kept"});
}

// The file moved away and replaced while the writer had it open (the day's
// rotation): the next lines go into the new file, not the moved one.
void TestOperationRecord::movedRecordFollowed()
{
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    RecordWriter writer(tf.file("RECORD.db"), 100, 20);
    const QDateTime t0(QDate(2026, 12, 24), QTime(23, 59, 59));
    writer.add(t0, "Unlogged", "old day");
    // The writer must have the file open before it is moved. On Linux an open file follows its
    // rename, so a writer that kept it open would go on writing into the archived file.
    QTRY_COMPARE(writer.written(), 1);
    QVERIFY(QDir().mkpath("RECORD"));
    QVERIFY(QFile::rename("RECORD.db", "RECORD/2026-12-24.db"));
    QVERIFY(QFile::copy("RECORDNULL.db", "RECORD.db"));
    // Two seconds after 23:59:59 is 00:00:01 of the next day, the time expected in the new file.
    writer.add(t0.addSecs(2), "Unlogged", "new day");
    QTRY_COMPARE(writer.written(), 2);
    QCOMPARE(timedRecords(), QStringList{"00.00.01|Unlogged|new day"});
    QCOMPARE(timedRecords("RECORD/2026-12-24.db"), QStringList{"23.59.59|Unlogged|old day"});
    // A record removed meanwhile comes back from its template.
    QVERIFY(QFile::remove("RECORD.db"));
    writer.add(t0.addSecs(3), "Unlogged", "restored");
    QTRY_COMPARE(writer.written(), 3);
    QCOMPARE(timedRecords(), QStringList{"00.00.02|Unlogged|restored"});
}

void TestOperationRecord::linesWaitingAtTheEndKeptForTheNextStart_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("kept"); // in the side file; else in the log
    QTest::newRow("held by another process") << "held" << true;
    // No file may grow: not the side file either.
    QTest::newRow("disk full") << "full" << false;
}

// Lines the record does not take before the end are kept beside it and
// written first at the next start, in order, with their own times; the
// log says how many.
void TestOperationRecord::linesWaitingAtTheEndKeptForTheNextStart()
{
    QFETCH(QString, how);
    QFETCH(bool, kept);
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    const QString side = tf.file("RECORD.db.unsaved");
    const QDateTime t0(QDate(2026, 12, 24), QTime(12, 0, 0));
    LogCapture log;
    {
        // Declared before the writer and so destroyed after it: the record is still unavailable
        // when the writer ends, and can be read again once the block is left.
        Unavailable unavailable;
        RecordWriter writer(tf.file("RECORD.db"), 100, 20);
        // The day goes into the side file with the lines. The next start must name the same day to
        // have them written into its record.
        writer.keepUnsaved(side, "2026-12-24");
        writer.add(t0, "Unlogged", "written");
        QTRY_COMPARE(writer.written(), 1);
        QVERIFY2(unavailable.start(how), qPrintable(unavailable.error()));
        writer.add(t0.addSecs(1), "Unlogged", "alarm 1");
        // The line end inside the text must come back unchanged, so the side file cannot simply
        // hold one record per line of text.
        writer.add(t0.addSecs(2), "Administrator", "alarm 2\nwith a line end");
        QTRY_VERIFY(!log.matching("does not take lines now").isEmpty());
        writer.finish();
    }
    QCOMPARE(timedRecords(), QStringList{"12.00.00|Unlogged|written"});
    QCOMPARE(QFile::exists(side), kept);
    QVERIFY(!QFile::exists(side + ".tmp"));
    // On a full disk the side file fails too. The log then has one line for that file and one for
    // each of the two lines lost to the record.
    if (!kept) {
        QCOMPARE(log.matching("cannot be kept in " + side).size(), 1);
        QCOMPARE(log.matching("record line not written at the end").size(), 2);
        return;
    }
    QCOMPARE(log.matching("record: 2 record lines not written into " + tf.file("RECORD.db")
                          + " before the end are kept in " + side + " for the next start")
                 .size(),
             1);

    // The next start: the kept lines come before those of the new run.
    RecordWriter next(tf.file("RECORD.db"), 100, 20);
    next.keepUnsaved(side, "2026-12-24");
    // Added after keepUnsaved(), yet it must not overtake the kept lines: 3 are written, the two
    // alarms first.
    next.add(t0.addSecs(60), "Unlogged", "next start");
    QTRY_COMPARE(next.written(), 3);
    QCOMPARE(timedRecords(),
             (QStringList{"12.00.00|Unlogged|written", "12.00.01|Unlogged|alarm 1",
                          "12.00.02|Administrator|alarm 2\nwith a line end", "12.01.00|Unlogged|next start"}));
    // Waited for, as the side file may go a little later than the last line is written. If it
    // stayed, the following start would write the same lines again.
    QTRY_VERIFY(!QFile::exists(side));
    QCOMPARE(log.matching("2 record lines kept in " + side + " by an earlier run are written first").size(), 1);
}

void TestOperationRecord::sideFileNotOfThisRecordKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("aside"); // the tag of its name beside
    QTest::addColumn<QString>("log");
    // A complete, readable line, used by the first row as it is and by the third cut off after 30
    // characters, in the middle of its time.
    const QByteArray line = R"({"time": "2026-12-23T08:00:00.000", "level": "Unlogged", "text": "yesterday"})";
    // Readable lines of the wrong day. The name beside carries that day and not "broken", so it
    // tells where the lines belong.
    QTest::newRow("another day") << QByteArray(R"({"day": "2026-12-23", "lines": [)" + line + "]}") << "2026-12-23"
                                 << "holds 1 record lines of 2026-12-23, not of the record's day 2026-12-24";
    QTest::newRow("not JSON") << QByteArray("\x01\x02garbage") << "broken"
                              << "holds no readable record lines";
    QTest::newRow("cut short") << QByteArray(R"({"day": "2026-12-24", "lines": [)" + line.left(30)) << "broken"
                               << "holds no readable record lines";
    // The day is right, but one line without its time is enough to refuse the whole file.
    QTest::newRow("a line without its time")
        << QByteArray(R"({"day": "2026-12-24", "lines": [{"level": "Unlogged", "text": "x"}]})") << "broken"
        << "holds no readable record lines (line 1 unreadable)";
}

// A side file that is not this record's lines is never written into it
// and never deleted: it is renamed aside with a line.
void TestOperationRecord::sideFileNotOfThisRecordKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, aside);
    QFETCH(QString, log);
    TestFolder tf;
    QVERIFY(layOutFolder(tf.path()));
    QVERIFY(tf.write("RECORD.db.unsaved", content));
    LogCapture capture;
    RecordWriter writer(tf.file("RECORD.db"), 100, 20);
    writer.keepUnsaved(tf.file("RECORD.db.unsaved"), "2026-12-24");
    writer.add(QDateTime(QDate(2026, 12, 24), QTime(8, 0, 0)), "Unlogged", "today");
    // Only today's own line is written; nothing of the side file counts or reaches the record.
    QTRY_COMPARE(writer.written(), 1);
    QCOMPARE(timedRecords(), QStringList{"08.00.00|Unlogged|today"});
    QVERIFY(!QFile::exists("RECORD.db.unsaved"));
    // The name goes on after the tag and a dash with a part the test does not fix, hence the
    // pattern.
    const QStringList beside = QDir().entryList({"RECORD.db.unsaved." + aside + "-*"}, QDir::Files);
    QCOMPARE(beside.size(), 1);
    QCOMPARE(readAll(beside[0]).toUtf8(), content);
    QCOMPARE(capture.matching(log).size(), 1);
    QVERIFY2(capture.matching(log)[0].contains("kept as " + tf.file(beside[0])), qPrintable(capture.matching(log)[0]));
}

void TestOperationRecord::countFile_data()
{
    QTest::addColumn<QByteArray>("content");  // "-": no file
    QTest::addColumn<QString>("expected");    // all/fail per camera
    QTest::newRow("no file") << QByteArray("-") << "0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0";
    // The numbers go in pairs, all and fail, camera by camera. The -3 is read as 0 but keeps its
    // place, so the 2 is still the second camera's fail count; cameras without numbers get 0.
    QTest::newRow("four numbers") << QByteArray("5 1 -3 2") << "5/1 0/2 0/0 0/0 0/0 0/0 0/0 0/0";
    QTest::newRow("full") << QByteArray("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ")
                          << "1/2 3/4 5/6 7/8 9/10 11/12 13/14 15/16";
    // 100000000 is the largest count taken. One more already reads as 0, and so does 4294967295,
    // which must not wrap round to -1.
    QTest::newRow("limits") << QByteArray("100000000 100000001 4294967295 0") << "100000000/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0";
    // A word that is no number counts as 0 in its place and does not shift those after it: "7 x 9
    // 1" gives 7/0 and 9/1.
    QTest::newRow("garbage word") << QByteArray("7 x 9 1\n") << "7/0 9/1 0/0 0/0 0/0 0/0 0/0 0/0";
}

void TestOperationRecord::countFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestFolder tf;
    if (content != "-")
        QVERIFY(tf.write("count.txt", content));
    int all[8], fail[8];
    // Filled with 99 so that an entry the read leaves untouched shows up, also when there is no
    // file.
    for (int i = 0; i < 8; ++i)
        all[i] = fail[i] = 99;
    CountFile::read(all, fail);
    QStringList got;
    for (int i = 0; i < 8; ++i)
        got << QStringLiteral("%1/%2").arg(all[i]).arg(fail[i]);
    QCOMPARE(got.join(' '), expected);
}

void TestOperationRecord::countFileWrite()
{
    TestFolder tf;
    int all[8] = {1, 2, 3, 4, 5, 6, 7, 8}, fail[8] = {0, 0, 1, 0, 0, 0, 0, 9};
    QVERIFY(CountFile::write(all, fail));
    QCOMPARE(readAll("count.txt"), QStringLiteral("1 0 2 0 3 1 4 0 5 0 6 0 7 0 8 9 "));
    int back[8], backFail[8];
    CountFile::read(back, backFail);
    QVERIFY(std::equal(all, all + 8, back) && std::equal(fail, fail + 8, backFail));
}

// The writer ends at the newest of a burst of copies; one the file does not
// take (a folder in its place) waits, with one line, and is written once the
// file takes it, without a newer copy asking.
void TestOperationRecord::countFileWriter()
{
    TestFolder tf;
    LogCapture log;
    int all[8] = {}, fail[8] = {};
    CountFileWriter writer(tf.file("count.txt"), 20);
    // Each k goes into entry k % 8, so the last eight rounds decide the result: 200 ends in entry
    // 0, 193 in entry 1 and 199 in entry 7. The last fail count is 200 / 3 = 66 in whole numbers.
    for (int k = 1; k <= 200; ++k) {
        all[k % 8] = k;
        fail[7] = k / 3;
        writer.save(all, fail);
    }
    QVERIFY(writer.flush());
    QCOMPARE(readAll("count.txt"), QStringLiteral("200 0 193 0 194 0 195 0 196 0 197 0 198 0 199 66 "));
    // How many copies reach the file depends on timing, since a newer one may replace one still
    // waiting. Only the last content is certain.
    QVERIFY(writer.written() >= 1);

    QVERIFY(QFile::remove(tf.file("count.txt")));
    // A folder with something in it stands where the file should be, so the path can be neither
    // opened for writing nor replaced by a file.
    QVERIFY(QDir().mkpath(tf.file("count.txt/held")));
    all[0] = 500;
    writer.save(all, fail);
    QVERIFY(!writer.flush());
    QCOMPARE(log.matching("cannot write " + tf.file("count.txt")).size(), 1);
    QVERIFY(QDir(tf.file("count.txt")).removeRecursively());
    // No save() or flush() comes after the folder is gone; the writer's own next try has to bring
    // the waiting copy into the file.
    QTRY_COMPARE(readAll("count.txt"), QStringLiteral("500 0 193 0 194 0 195 0 196 0 197 0 198 0 199 66 "));
    QTRY_COMPARE(log.matching("takes the counters again").size(), 1);
    QCOMPARE(log.matching("cannot write " + tf.file("count.txt")).size(), 1);
}

void TestOperationRecord::storedDate_data()
{
    QTest::addColumn<QByteArray>("content");  // "-": no file
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("fileAfter");
    // Only an absent file is filled in from the clock. In the rows below the file stays as it was,
    // even when its content is no date.
    QTest::newRow("absent: today, written") << QByteArray("-") << "2026-12-18" << 18 << "2026-12-18";
    QTest::newRow("valid") << QByteArray("2026-11-30") << "2026-11-30" << 30 << "2026-11-30";
    QTest::newRow("valid with line end") << QByteArray("2026-11-30\n") << "2026-11-30" << 30 << "2026-11-30\n";
    QTest::newRow("garbage") << QByteArray("../../etc/x") << "" << 0 << "../../etc/x";
    // Well formed but not in the calendar: it is refused like garbage, with an empty date and day
    // 0.
    QTest::newRow("no such day") << QByteArray("2026-02-30") << "" << 0 << "2026-02-30";
    QTest::newRow("empty") << QByteArray("") << "" << 0 << "";
}

void TestOperationRecord::storedDate()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, stored);
    QFETCH(int, day);
    QFETCH(QString, fileAfter);
    TestFolder tf;
    if (content != "-")
        QVERIFY(tf.write("time.txt", content));
    DayRotation d;
    d.setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(8, 0)); });
    d.readStoredDate();
    QCOMPARE(d.storedDate, stored);
    QCOMPARE(d.storedDay, day);
    QCOMPARE(readAll("time.txt"), fileAfter);
}

void TestOperationRecord::sameDayOnlyCounts()
{
    Window w;
    w.start(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    QVERIFY(!w.tick(QDateTime(QDate(2026, 12, 18), QTime(10, 1))));
    QVERIFY(!w.tick(QDateTime(QDate(2026, 12, 18), QTime(10, 2))));
    QCOMPARE(w.days.runMinutesToday, 2);
    // A row's name is the day of the month and value1 its minutes: two ticks on the 18th give
    // "18|2".
    QCOMPARE(sqlRows("RunTime.db", "select name, value1 from runTime"), QStringList{"18|2"});
    QVERIFY(files("RECORD").isEmpty());
}

// Another process holds "RunTime.db" from before the start: nothing is
// written over the stored minutes while it is held, and the minutes run
// meanwhile are added to them once the file is read.
void TestOperationRecord::runMinutesKeptThroughAHeldFile()
{
    Window w;
    QVERIFY(InsertRunTimeRows(QSqlDatabase::database(StartupStores::kRunTimeConnection), {"17=100", "18=30"}));
    // The lock is taken before start(), so the stored minutes cannot be read at the start and
    // runMinutesRead stays false.
    auto lock = std::make_unique<DbLock>();
    QVERIFY2(lock->start({QStringLiteral("RunTime.db")}, 60000), qPrintable(lock->error()));
    w.start(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    QVERIFY(!w.days.runMinutesRead);
    QVERIFY(!w.tick(QDateTime(QDate(2026, 12, 18), QTime(10, 1))));
    QVERIFY(!w.tick(QDateTime(QDate(2026, 12, 18), QTime(10, 2))));
    // Only the minutes since the start are counted, as the stored 30 are not known yet. Writing
    // this 2 to the file would lose them.
    QCOMPARE(w.days.runMinutesToday, 2);
    lock.reset();
    QCOMPARE(sqlRows("RunTime.db", "select name, value1 from runTime"), (QStringList{"17|100", "18|30"}));

    // This tick can read the file: 30 stored, 2 counted meanwhile and its own make 33. With the
    // 100 of the 17th the month has 133.
    QVERIFY(!w.tick(QDateTime(QDate(2026, 12, 18), QTime(10, 3))));
    QVERIFY(w.days.runMinutesRead);
    QCOMPARE(w.days.runMinutesToday, 33);
    QCOMPARE(w.days.runMinutesMonth, 133);
    QCOMPARE(sqlRows("RunTime.db", "select name, value1 from runTime"), (QStringList{"17|100", "18|33"}));
}

// A run-time table that cannot be read says why in its line.
void TestOperationRecord::runMinutesNotReadNameTheReason()
{
    Window w;
    // With the column renamed the table is still there but the query for value1 fails, which gives
    // a database error whose text can be looked for in the log.
    QVERIFY(QSqlQuery(QSqlDatabase::database(StartupStores::kRunTimeConnection))
                .exec("alter table runTime rename column value1 to minutes"));
    LogCapture log;
    int today = -1, month = -1;
    QVERIFY(!RunTimeStatistics::load(today, month, 18, w.runTimeQuery));
    QCOMPARE(log.matching("RunTime.db not read (no such column: value1").size(), 1);
}

// The minute tick at 00:00:30 of a new day: the minute goes to the day
// before, whose files are archived under its date; the new day starts from
// the templates and "time.txt" names it.
void TestOperationRecord::dayRotation()
{
    Window w;
    w.tf.write("time.txt", "2026-12-17");
    QVERIFY(InsertRunTimeRows(QSqlDatabase::database(StartupStores::kRunTimeConnection), {"16=100", "17=41"}));
    w.start(QDateTime(QDate(2026, 12, 17), QTime(23, 59)));
    QCOMPARE(w.days.runMinutesToday, 41);
    OperationRecord::insert(w.clock, "Unlogged", "yesterday's line");
    w.counts.ok = 5;
    // Saved before the rotation, so the archive must hold this 5 while the new file starts without
    // it.
    ResultsStatistics::saveCount(w.counts, w.statQuery);

    QVERIFY(w.tick(QDateTime(QDate(2026, 12, 18), QTime(0, 0, 30))));
    QCOMPARE(readAll("time.txt"), QStringLiteral("2026-12-18"));
    QCOMPARE(w.days.storedDay, 18);
    QCOMPARE(files("RECORD"), QStringList{"2026-12-17.db"});
    QCOMPARE(files("ResStatistics"), QStringList{"2026-12-17.db"});
    // The run time is kept by month, and the 17th and 18th lie in the same one, so its file is not
    // archived.
    QVERIFY(files("RunTime").isEmpty());
    QCOMPARE(records("RECORD/2026-12-17.db"), QStringList{"Unlogged|yesterday's line"});
    QCOMPARE(sqlRows("RunTime.db", "select name, value1 from runTime where name = '17'"), QStringList{"17|42"});
    QCOMPARE(w.days.runMinutesToday, 0);
    // 100 minutes of the 16th and 42 of the 17th, the last of them added by this tick.
    QCOMPARE(w.days.runMinutesMonth, 142);
    QCOMPARE(w.counts.ok, 0);
    // The live files are fresh and in use: the record line and the next
    // counter save land there, not in the archive.
    QVERIFY(OperationRecord::insert(w.clock, "Unlogged", "today's line"));
    w.counts.ok = 1;
    // The same query object as before the rotation. It must now write into the new file, or the
    // archive's 5 checked below would become 1.
    ResultsStatistics::saveCount(w.counts, w.statQuery);
    OperationRecord::close();
    QCOMPARE(records(), QStringList{"Unlogged|today's line"});
    QCOMPARE(sqlRows("ResStatistics.db", "select value1 from resstatistics where name = 'C'"), QStringList{"1 "});
    QCOMPARE(sqlRows("ResStatistics/2026-12-17.db", "select value1 from resstatistics where name = 'C'"),
             QStringList{"5 "});
}

void TestOperationRecord::monthRotation()
{
    Window w;
    w.tf.write("time.txt", "2026-11-30");
    QVERIFY(InsertRunTimeRows(QSqlDatabase::database(StartupStores::kRunTimeConnection), {"30=7"}));
    w.start(QDateTime(QDate(2026, 11, 30), QTime(23, 59, 50)));
    // The minute still belongs to 30 November: its 7 becomes 8 before the file is archived under
    // the month's name. The new file starts with a row for day 1 at 0.
    QVERIFY(w.tick(QDateTime(QDate(2026, 12, 1), QTime(0, 0, 20))));
    QCOMPARE(files("RunTime"), QStringList{"2026-11.db"});
    QCOMPARE(sqlRows("RunTime/2026-11.db", "select name, value1 from runTime"), QStringList{"30|8"});
    QCOMPARE(sqlRows("RunTime.db", "select name, value1 from runTime"), QStringList{"1|0"});
    QCOMPARE(files("RECORD"), QStringList{"2026-11-30.db"});
    // The run time goes on in the new month's file.
    QVERIFY(!w.tick(QDateTime(QDate(2026, 12, 1), QTime(0, 1, 20))));
    QCOMPARE(sqlRows("RunTime.db", "select name, value1 from runTime"), QStringList{"1|1"});
}

void TestOperationRecord::archiveClash()
{
    Window w;
    w.tf.write("time.txt", "2026-12-17");
    w.tf.write("RECORD/2026-12-17.db", "kept");
    // With the plain name and "_1" both taken, the archive has to go on to "_2". The content is
    // plain text and no database, so any write over these files would show.
    w.tf.write("RECORD/2026-12-17_1.db", "kept too");
    w.start(QDateTime(QDate(2026, 12, 17), QTime(23, 59)));
    OperationRecord::insert(w.clock, "Unlogged", "second run of the day");
    QVERIFY(w.tick(QDateTime(QDate(2026, 12, 18), QTime(0, 0, 30))));
    QCOMPARE(files("RECORD"), QStringList({"2026-12-17.db", "2026-12-17_1.db", "2026-12-17_2.db"}));
    QCOMPARE(readAll("RECORD/2026-12-17.db"), QStringLiteral("kept"));
    QCOMPARE(records("RECORD/2026-12-17_2.db"), QStringList{"Unlogged|second run of the day"});
}

void TestOperationRecord::unknownDayArchivedUnderToday()
{
    Window w;
    // No valid date, so the stored day is 0 and matches no real day. The first tick therefore
    // rotates although the clock stays on the same date, and the archives take their names from
    // the clock.
    w.tf.write("time.txt", "../../x");
    w.start(QDateTime(QDate(2026, 12, 18), QTime(7, 0)));
    OperationRecord::insert(w.clock, "Unlogged", "day unknown");
    QVERIFY(w.tick(QDateTime(QDate(2026, 12, 18), QTime(7, 1))));
    QCOMPARE(files("RECORD"), QStringList{"2026-12-18.db"});
    QCOMPARE(files("RunTime"), QStringList{"2026-12.db"});
    QCOMPARE(records("RECORD/2026-12-18.db"), QStringList{"Unlogged|day unknown"});
    QCOMPARE(readAll("time.txt"), QStringLiteral("2026-12-18"));
    // The text of "time.txt" must not become part of a path, or a file could land outside the
    // archive folders.
    QVERIFY(!QFile::exists("x") && !QFile::exists("../../x.db"));
}

void TestOperationRecord::rotationKeepsLiveWithoutTemplate()
{
    Window w;
    w.tf.write("time.txt", "2026-12-17");
    w.start(QDateTime(QDate(2026, 12, 17), QTime(23, 59)));
    OperationRecord::insert(w.clock, "Unlogged", "must survive");
    // Without its template there is nothing to put in the record's place, so the live file must
    // stay where it is and keep its lines, even though the day has changed.
    QVERIFY(QFile::remove("RECORDNULL.db"));
    w.tick(QDateTime(QDate(2026, 12, 18), QTime(0, 0, 30)));
    QVERIFY(files("RECORD").isEmpty());
    QCOMPARE(records(), QStringList{"Unlogged|must survive"});
    // A failed move leaves the live file too.
    QCOMPARE(DayRotation::archive("RECORD.db", "RECORD.db.missing", QDir("RECORD"), "2026-12-18"), false);
    QVERIFY(QFile::exists("RECORD.db"));
}

QTEST_MAIN(TestOperationRecord)
#include "tst_operationrecord.moc"
