/*
 * Checks the counting of decided cycles and of daily run minutes, and how both are stored in and
 * read from SQLite files. Compact strings drive the tests: one helper turns flag words into a
 * cycle result, another turns the counters back into text, so an expected value fits on one line.
 * The tests that touch a database work on files laid out in a temporary folder and open them as
 * named connections, which the cleanup step removes. The number of cameras in use is a global that
 * the counting reads, so a test sets it before it counts and cleanup puts it back to 0.
 */
#include "base/globals.h"
#include "cycle/files/cycleassets.h"
#include "common/dblock.h"
#include "common/testfolder.h"
#include "cycle/statistics/retriedsave.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/runtimestatistics.h"
#include "runtimerows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The non-zero counters of `all`, e.g. "all 1/0; d1 0/1; c0 1/0; c0d1 1/0"
// (ok/ng), in a fixed order.
QString nonZero(const CountAllCamera& all)
{
    QStringList parts;
    // A pair is left out only when both numbers are 0, so a negative counter still shows: -2 ok
    // and 56 ng gives "c6 -2/56". Counters that should have stayed zero therefore appear as extra
    // text and fail the comparison.
    auto pair = [&](const QString& name, int ok, int ng) {
        if (ok || ng)
            parts << QStringLiteral("%1 %2/%3").arg(name).arg(ok).arg(ng);
    };
    pair(QStringLiteral("all"), all.ok, all.ng);
    // The loops run over the sizes the lists really have, not a fixed eight, so a list that was
    // never filled adds nothing to the text. Tests that depend on the sizes must check them
    // separately, as updateCount() does.
    for (int d = 0; d < all.detect.size(); ++d)
        pair(QStringLiteral("d%1").arg(d), all.detect[d].ok, all.detect[d].ng);
    for (int c = 0; c < all.camera.size(); ++c) {
        pair(QStringLiteral("c%1").arg(c), all.camera[c].ok, all.camera[c].ng);
        for (int d = 0; d < all.camera[c].detect.size(); ++d)
            pair(QStringLiteral("c%1d%2").arg(c).arg(d), all.camera[c].detect[d].ok, all.camera[c].detect[d].ng);
    }
    return parts.join(QStringLiteral("; "));
}

// "c.d:ok", "c.d:ng", or "c.d:-" (ok flag set, done not set).
DetectResult results(const QString& flags)
{
    DetectResult r;
    for (const QString& f : flags.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Camera and detection are one digit each at fixed positions: "1.0:ng" has the camera at
        // 0, the detection at 2 and the word from 4 on. A number of two digits would be misread.
        const int c = f.mid(0, 1).toInt();
        const int d = f.mid(2, 1).toInt();
        const QString what = f.mid(4);
        // The two flags are set independently. "ok" gives done and ok, "ng" gives done without ok,
        // and "-" gives ok without done, the case that shows a result must not be counted on its
        // ok flag alone.
        r.done[c][d] = what != QLatin1String("-");
        r.ok[c][d] = what != QLatin1String("ng");
    }
    return r;
}

// Stored detection rows hold 20 numbers, each followed by a blank, of which the counters use the
// first eight. zeros(12) is thus the unused tail of a full row, and the trailing blank is part of
// the compared text.
QString zeros(int n)
{
    return QStringLiteral("0 ").repeated(n);
}

} // namespace

// Tests share no files, only the global camera count and Qt's list of connections, and cleanup()
// resets both. Slots ending in _data supply the rows for the slot of the same name.
class TestStatistics : public QObject
{
    Q_OBJECT

    QSqlDatabase open(const QString& file, const QString& name)
    {
        // The name must be unique among the open connections, since adding one under a name in use
        // replaces the earlier one. Code that looks a connection up by name, like the save in
        // lockedFileLosesNoCount(), needs exactly the name given here.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        return db;
    }

    QString row(QSqlDatabase& db, const QString& table, const QString& name)
    {
        QSqlQuery q(db);
        // A table name cannot be a bound value in SQL, so it is put into the text, while the row
        // name is bound.
        q.prepare(QStringLiteral("select value1, value2 from %1 where name = ?").arg(table));
        q.addBindValue(name);
        if (!q.exec() || !q.next())
            return QStringLiteral("<none>");
        return q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    }

private slots:
    void cleanup()
    {
        // Runs after each test function and each data row, when the test's own database and query
        // objects are already gone. Qt requires that order: a connection removed while objects
        // still use it leaves them unusable. The names come as a separate list, so removing inside
        // the loop is fine.
        for (const QString& c : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(c);
        numCamera = 0;
    }

    void updateCount_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("expected");
        // Cameras in use count as OK even with no result, but a detection no camera performed is
        // not counted at all, so no d entry is expected.
        QTest::newRow("cameras that did not perform count OK") << 2 << "" << "all 1/0; c0 1/0; c1 1/0";
        QTest::newRow("NG in one detection, OK in another")
            << 1 << "0.0:ng 0.1:ok" << "all 0/1; d0 0/1; d1 1/0; c0 0/1; c0d0 0/1; c0d1 1/0";
        // Detection 1 is OK on camera 0 and NG on camera 1. Its total goes up by one and NG wins,
        // giving d1 0/1 rather than 1/1, while the cameras keep their own results.
        QTest::newRow("two cameras on one detection count it once")
            << 2 << "0.1:ok 1.1:ng" << "all 0/1; d1 0/1; c0 1/0; c0d1 1/0; c1 0/1; c1d1 0/1";
        QTest::newRow("one camera OK in every detection")
            << 1 << "0.0:ok 0.3:ok 0.7:ok" << "all 1/0; d0 1/0; d3 1/0; d7 1/0; c0 1/0; c0d0 1/0; c0d3 1/0; c0d7 1/0";
        QTest::newRow("a result without done is ignored") << 1 << "0.0:-" << "all 1/0; c0 1/0";
        QTest::newRow("cameras beyond those in use are ignored")
            << 1 << "0.0:ok 1.0:ng 7.7:ng" << "all 1/0; d0 1/0; c0 1/0; c0d0 1/0";
        QTest::newRow("no camera in use") << 0 << "0.0:ng" << "all 1/0";
        QTest::newRow("the eighth camera and detection")
            << 8 << "7.7:ng"
            << "all 0/1; d7 0/1; c0 1/0; c1 1/0; c2 1/0; c3 1/0; c4 1/0; c5 1/0; c6 1/0; c7 0/1; c7d7 0/1";
        // The camera count may exceed the eight counters that exist. Cameras 8 to 11 must be
        // skipped, not written past the end of the list.
        QTest::newRow("more cameras in use than counters")
            << 12 << "0.0:ok" << "all 1/0; d0 1/0; c0 1/0; c0d0 1/0; c1 1/0; c2 1/0; c3 1/0; c4 1/0; c5 1/0; c6 1/0; c7 1/0";
    }

    void updateCount()
    {
        QFETCH(int, cameras);
        QFETCH(QString, flags);
        QFETCH(QString, expected);
        numCamera = cameras;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        ResultsStatistics::updateCount(all, results(flags));
        QCOMPARE(nonZero(all), expected);
        // The list sizes are checked apart from the text because nonZero() would not show a list
        // that had grown or shrunk by zero entries.
        QCOMPARE(all.detect.size(), 8);
        QCOMPARE(all.camera.size(), 8);
        for (const CountCamera& c : all.camera)
            QCOMPARE(c.detect.size(), 8);
    }

    void cyclesAddUp()
    {
        numCamera = 2;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        ResultsStatistics::updateCount(all, results("0.0:ok 1.0:ok"));
        ResultsStatistics::updateCount(all, results("0.0:ok 1.0:ng 1.1:ok"));
        // The third cycle has no results and still counts OK for the whole and for both cameras:
        // c0 goes from 2/0 to 3/0 and c1 from 1/1 to 2/1, with the detections unchanged.
        ResultsStatistics::updateCount(all, results(""));
        QCOMPARE(nonZero(all), QStringLiteral("all 2/1; d0 1/1; d1 1/0; c0 3/0; c0d0 2/0; c1 2/1; c1d0 1/1; c1d1 1/0"));
    }

    // Counters of all eight cameras and detections (also those not in use)
    // are written with the stored texts and read back unchanged.
    void saveLoadRoundTrip()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("ResStatistics.db"), "dbRS");
        QVERIFY(db.isOpen());

        CountAllCamera saved;
        ResultsStatistics::initStuCountAllCamera(saved);
        saved.ok = 1234567;
        saved.ng = 89;
        for (int d = 0; d < 8; ++d) {
            // The initializer order is ng first, then ok, the reverse of the stored order, where
            // value1 holds ok and value2 ng. Detection 0 is {10, 100} here and begins value1 with
            // 100 and value2 with 10. The values differ by place, so a swapped camera, detection
            // or column shows.
            saved.detect[d] = {10 + d, 100 + d};  // ng, ok
            for (int c = 0; c < 8; ++c)
                saved.camera[c].detect[d] = {c * 10 + d, 1000 + c * 10 + d};
        }
        for (int c = 0; c < 8; ++c) {
            saved.camera[c].ng = 50 + c;
            saved.camera[c].ok = 500 + c;
        }
        saved.camera[3].detect.fill(CountDetect());
        saved.camera[3].detect[0].ok = 5;
        saved.camera[6].ok = -2;  // a corrupted value stays what it was

        // Only one camera is in use during the save, yet the rows of all eight are expected below:
        // saving must not depend on this number.
        numCamera = 1;
        ResultsStatistics::saveCount(saved, QSqlQuery(db));

        QCOMPARE(row(db, "resstatistics", "C"), QStringLiteral("1234567 |89 "));
        QCOMPARE(row(db, "resstatistics", "C_D"), QStringLiteral("100 101 102 103 104 105 106 107 ") + zeros(12) + "|"
                                                      + "10 11 12 13 14 15 16 17 " + zeros(12));
        QCOMPARE(row(db, "resstatistics", "C0"), QStringLiteral("500 |50 "));
        QCOMPARE(row(db, "resstatistics", "C3_D"), QStringLiteral("5 ") + zeros(19) + "|" + zeros(20));
        QCOMPARE(row(db, "resstatistics", "C6"), QStringLiteral("-2 |56 "));
        QCOMPARE(row(db, "resstatistics", "C7_D"), QStringLiteral("1070 1071 1072 1073 1074 1075 1076 1077 ")
                                                       + zeros(12) + "|70 71 72 73 74 75 76 77 " + zeros(12));
        QSqlQuery count(db);
        QVERIFY(count.exec("select count(*) from resstatistics") && count.next());
        // Two rows for the totals and two for each of the eight cameras make 18. The number stays
        // the same because saving updates the rows that exist and adds none.
        QCOMPARE(count.value(0).toInt(), 18);

        CountAllCamera loaded;
        loaded.ok = 99;  // whatever it held is replaced
        ResultsStatistics::loadCount(loaded, QSqlQuery(db));
        QCOMPARE(nonZero(loaded), nonZero(saved));
        QVERIFY(!nonZero(loaded).isEmpty());
    }

    void templatesLoadAsZero()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        for (const char* file : {"ResStatisticsNULL.db", "ResStatistics.db"}) {
            // The file name serves as connection name, so the two passes do not replace each
            // other's connection.
            QSqlDatabase db = open(folder.file(file), file);
            QSqlQuery names(db);
            QVERIFY(names.exec("select name from resstatistics order by name"));
            QStringList got;
            while (names.next())
                got << names.value(0).toString();
            // "C_D" comes last because SQLite compares text by bytes by default and the underscore
            // sorts after the digits.
            QCOMPARE(got, QStringList({"C", "C0", "C0_D", "C1", "C1_D", "C2", "C2_D", "C3", "C3_D", "C4", "C4_D",
                                       "C5", "C5_D", "C6", "C6_D", "C7", "C7_D", "C_D"}));
            CountAllCamera all;
            ResultsStatistics::loadCount(all, QSqlQuery(db));
            QCOMPARE(nonZero(all), QString());
        }
        QSqlDatabase rt = open(folder.file("RunTimeNULL.db"), "rt");
        QSqlQuery q(rt);
        QVERIFY(q.exec("select count(*) from runTime") && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void loadDetectionRow_data()
    {
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fewer than eight") << "3 4 " << "c2d0 3/0; c2d1 4/0";
        QTest::newRow("more than eight")
            << "1 2 3 4 5 6 7 8 9 10 11 " << "c2d0 1/0; c2d1 2/0; c2d2 3/0; c2d3 4/0; c2d4 5/0; c2d5 6/0; c2d6 7/0; c2d7 8/0";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("extra blanks") << "  7   8" << "c2d0 7/0; c2d1 8/0";
        // The unreadable word keeps its place: "x 9 " gives 0 for detection 0 and 9 for detection
        // 1, so the 9 does not move forward.
        QTest::newRow("not a number reads 0") << "x 9 " << "c2d1 9/0";
    }

    void loadDetectionRow()
    {
        QFETCH(QString, value1);
        QFETCH(QString, expected);
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("ResStatistics.db"), "dbRS");
        QSqlQuery q(db);
        q.prepare("update resstatistics set value1 = ? where name = 'C2_D'");
        q.addBindValue(value1);
        QVERIFY(q.exec());
        // Left without initStuCountAllCamera() on purpose of the check: the eight entries that the
        // expected text reads must come from loadCount() itself.
        CountAllCamera all;
        ResultsStatistics::loadCount(all, QSqlQuery(db));
        QCOMPARE(nonZero(all), expected);
    }

    // A file without rows or without the table: saving does nothing, loading
    // gives zeros, the counters in memory are untouched.
    void missingRowsAndTable()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("ResStatistics.db"), "dbRS");
        QSqlQuery q(db);
        QVERIFY(q.exec("delete from resstatistics where name = 'C' or name = 'C5_D'"));
        numCamera = 8;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        ResultsStatistics::updateCount(all, results("5.0:ng"));
        const QString before = nonZero(all);
        ResultsStatistics::saveCount(all, QSqlQuery(db));
        QCOMPARE(nonZero(all), before);
        CountAllCamera loaded;
        ResultsStatistics::loadCount(loaded, QSqlQuery(db));
        // The cycle also counted "all 0/1" and "c5d0 0/1", but their rows C and C5_D are gone, so
        // both read as zero. The total d0 0/1 is still there because it has its own row, C_D, and
        // is not summed from the cameras.
        QCOMPARE(nonZero(loaded), QStringLiteral("d0 0/1; c0 1/0; c1 1/0; c2 1/0; c3 1/0; c4 1/0; c5 0/1; c6 1/0; c7 1/0"));

        QVERIFY(q.exec("drop table resstatistics"));
        ResultsStatistics::saveCount(all, QSqlQuery(db));
        // The counters still hold the values of the load above, so an empty text shows that they
        // were cleared and not just left alone.
        ResultsStatistics::loadCount(loaded, QSqlQuery(db));
        QCOMPARE(nonZero(loaded), QString());
        ResultsStatistics::loadCount(loaded, QSqlQuery());  // no database at all
        QCOMPARE(nonZero(loaded), QString());
    }

    // The start-up read: whole or not at all. Missing rows read as zeros; a
    // failed statement leaves the counters it was given untouched. What
    // was counted meanwhile is added on top.
    void readCountWholeOrNothing()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("ResStatistics.db"), "dbRS");
        numCamera = 2;
        CountAllCamera stored;
        ResultsStatistics::initStuCountAllCamera(stored);
        ResultsStatistics::updateCount(stored, results("0.0:ok 1.0:ng 1.1:ok"));
        ResultsStatistics::updateCount(stored, results("0.0:ok 1.0:ok"));
        QVERIFY(ResultsStatistics::saveCount(stored, QSqlQuery(db)));
        QSqlQuery q(db);
        QVERIFY(q.exec("delete from resstatistics where name = 'C1_D'"));
        CountAllCamera read;
        QSqlQuery query(db);
        QVERIFY(ResultsStatistics::readCount(read, query));
        // Without row C1_D the entries c1d0 1/1 and c1d1 1/0 are missing, while camera 1's own
        // total of 1/1 is read from row C1.
        QCOMPARE(nonZero(read), QStringLiteral("all 1/1; d0 1/1; d1 1/0; c0 2/0; c0d0 2/0; c1 1/1"));

        CountAllCamera meanwhile;
        ResultsStatistics::initStuCountAllCamera(meanwhile);
        ResultsStatistics::updateCount(meanwhile, results("0.1:ng"));
        // Adding goes counter by counter: the meanwhile cycle is NG on camera 0 and OK on the idle
        // camera 1, so all goes from 1/1 to 1/2, c0 from 2/0 to 2/1 and c1 from 1/1 to 2/1.
        ResultsStatistics::addCount(read, meanwhile);
        QCOMPARE(nonZero(read), QStringLiteral("all 1/2; d0 1/1; d1 1/1; c0 2/1; c0d0 2/0; c0d1 0/1; c1 2/1"));

        QVERIFY(q.exec("drop table resstatistics"));
        QString why;
        const QString before = nonZero(read);
        // This is where readCount() differs from loadCount(), which turns a missing table into
        // zeros. A caller can tell a failed read from a day without cycles and keep what it has
        // counted.
        QVERIFY(!ResultsStatistics::readCount(read, query, &why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(nonZero(read), before);
    }

    void runTimeLoad_data()
    {
        QTest::addColumn<QStringList>("rows");  // "day=minutes"
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("dayRow");
        const QStringList month{"1=10", "2=20", "5=50"};
        // The month is the sum up to and including the given day: for day 2 it is 10 + 20 = 30,
        // and the 50 minutes of day 5 stay out.
        QTest::newRow("stored day") << month << 2 << 20 << 30 << "20";
        QTest::newRow("missing day inserts its row") << month << 3 << 0 << 30 << "0";
        QTest::newRow("later days are not counted") << month << 1 << 10 << 10 << "10";
        QTest::newRow("empty month") << QStringList() << 1 << 0 << 0 << "0";
        QTest::newRow("not a number reads 0") << QStringList{"1=abc", "2=8", "3="} << 2 << 8 << 8 << "8";
    }

    void runTimeLoad()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, day);
        QFETCH(int, today);
        QFETCH(int, month);
        QFETCH(QString, dayRow);
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("RunTime.db"), "dbRTS");
        QVERIFY(InsertRunTimeRows(db, rows));
        // Both start at -1, a value no row expects, so an output that load() leaves unset fails
        // the comparison.
        int gotToday = -1, gotMonth = -1;
        RunTimeStatistics::load(gotToday, gotMonth, day, QSqlQuery(db));
        QCOMPARE(gotToday, today);
        QCOMPARE(gotMonth, month);
        QCOMPARE(row(db, "runTime", QString::number(day)).section('|', 0, 0), dayRow);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select count(*) from runTime where name = '%1'").arg(day)) && q.next());
        // Exactly one row must exist afterwards, whether load() found it or had to insert it. A
        // second row for the day would count twice in the month.
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void runTimeUpdate()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("RunTime.db"), "dbRTS");
        int today = 0, month = 0;
        // This load is needed for its side effect: it inserts the row of day 4, which update() can
        // only change, not create.
        RunTimeStatistics::load(today, month, 4, QSqlQuery(db));
        RunTimeStatistics::update(7, 4, QSqlQuery(db));
        RunTimeStatistics::update(9, 4, QSqlQuery(db));  // absolute, not added
        RunTimeStatistics::update(3, 5, QSqlQuery(db));  // no row: nothing made
        QCOMPARE(row(db, "runTime", "4"), QStringLiteral("9|0"));
        QCOMPARE(row(db, "runTime", "5"), QStringLiteral("<none>"));
        RunTimeStatistics::load(today, month, 4, QSqlQuery(db));
        // The second update replaced the first; had they been added, 7 + 9 = 16 would be read
        // here.
        QCOMPARE(today, 9);
        QCOMPARE(month, 9);
    }

    // Another process holds the counter file locked: every save returns
    // with the save still waiting, and once the file is free the newest
    // counts are in it, none lost.
    void lockedFileLosesNoCount()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("ResStatistics.db"), "dbRS");
        DbLock lock;
        QVERIFY2(lock.start({folder.file("ResStatistics.db")}, 3000), qPrintable(lock.error()));
        numCamera = 2;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        RetriedSave saver(nullptr, 200);
        for (int cycle = 0; cycle < 5; ++cycle) {
            ResultsStatistics::updateCount(all, results(cycle % 2 ? "0.0:ok 1.0:ng" : "0.0:ok 1.0:ok"));
            // The lambda copies the counters, so a save that runs later writes the counts of its
            // own cycle, and the newest one holds them all. It looks the connection up by name
            // when it runs.
            saver.save([all] { return ResultsStatistics::saveCount(all, QSqlQuery(QSqlDatabase::database("dbRS"))); });
            // The lock must outlast the five passes, about 100 ms each, or a save would get
            // through and this check would fail.
            QVERIFY(saver.waiting());
            QTest::qWait(100);
        }
        // The macro keeps the event loop running while it waits, so timers can fire and the
        // waiting save can be tried again.
        QTRY_VERIFY_WITH_TIMEOUT(!saver.waiting(), 10000);
        CountAllCamera loaded;
        ResultsStatistics::loadCount(loaded, QSqlQuery(db));
        QCOMPARE(nonZero(loaded), nonZero(all));
        // A cycle adds one to either ok or ng, so the five cycles, three OK and two NG, must sum
        // to 5. A lost cycle gives less, and one added twice gives more.
        QCOMPARE(loaded.ok + loaded.ng, 5);
    }

    // A statement failing inside the save leaves the file as it was.
    void failedStatementRollsBackTheSave()
    {
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QSqlDatabase db = open(folder.file("ResStatistics.db"), "dbRS");
        QSqlQuery q(db);
        // In SQLite, raise(abort) undoes only the statement that hit it and leaves the transaction
        // open. The rows written before C3 are restored only if saveCount() rolls back the whole
        // save.
        QVERIFY(q.exec("create trigger refuse before update on resstatistics when new.name = 'C3' "
                       "begin select raise(abort, 'refused'); end"));
        const QString before = row(db, "resstatistics", "C0");
        numCamera = 8;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        ResultsStatistics::updateCount(all, results("0.0:ng"));
        QVERIFY(!ResultsStatistics::saveCount(all, QSqlQuery(db)));
        QCOMPARE(row(db, "resstatistics", "C0"), before);  // written before the failure, rolled back
        QVERIFY(q.exec("drop trigger refuse"));
        // The same counters are saved again on the same connection, which also shows that the
        // failed save left no open transaction or changed counters behind.
        QVERIFY(ResultsStatistics::saveCount(all, QSqlQuery(db)));
        QCOMPARE(row(db, "resstatistics", "C0"), QStringLiteral("0 |1 "));
    }
};

// Gives the tests an application object without a GUI, which the event loop in the lock test
// needs.
QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
