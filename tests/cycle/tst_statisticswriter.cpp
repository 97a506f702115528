#include "base/globals.h"
#include "common/dblock.h"
#include "common/logcapture.h"
#include "common/sqlfile.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/statistics/dayrotation.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/statisticswriter.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Every row of the counter table, "name|value1|value2", in name order.
QStringList allRows(const QString& file)
{
    return sqlRows(file, QStringLiteral("select name, value1, value2 from resstatistics order by name"));
}

// Cycle k of a burst: cameras and detections OK or NG by a fixed pattern.
DetectResult cycleResult(int k, int cameras)
{
    DetectResult r;
    for (int c = 0; c < cameras; ++c)
        for (int d = 0; d < 1 + k % 3; ++d) {
            r.done[c][d] = true;
            r.ok[c][d] = (k * 7 + c * 3 + d) % 5 != 0;
        }
    return r;
}

// The counters after cycles first .. first + n - 1 of the pattern, on top of `from`.
CountAllCamera withCycles(CountAllCamera from, int first, int n, int cameras)
{
    for (int k = first; k < first + n; ++k)
        ResultsStatistics::updateCount(from, cycleResult(k, cameras));
    return from;
}

CountAllCamera zero()
{
    CountAllCamera all;
    ResultsStatistics::initStuCountAllCamera(all);
    return all;
}

// The counters read back from `file` as the table holds them.
QString stored(const QString& file)
{
    return allRows(file).join(QLatin1Char('\n'));
}

QString rowsOf(const CountAllCamera& all)
{
    QStringList rows = ResultsStatistics::countsText(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::sort(rows.begin(), rows.end(),
              [](const QString& a, const QString& b) { return a.section('|', 0, 0) < b.section('|', 0, 0); });
    return rows.join(QLatin1Char('\n'));
}

// The cycles the log lines say were kept in a side file, added up (a line
// for each keep).
int keptInLog(LogCapture& log)
{
    static const QRegularExpression kept(QStringLiteral("statistics: .*?(\\d+) cycles \\(.* kept in "));
    int n = 0;
    for (const QString& line : log.matching(QStringLiteral(" kept in ")))
        if (const QRegularExpressionMatch m = kept.match(line); m.hasMatch())
            n += m.captured(1).toInt();
    return n;
}

// The stored counters through load(), once read.
class Loaded
{
public:
    void ask(StatisticsWriter& writer)
    {
        writer.load([this](const CountAllCamera& c) {
            std::lock_guard<std::mutex> l(m_mutex);
            m_got = c;
        });
    }
    std::optional<CountAllCamera> got()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_got;
    }

private:
    std::mutex m_mutex;
    std::optional<CountAllCamera> m_got;
};

} // namespace

class TestStatisticsWriter : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

    QString file(const QString& name) const { return m_folder->file(name); }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(CycleAssets::layOut(m_folder->path()));
        QVERIFY(QFile::copy(file(QStringLiteral("ResStatistics.db")), file(QStringLiteral("direct.db"))));
    }

    void cleanup()
    {
        for (const QString& c : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(c);
        m_folder.reset();
        numCamera = 0;
    }

    // A burst of cycles through the writer leaves the rows that saving each
    // cycle on the spot leaves; the writer going away writes the last one.
    void burstLeavesTheSameRows_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("cycles");
        QTest::newRow("one camera, one cycle") << 1 << 1;
        QTest::newRow("one camera, 200 cycles") << 1 << 200;
        QTest::newRow("eight cameras, 300 cycles") << 8 << 300;
    }
    void burstLeavesTheSameRows()
    {
        QFETCH(int, cameras);
        QFETCH(int, cycles);
        numCamera = cameras;
        QSqlDatabase direct = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
        direct.setDatabaseName(file(QStringLiteral("direct.db")));
        QVERIFY(direct.open());
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        {
            StatisticsWriter writer(file(QStringLiteral("ResStatistics.db")));
            for (int k = 0; k < cycles; ++k) {
                ResultsStatistics::updateCount(all, cycleResult(k, cameras));
                writer.save(all);
                QVERIFY(ResultsStatistics::saveCount(all, QSqlQuery(direct)));
            }
        }  // no flush: the destructor's
        direct.close();
        const QStringList expected = allRows(file(QStringLiteral("direct.db")));
        QCOMPARE(expected.size(), 18);
        QCOMPARE(allRows(file(QStringLiteral("ResStatistics.db"))), expected);
    }

    // Flush writes what waits and lets go of the file: it can be replaced
    // at once, and the next save goes to the new file.
    void flushLetsGoOfTheFile()
    {
        numCamera = 1;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        StatisticsWriter writer(file(QStringLiteral("ResStatistics.db")));
        ResultsStatistics::updateCount(all, cycleResult(1, 1));
        writer.save(all);
        QVERIFY(writer.flush());
        QVERIFY(!writer.waiting());
        QVERIFY(allRows(file(QStringLiteral("ResStatistics.db"))).contains(QStringLiteral("C|1 |0 ")));
        QVERIFY(QFile::rename(file(QStringLiteral("ResStatistics.db")), file(QStringLiteral("old.db"))));
        QVERIFY(QFile::copy(file(QStringLiteral("ResStatisticsNULL.db")), file(QStringLiteral("ResStatistics.db"))));
        ResultsStatistics::initStuCountAllCamera(all);
        ResultsStatistics::updateCount(all, cycleResult(1, 1));
        ResultsStatistics::updateCount(all, cycleResult(1, 1));
        writer.save(all);
        QVERIFY(writer.flush());
        QVERIFY(allRows(file(QStringLiteral("ResStatistics.db"))).contains(QStringLiteral("C|2 |0 ")));
        QVERIFY(allRows(file(QStringLiteral("old.db"))).contains(QStringLiteral("C|1 |0 ")));
        QVERIFY(writer.flush());  // nothing waiting
    }

    // The day changes: the counters saved before the minute tick are in the
    // archived day, the next cycle's in the new live file.
    void dayRotationAfterFlush()
    {
        QVERIFY(StoreTemplates::layOut(m_folder->path()));
        StartupStores::openDatabases();
        QSqlQuery statQuery(QSqlDatabase::database(StartupStores::kStatConnection));
        QSqlQuery runTimeQuery(QSqlDatabase::database(StartupStores::kRunTimeConnection));
        DayRotation days;
        QDateTime clock(QDate(2026, 12, 17), QTime(23, 59));
        days.settleMs = 0;
        days.setClock([&clock] { return clock; });
        m_folder->write(QStringLiteral("time.txt"), "2026-12-17");
        days.readStoredDate();
        numCamera = 1;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        StatisticsWriter writer(
            QFileInfo(QSqlDatabase::database(StartupStores::kStatConnection).databaseName()).absoluteFilePath());
        for (int k = 0; k < 3; ++k) {
            ResultsStatistics::updateCount(all, cycleResult(1, 1));
            writer.save(all);
        }
        clock = QDateTime(QDate(2026, 12, 18), QTime(0, 0, 30));
        QVERIFY(writer.flush());
        QVERIFY(days.tick(statQuery, runTimeQuery, all));
        ResultsStatistics::updateCount(all, cycleResult(1, 1));
        writer.save(all);
        QVERIFY(writer.flush());
        statQuery = QSqlQuery();
        runTimeQuery = QSqlQuery();
        StartupStores::closeDatabases();
        QVERIFY(allRows(file(QStringLiteral("ResStatistics/2026-12-17.db"))).contains(QStringLiteral("C|3 |0 ")));
        QVERIFY(allRows(file(QStringLiteral("ResStatistics.db"))).contains(QStringLiteral("C|1 |0 ")));
    }

    // Another process holds the file: saving never waits for it, the newest
    // counts land once it is free, and nothing older overwrites them.
    void lockedFileGetsTheNewestCounts()
    {
        numCamera = 2;
        DbLock lock;
        QVERIFY2(lock.start({file(QStringLiteral("ResStatistics.db"))}, 1500), qPrintable(lock.error()));
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        StatisticsWriter writer(file(QStringLiteral("ResStatistics.db")), 100);
        for (int k = 0; k < 5; ++k) {
            ResultsStatistics::updateCount(all, cycleResult(k, 2));
            writer.save(all);
        }
        QTRY_VERIFY_WITH_TIMEOUT(writer.failed() > 0, 10000);
        QVERIFY(lock.finish());
        QTRY_VERIFY_WITH_TIMEOUT(!writer.waiting(), 10000);
        QVERIFY(writer.written() >= 1);
        QVERIFY(writer.flush());
        const QStringList rows = allRows(file(QStringLiteral("ResStatistics.db")));
        QVERIFY2(rows.contains(QStringLiteral("C|%1 |%2 ").arg(all.ok).arg(all.ng)), qPrintable(rows.join(", ")));
    }

    // A flush while the file stays held reports the save as not made and
    // leaves the file as it was; the writer goes on afterwards.
    void flushOnHeldFileReportsFailure()
    {
        numCamera = 1;
        const QStringList before = allRows(file(QStringLiteral("ResStatistics.db")));
        auto lock = std::make_unique<DbLock>();
        QVERIFY2(lock->start({file(QStringLiteral("ResStatistics.db"))}, 30000), qPrintable(lock->error()));
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        ResultsStatistics::updateCount(all, cycleResult(1, 1));
        StatisticsWriter writer(file(QStringLiteral("ResStatistics.db")), 100);
        writer.save(all);
        QVERIFY(!writer.flush());
        QVERIFY(!writer.waiting());
        lock.reset();
        QCOMPARE(allRows(file(QStringLiteral("ResStatistics.db"))), before);
        writer.save(all);
        QVERIFY(writer.flush());
        QVERIFY(allRows(file(QStringLiteral("ResStatistics.db"))).contains(QStringLiteral("C|1 |0 ")));
    }

    // The stored counters are read on the writer's thread: while another
    // process holds the file the read waits (logged), then they come whole.
    void loadWaitsForAHeldFile()
    {
        numCamera = 2;
        CountAllCamera stored;
        ResultsStatistics::initStuCountAllCamera(stored);
        for (int k = 0; k < 7; ++k)
            ResultsStatistics::updateCount(stored, cycleResult(k, 2));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
            db.setDatabaseName(file(QStringLiteral("ResStatistics.db")));
            QVERIFY(db.open());
            QVERIFY(ResultsStatistics::saveCount(stored, QSqlQuery(db)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
        auto lock = std::make_unique<DbLock>();
        QVERIFY2(lock->start({file(QStringLiteral("ResStatistics.db"))}, 60000), qPrintable(lock->error()));
        LogCapture log;
        StatisticsWriter writer(file(QStringLiteral("ResStatistics.db")), 100);
        std::mutex m;
        std::optional<CountAllCamera> got;
        writer.load([&](const CountAllCamera& c) {
            std::lock_guard<std::mutex> l(m);
            got = c;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!log.matching("cannot be read").isEmpty(), 10000);
        // The line names the cause: the file is held.
        const QString waitLine = log.matching("cannot be read").first();
        QVERIFY2(waitLine.contains("(database is locked"), qPrintable(waitLine));
        QVERIFY(writer.loading());
        {
            std::lock_guard<std::mutex> l(m);
            QVERIFY(!got);
        }
        lock.reset(); // the other process lets go
        QTRY_VERIFY_WITH_TIMEOUT(!writer.loading(), 10000);
        std::lock_guard<std::mutex> l(m);
        QVERIFY(got);
        QCOMPARE(got->ok, stored.ok);
        QCOMPARE(got->ng, stored.ng);
        QCOMPARE(got->camera[1].detect[2].ng, stored.camera[1].detect[2].ng);
        QCOMPARE(got->detect[0].ok, stored.detect[0].ok);
        QVERIFY(stored.ok > 0 && stored.ng > 0);
        QCOMPARE(log.matching("stored counters read after").size(), 1);
    }

    // A flush (the file is about to be replaced) drops a read not yet made.
    void flushDropsAWaitingLoad()
    {
        auto lock = std::make_unique<DbLock>();
        QVERIFY2(lock->start({file(QStringLiteral("ResStatistics.db"))}, 60000), qPrintable(lock->error()));
        LogCapture log;
        std::atomic<int> calls{0};
        StatisticsWriter writer(file(QStringLiteral("ResStatistics.db")), 100);
        writer.load([&](const CountAllCamera&) { ++calls; });
        QTRY_VERIFY_WITH_TIMEOUT(!log.matching("cannot be read").isEmpty(), 10000);
        writer.flush();
        QVERIFY(!writer.loading());
        QCOMPARE(log.matching("were not read before the file was closed").size(), 1);
        lock.reset();
        QVERIFY(writer.flush());
        QCOMPARE(calls.load(), 0);
    }

    // Cycles of a run that ends while the counter file cannot take them are
    // kept beside it and counted at the next start, whether the stored
    // counters were never read in that run or its saves were held.
    void heldAtExitCountedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("stored counters never read") << false;
        QTest::newRow("saves held after the read") << true;
    }
    void heldAtExitCountedAtTheNextStart()
    {
        QFETCH(bool, readFirst);
        numCamera = 2;
        const QString db = file(QStringLiteral("ResStatistics.db"));
        const QString carry = db + QStringLiteral(".unsaved");
        const CountAllCamera before = withCycles(zero(), 0, 7, 2);
        {
            StatisticsWriter seed(db);
            seed.save(before);
            QVERIFY(seed.flush());
        }
        LogCapture log;
        auto lock = std::make_unique<DbLock>();
        {
            StatisticsWriter writer(db, 50);
            writer.keepUnsaved(carry, QStringLiteral("2026-12-24"));
            Loaded loaded;
            if (readFirst) {
                loaded.ask(writer);
                QTRY_VERIFY(loaded.got());
            }
            QVERIFY2(lock->start({db}, 60000), qPrintable(lock->error()));
            if (readFirst) {
                writer.save(withCycles(*loaded.got(), 7, 4, 2));
            } else {
                loaded.ask(writer);
                QTRY_VERIFY(!log.matching("cannot be read").isEmpty());
                // Counted by the owner while the read waits, the newest last.
                writer.countedUnread(withCycles(zero(), 7, 3, 2));
                writer.countedUnread(withCycles(zero(), 7, 4, 2));
            }
        } // the end of the run, the file still held
        QCOMPARE(keptInLog(log), 4);
        QVERIFY(QFile::exists(carry));
        lock.reset();
        QCOMPARE(stored(db), rowsOf(before));

        // The next start of the same day.
        StatisticsWriter next(db, 50);
        next.keepUnsaved(carry, QStringLiteral("2026-12-24"));
        Loaded loaded;
        loaded.ask(next);
        QTRY_VERIFY(loaded.got());
        const CountAllCamera expected = withCycles(before, 7, 4, 2);
        QCOMPARE(rowsOf(*loaded.got()), rowsOf(expected));
        QCOMPARE(stored(db), rowsOf(expected));
        QVERIFY(!QFile::exists(carry));
        QCOMPARE(log.matching("by an earlier run added to the stored counters").size(), 1);
    }

    // Kept at a flush and then saved in the same run: not added once more
    // at the next start.
    void keptThenSavedCountedOnce()
    {
        numCamera = 1;
        const QString db = file(QStringLiteral("ResStatistics.db"));
        const QString carry = db + QStringLiteral(".unsaved");
        StatisticsWriter writer(db, 50);
        writer.keepUnsaved(carry, QStringLiteral("2026-12-24"));
        Loaded loaded;
        loaded.ask(writer);
        QTRY_VERIFY(loaded.got());
        auto lock = std::make_unique<DbLock>();
        QVERIFY2(lock->start({db}, 60000), qPrintable(lock->error()));
        writer.save(withCycles(zero(), 0, 2, 1));
        QVERIFY(!writer.flush()); // before a reboot that did not come
        QVERIFY(QFile::exists(carry));
        lock.reset();
        const CountAllCamera later = withCycles(zero(), 0, 5, 1);
        writer.save(later);
        QVERIFY(writer.flush());
        QVERIFY(!QFile::exists(carry));

        StatisticsWriter next(db, 50);
        next.keepUnsaved(carry, QStringLiteral("2026-12-24"));
        Loaded again;
        again.ask(next);
        QTRY_VERIFY(again.got());
        QCOMPARE(rowsOf(*again.got()), rowsOf(later));
    }

    // Kept cycles of another day (the file was moved to its archive
    // meanwhile), or a side file that cannot be read, are not added to this
    // day's counters: kept aside with a line.
    void keptOfAnotherDayNotAdded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("line");
        QTest::newRow("another day") << ("day|2026-12-23\n"
                                         + ResultsStatistics::countsText(withCycles(zero(), 0, 3, 1)).toUtf8())
                                     << "holds 3 cycles (3 OK / 0 NG) of 2026-12-23, not of the file's day 2026-12-24";
        QTest::newRow("garbage") << QByteArray("day|2026-12-24\nC|x|y\n") << "holds no readable counters";
    }
    void keptOfAnotherDayNotAdded()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, line);
        numCamera = 1;
        const QString db = file(QStringLiteral("ResStatistics.db"));
        const QString carry = db + QStringLiteral(".unsaved");
        QVERIFY(m_folder->write(QStringLiteral("ResStatistics.db.unsaved"), content));
        LogCapture log;
        StatisticsWriter writer(db, 50);
        writer.keepUnsaved(carry, QStringLiteral("2026-12-24"));
        Loaded loaded;
        loaded.ask(writer);
        QTRY_VERIFY(loaded.got());
        QCOMPARE(rowsOf(*loaded.got()), rowsOf(zero()));
        QCOMPARE(log.matching(line).size(), 1);
        QVERIFY(!QFile::exists(carry));
        const QStringList aside = QDir(m_folder->path()).entryList({"ResStatistics.db.unsaved.*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
    }

    // A file that is not there is not made by the writer.
    void missingFileIsNotMade()
    {
        numCamera = 1;
        CountAllCamera all;
        ResultsStatistics::initStuCountAllCamera(all);
        const QString missing = file(QStringLiteral("gone.db"));
        StatisticsWriter writer(missing, 100);
        writer.save(all);
        QVERIFY(!writer.flush());
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_GUILESS_MAIN(TestStatisticsWriter)
#include "tst_statisticswriter.moc"
