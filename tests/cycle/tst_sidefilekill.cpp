// The side files that keep counters and record lines a run could not
// write, killed at each point of their life: while a start adds them (after
// its commit, before it removes the file), while a run saves what a flush
// kept, and while the end writes them (inside the write, before the sync,
// at the rename). Each row is a sequence of runs of the real writers in the
// carrydriver program (see there), the last one a start that is not
// killed; afterwards the counters and the record lines are exactly the
// cycles decided and the lines made, each once, in order.

#include "base/globals.h"
#include "carryrun.h"
#include "common/sqlfile.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/records/recordwriter.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/statisticswriter.h"
#include "store/storetemplates.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kSeedCycles = 41;

CountAllCamera zero()
{
    CountAllCamera all;
    ResultsStatistics::initStuCountAllCamera(all);
    return all;
}

// The counter rows as the table holds them, in name order.
QStringList storedRows()
{
    return sqlRows(QStringLiteral("ResStatistics.db"),
                 QStringLiteral("select name, value1, value2 from resstatistics order by name"));
}

QStringList rowsOf(const CountAllCamera& all)
{
    QStringList rows = ResultsStatistics::countsText(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::sort(rows.begin(), rows.end(),
              [](const QString& a, const QString& b) { return a.section('|', 0, 0) < b.section('|', 0, 0); });
    return rows;
}

QString driver()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/carrydriver");
}

} // namespace

class TestSideFileKill : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEachPointCarriedOnce_data();
    void killedAtEachPointCarriedOnce();
};

void TestSideFileKill::killedAtEachPointCarriedOnce_data()
{
    // The runs, each "RUN [POINT FILE]", run i deciding cycles and making
    // lines 2i and 2i + 1; the cycles and lines a killed run never made or
    // could not keep (the write cut in its middle).
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QList<int>>("lostCycles");
    QTest::addColumn<QList<int>>("lostLines");
    const QString stat = QStringLiteral("ResStatistics.db.unsaved");
    const QString record = QStringLiteral("RECORD.db.unsaved");
    const QString statTmp = stat + QStringLiteral(".tmp");
    const QString recordTmp = record + QStringLiteral(".tmp");

    QTest::newRow("start: counters added, side file not yet removed")
        << QStringList{"end", "start unlink " + stat, "start"} << QList<int>{2, 3} << QList<int>{2, 3};
    QTest::newRow("start: lines written, side file not yet removed")
        << QStringList{"end", "start unlink " + record, "start"} << QList<int>{2, 3} << QList<int>{2, 3};
    QTest::newRow("run: kept counters saved, side file not yet removed")
        << QStringList{"mid unlink " + stat, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("end: counters written, not synced")
        << QStringList{"end fsync " + statTmp, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("end: lines written, not synced")
        << QStringList{"end fsync " + recordTmp, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("end: counters synced, at the rename over older ones")
        << QStringList{"end", "end rename " + statTmp, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("end: lines synced, at the rename over older ones")
        << QStringList{"end", "end rename " + recordTmp, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("end, counters never read: at the rename over older ones")
        << QStringList{"end", "held rename " + statTmp, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("end, counters never read: lines at the rename over older ones")
        << QStringList{"held", "held rename " + recordTmp, "start"} << QList<int>{} << QList<int>{};
    // Cut in its middle, the new side file is kept aside; what the older
    // one holds is added once.
    QTest::newRow("end: counters cut in the write")
        << QStringList{"end", "end write " + statTmp, "start"} << QList<int>{3} << QList<int>{};
    QTest::newRow("end: lines cut in the write")
        << QStringList{"end", "end write " + recordTmp, "start"} << QList<int>{} << QList<int>{3};
    QTest::newRow("start: kept by the previous build, counters added, not yet removed")
        << QStringList{"previous", "start unlink " + stat, "start"} << QList<int>{2, 3} << QList<int>{2, 3};
    QTest::newRow("start: kept by the previous build, lines written, not yet removed")
        << QStringList{"previous", "start unlink " + record, "start"} << QList<int>{2, 3} << QList<int>{2, 3};
}

void TestSideFileKill::killedAtEachPointCarriedOnce()
{
    QFETCH(QStringList, runs);
    QFETCH(QList<int>, lostCycles);
    QFETCH(QList<int>, lostLines);
    QVERIFY2(QFile::exists(driver()), qPrintable(driver() + " is not built"));
    numCamera = CarryRun::kCameras;
    TestFolder folder;
    QVERIFY(StoreTemplates::layOut(folder.path()) && CycleAssets::layOut(folder.path()));
    const QString statFile = folder.file(QStringLiteral("ResStatistics.db"));
    const QString recordFile = folder.file(QStringLiteral("RECORD.db"));

    // The day so far: 41 cycles and one line.
    CountAllCamera expected = zero();
    for (int k = 0; k < kSeedCycles; ++k)
        ResultsStatistics::updateCount(expected, CarryRun::cycle(1000 + k));
    QStringList lines{QStringLiteral("seed")};
    {
        StatisticsWriter stats(statFile);
        stats.save(expected);
        QVERIFY(stats.flush());
        RecordWriter record(recordFile);
        record.add(CarryRun::lineTime(-1), QStringLiteral("Unlogged"), QStringLiteral("seed"));
        QVERIFY(record.flush());
    }

    QString logs;
    for (int i = 0; i < runs.size(); ++i) {
        const QStringList words = runs[i].split(QLatin1Char(' '));
        const int first = 2 * i;
        if (words[0] == QLatin1String("previous")) {
            // Side files as the previous build wrote them: no ids, no check.
            CountAllCamera kept = zero();
            QJsonArray list;
            for (int k = first; k < first + 2; ++k) {
                ResultsStatistics::updateCount(kept, CarryRun::cycle(k));
                list.append(QJsonObject{{"time", CarryRun::lineTime(k).toString(Qt::ISODateWithMs)},
                                        {"level", "Unlogged"},
                                        {"text", CarryRun::lineText(k)}});
            }
            QVERIFY(folder.write(QStringLiteral("ResStatistics.db.unsaved"),
                                 ("day|" + CarryRun::kDay + "\n" + ResultsStatistics::countsText(kept)).toUtf8()));
            QVERIFY(folder.write(QStringLiteral("RECORD.db.unsaved"),
                                 QJsonDocument(QJsonObject{{"day", CarryRun::kDay}, {"lines", list}}).toJson()));
        } else {
            QProcess p;
            p.start(driver(), QStringList{folder.path(), words[0], QString::number(first)} + words.mid(1));
            QVERIFY(p.waitForStarted(10000));
            QVERIFY2(p.waitForFinished(120000), qPrintable(runs[i]));
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            logs += err;
            if (words.size() > 1)
                QVERIFY2(p.exitStatus() == QProcess::CrashExit,
                         qPrintable(runs[i] + ": not killed at its point\n" + err));
            else
                QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
                             && p.readAllStandardOutput().contains("done"),
                         qPrintable(runs[i] + ": failed\n" + err));
        }
        for (int k = first; k < first + 2; ++k) {
            if (!lostCycles.contains(k))
                ResultsStatistics::updateCount(expected, CarryRun::cycle(k));
            if (!lostLines.contains(k))
                lines << CarryRun::lineText(k);
        }
    }

    QCOMPARE(storedRows(), rowsOf(expected));
    QCOMPARE(sqlRows(recordFile, QStringLiteral("select remarks from RECORD order by rowid")), lines);
    // Nothing is left to add, and nothing cut short is deleted.
    const QStringList left = QDir(folder.path()).entryList({"*.unsaved*"}, QDir::Files);
    const bool torn = runs.join(QLatin1Char(' ')).contains(QLatin1String(" write "));
    QCOMPARE(left.size(), torn ? 1 : 0);
    if (torn) {
        QVERIFY2(left[0].contains(QLatin1String(".unsaved.tmp.torn-")), qPrintable(left[0]));
        QVERIFY2(logs.contains(QLatin1String("is not whole")) && logs.contains(left[0]), qPrintable(logs));
    }
}

QTEST_GUILESS_MAIN(TestSideFileKill)
#include "tst_sidefilekill.moc"
