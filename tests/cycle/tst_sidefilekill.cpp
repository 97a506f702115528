// The side files that keep counters and record lines a run could not
// write, killed at each point of their life: while a start adds them (after
// its commit, before it removes the file), while a run saves what a flush
// kept, and while the end writes them (inside the write, before the sync,
// at the rename). Each row is a sequence of runs of the real writers in the
// carrydriver program (see there), the last one a start that is not
// killed; afterwards the counters and the record lines are exactly the
// cycles decided and the lines made, each once, in order. While the files
// are held the writers keep what they cannot write at once, so a run killed
// then loses nothing either. A counters side
// file cut short (at a line end, inside a row) is set aside, not added in
// part.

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

// The day so far in a fresh working folder, 41 cycles and one line, with
// what the runs of the carrydriver program on it are to leave: the cycles
// and lines expected, and the runs' logs.
struct Day {
    TestFolder folder;
    CountAllCamera expected = zero();
    QStringList lines{QStringLiteral("seed")};
    QString logs;

    bool seed()
    {
        numCamera = CarryRun::kCameras;
        if (!StoreTemplates::layOut(folder.path()) || !CycleAssets::layOut(folder.path()))
            return false;
        for (int k = 0; k < kSeedCycles; ++k)
            ResultsStatistics::updateCount(expected, CarryRun::cycle(1000 + k));
        StatisticsWriter stats(folder.file(QStringLiteral("ResStatistics.db")));
        stats.save(expected);
        RecordWriter record(folder.file(QStringLiteral("RECORD.db")));
        record.add(CarryRun::lineTime(-1), QStringLiteral("Unlogged"), QStringLiteral("seed"));
        return stats.flush() && record.flush();
    }
    // Run "RUN [POINT FILE]" deciding cycles and making lines first and
    // first + 1; empty when it ended as it should (killed at its point when
    // it names one), else what went wrong.
    QString run(const QString& words, int first)
    {
        const QStringList w = words.split(QLatin1Char(' '));
        QProcess p;
        p.start(driver(), QStringList{folder.path(), w[0], QString::number(first)} + w.mid(1));
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
            return words + QStringLiteral(": did not end");
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        logs += err;
        if (w.size() > 1 && p.exitStatus() != QProcess::CrashExit)
            return words + QStringLiteral(": not killed at its point\n") + err;
        if (w.size() == 1
            && !(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
                 && p.readAllStandardOutput().contains("done")))
            return words + QStringLiteral(": failed\n") + err;
        return QString();
    }
    // Cycle and line k were made and are to be kept.
    void keep(int k, bool cycle = true, bool line = true)
    {
        if (cycle)
            ResultsStatistics::updateCount(expected, CarryRun::cycle(k));
        if (line)
            lines << CarryRun::lineText(k);
    }
    QStringList left() const { return QDir(folder.path()).entryList({"*.unsaved*"}, QDir::Files); }
};

// A counters side file as the previous build wrote it, of cycles first and
// first + 1: no ids, no check line.
QByteArray previousCounters(int first)
{
    CountAllCamera kept = zero();
    for (int k = first; k < first + 2; ++k)
        ResultsStatistics::updateCount(kept, CarryRun::cycle(k));
    return ("day|" + CarryRun::kDay + "\n" + ResultsStatistics::countsText(kept)).toUtf8();
}

} // namespace

class TestSideFileKill : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEachPointCarriedOnce_data();
    void killedAtEachPointCarriedOnce();
    void cutCountersSetAside_data();
    void cutCountersSetAside();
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
    // The files held: what they do not take is in the side files at once,
    // and a kill at any moment after loses none of it.
    QTest::newRow("both held from the start, killed once all is kept")
        << QStringList{"held kill -", "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("read, then both held, killed once all is kept")
        << QStringList{"end kill -", "start"} << QList<int>{} << QList<int>{};
    // Kept while held, then written in the same run once the files are let
    // go: the side files' parts are marked with them, not added again.
    QTest::newRow("let go: the kept ones written in the run")
        << QStringList{"letgo", "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("let go: kept counters saved, side file not yet removed")
        << QStringList{"letgo unlink " + stat, "start"} << QList<int>{} << QList<int>{};
    QTest::newRow("let go: kept lines written, side file not yet removed")
        << QStringList{"letgo unlink " + record, "start"} << QList<int>{} << QList<int>{};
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
    Day day;
    QVERIFY(day.seed());
    const QString recordFile = day.folder.file(QStringLiteral("RECORD.db"));

    for (int i = 0; i < runs.size(); ++i) {
        const int first = 2 * i;
        if (runs[i] == QLatin1String("previous")) {
            // Side files as the previous build wrote them: no ids, no check.
            QJsonArray list;
            for (int k = first; k < first + 2; ++k)
                list.append(QJsonObject{{"time", CarryRun::lineTime(k).toString(Qt::ISODateWithMs)},
                                        {"level", "Unlogged"},
                                        {"text", CarryRun::lineText(k)}});
            QVERIFY(day.folder.write(QStringLiteral("ResStatistics.db.unsaved"), previousCounters(first)));
            QVERIFY(day.folder.write(QStringLiteral("RECORD.db.unsaved"),
                                     QJsonDocument(QJsonObject{{"day", CarryRun::kDay}, {"lines", list}}).toJson()));
        } else {
            const QString failed = day.run(runs[i], first);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        for (int k = first; k < first + 2; ++k)
            day.keep(k, !lostCycles.contains(k), !lostLines.contains(k));
    }

    QCOMPARE(storedRows(), rowsOf(day.expected));
    QCOMPARE(sqlRows(recordFile, QStringLiteral("select remarks from RECORD order by rowid")), day.lines);
    // Nothing is left to add, and nothing cut short is deleted.
    const QStringList left = day.left();
    const bool torn = runs.join(QLatin1Char(' ')).contains(QLatin1String(" write "));
    QCOMPARE(left.size(), torn ? 1 : 0);
    if (torn) {
        QVERIFY2(left[0].contains(QLatin1String(".unsaved.tmp.torn-")), qPrintable(left[0]));
        QVERIFY2(day.logs.contains(QLatin1String("is not whole")) && day.logs.contains(left[0]), qPrintable(day.logs));
    }
}

void TestSideFileKill::cutCountersSetAside_data()
{
    // The counters side file of cycles 0 and 1, in this build's form (kept
    // by a run that ended with the file held) or the previous build's,
    // whole or cut: after camera 1's rows, or inside the NG field of its
    // detections row. The next start adds it, or sets it aside with a line.
    QTest::addColumn<bool>("previous");
    QTest::addColumn<QString>("cut"); // "", "line" or "row"
    QTest::newRow("this build's, whole (control)") << false << "";
    QTest::newRow("this build's, cut at a line end") << false << "line";
    QTest::newRow("this build's, cut inside a row") << false << "row";
    QTest::newRow("the previous build's, whole (control)") << true << "";
    QTest::newRow("the previous build's, cut at a line end") << true << "line";
    QTest::newRow("the previous build's, cut inside a row") << true << "row";
}

void TestSideFileKill::cutCountersSetAside()
{
    QFETCH(bool, previous);
    QFETCH(QString, cut);
    QVERIFY2(QFile::exists(driver()), qPrintable(driver() + " is not built"));
    Day day;
    QVERIFY(day.seed());
    const QString side = day.folder.file(QStringLiteral("ResStatistics.db.unsaved"));
    QString failed;
    if (previous) {
        QVERIFY(day.folder.write(QStringLiteral("ResStatistics.db.unsaved"), previousCounters(0)));
    } else {
        QVERIFY2((failed = day.run(QStringLiteral("held"), 0)).isEmpty(), qPrintable(failed));
        QVERIFY(QFile::exists(side));
    }
    day.keep(0, cut.isEmpty());
    day.keep(1, cut.isEmpty());
    if (!cut.isEmpty()) {
        QFile f(side);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        const qsizetype row = bytes.indexOf("\nC1_D|") + 1;
        QVERIFY(row > 0);
        const qsizetype ng = bytes.indexOf('|', bytes.indexOf('|', row) + 1) + 1;
        const qsizetype end = bytes.indexOf('\n', row) + 1;
        QVERIFY(ng > row && end > ng);
        QVERIFY(day.folder.write(QStringLiteral("ResStatistics.db.unsaved"),
                                 bytes.left(cut == QLatin1String("line") ? end : (ng + end) / 2)));
    }
    QVERIFY2((failed = day.run(QStringLiteral("start"), 2)).isEmpty(), qPrintable(failed));
    day.keep(2);
    day.keep(3);

    QCOMPARE(storedRows(), rowsOf(day.expected));
    const QStringList left = day.left();
    if (cut.isEmpty()) {
        QCOMPARE(left, QStringList());
        QVERIFY2(day.logs.contains(QLatin1String("by an earlier run added to the stored counters")),
                 qPrintable(day.logs));
        return;
    }
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith(QLatin1String("ResStatistics.db.unsaved.broken-")), qPrintable(left[0]));
    QVERIFY2(day.logs.contains(QLatin1String("holds no readable counters")) && day.logs.contains(left[0]),
             qPrintable(day.logs));
}

QTEST_GUILESS_MAIN(TestSideFileKill)
#include "tst_sidefilekill.moc"
