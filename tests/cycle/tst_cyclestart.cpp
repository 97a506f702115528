// The device's start-up end to end: the main window in a fresh working
// folder with stored regions and templates, a simulated camera, the test
// relay, and the simulated IO board on a pseudo-terminal whose inputs are set
// before the window starts. The oracle is the board's log of driven output
// words (hexadecimal, bit n = logical output n withheld: 1 clamp, 2
// ejector), the operation record and the counter file.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/dblock.h"
#include "common/logcapture.h"
#include "common/sqlfile.h"
#include "cycle/cyclerig.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/windowrig.h"
#include "platform/sdk_mindvision.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>

using Edit = std::function<void(WizardPara&)>;
Q_DECLARE_METATYPE(Edit)

namespace {

void standard(WizardPara& p, int first, int productDelay, int cavityDelay)
{
    p.machineType = MachineType::Standard;
    p.enableFirstDetect = first;
    p.trigInDelay[0] = productDelay;
    p.trigInDelay[1] = cavityDelay;
}

// Row `name` of the counter file as "ok|ng" (numbers only).
QString counterRow(const QString& file, const QString& name)
{
    QString out = QStringLiteral("<none>");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "startPeek");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("select value1, value2 from resstatistics where name = ?");
            q.addBindValue(name);
            if (q.exec() && q.next())
                out = q.value(0).toString().trimmed() + QLatin1Char('|') + q.value(1).toString().trimmed();
        }
    }
    QSqlDatabase::removeDatabase("startPeek");
    return out;
}

// One machine cycle as the machine runs it: the mould opens and stays open
// until the monitor has withheld the clamp and given it back, then closes.
bool machineCycle(CycleRig& rig)
{
    rig.setInput(InputIndex::MouldOpen, true);
    const bool withheld = CycleRig::until([&] { return rig.outputs() & 1; });
    const bool given = withheld && CycleRig::until([&] { return !(rig.outputs() & 1); });
    rig.setInput(InputIndex::MouldOpen, false);
    return given && rig.atRest();
}

const char* const kSdkVersion = "MVSDK stand-in 1.0 (simulated)";

} // namespace

class TestCycleStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        CycleRig::board();
    }

    // The mould is open (door closed) when the program starts: the clamp is
    // withheld from the board's first word on, the first pass starts the
    // cycle as on a mould-open edge, the product's decision gives the
    // ejector back and the cavity's the clamp; no release in between.
    void mouldOpenAtStart()
    {
        CycleRig::Options o;
        o.startInputs = 0x3;
        o.settle = false;
        o.edit = [](WizardPara& p) { standard(p, 1, 3, 3); };
        CycleRig rig(o);
        QVERIFY(CycleRig::until([&] { return rig.win().countAll.ok + rig.win().countAll.ng == 1; }, 15000));
        QVERIFY(rig.atRest());
        // Every word the board drove, however short it lasted.
        QCOMPARE(CycleRig::words(rig.outputLog(0)), QStringLiteral("0 1 3 1 0"));
        QCOMPARE(rig.win().countAll.ok, 1);
        QCOMPARE(rig.newRecords(), (QStringList{LanStr(150).arg(1), QLatin1String(kSdkVersion)}));
    }

    // The mould is closed: start-up gives the outputs as its options say,
    // and writes its record lines (the camera SDK's version after the
    // ready line).
    void mouldClosedAtStart_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("words");
        QTest::newRow("released") << Edit([](WizardPara& p) { standard(p, 1, 3, 3); }) << "0 1 0";
        QTest::newRow("allow-ejector cut while clamping")
            << Edit([](WizardPara& p) { standard(p, 1, 3, 3), p.cutEjectorWhenClamp = 1; }) << "0 1 2";
        QTest::newRow("clamp cut after OK with a pulse")
            << Edit([](WizardPara& p) { standard(p, 1, 3, 3), p.cutClampTimedAfterOk = 1, p.clampPulse = 5; })
            << "0 1";
    }
    void mouldClosedAtStart()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, words);
        CycleRig::Options o;
        o.startInputs = 0x2;
        o.settle = false;
        o.edit = edit;
        CycleRig rig(o);
        QVERIFY(CycleRig::until([&] { return numCamera == 1 && rig.win().runTimer->isActive(); }, 15000));
        QVERIFY(rig.atRest());
        QCOMPARE(CycleRig::words(rig.outputLog(0)), words);
        QCOMPARE(rig.win().countAll.ok + rig.win().countAll.ng, 0);
        QCOMPARE(rig.newRecords(), (QStringList{LanStr(150).arg(1), QLatin1String(kSdkVersion)}));
    }

    // Another process holds "ResStatistics.db" for 25 s from before the
    // start, longer than any busy time-out: the day's counters are read
    // once it lets go, the cycles run meanwhile are added, nothing stored
    // is lost, and the waiting is logged.
    void countersKeptThroughAHeldFile()
    {
        LogCapture log;
        DbLock lock;
        bool locked = false;
        CycleRig::Options o;
        o.edit = [](WizardPara& p) { standard(p, 0, 0, 3); };
        o.beforeStart = [&](const QString& folder) {
            const QString file = folder + QStringLiteral("/ResStatistics.db");
            QVERIFY(sqlExec(file, {"update resstatistics set value1 = '40 ', value2 = '2 ' where name = 'C0' or name = 'C'",
                               "update resstatistics set value1 = '0 40 " + QStringLiteral("0 ").repeated(18)
                                   + "', value2 = '0 2 " + QStringLiteral("0 ").repeated(18)
                                   + "' where name = 'C0_D' or name = 'C_D'"}));
            locked = lock.start({file}, 25000);
        };
        CycleRig rig(o);
        QVERIFY2(locked, qPrintable(lock.error()));
        const QString file = rig.folder() + QStringLiteral("/ResStatistics.db");
        MoJuWizard& w = rig.win();
        for (int k = 0; k < 4; ++k)
            QVERIFY2(machineCycle(rig), qPrintable(QStringLiteral("cycle %1").arg(k + 1)));
        // The cycles ran while the counters were still being read.
        const bool readBefore = w.countsLoaded;
        if (lock.holding())
            QVERIFY(!readBefore);
        QVERIFY(!log.matching("stored counters of").isEmpty());
        QVERIFY(lock.finish(60000));
        QVERIFY(CycleRig::until([&] { return w.countsLoaded; }, 15000));
        QCOMPARE(w.countAll.ok, 44);
        QCOMPARE(w.countAll.ng, 2);
        QCOMPARE(w.countAll.camera[0].detect[1].ok, 44);
        QVERIFY(CycleRig::until([&] { return counterRow(file, "C0") == "44|2"; }, 10000));
        QCOMPARE(counterRow(file, "C"), QStringLiteral("44|2"));
        QVERIFY(counterRow(file, "C0_D").startsWith("0 44 0"));
        QVERIFY(!log.matching("stored counters read after").isEmpty());
        // The next cycle adds to them.
        QVERIFY(machineCycle(rig));
        QVERIFY(CycleRig::until([&] { return counterRow(file, "C") == "45|2"; }, 10000));
    }

    // A broken counter, run-time or record file at start: announced, kept
    // aside, replaced by its empty template, a record line; the device goes
    // on with the fresh file. No record line of the start is lost, also not
    // one of a repair made before the record's own.
    void brokenCounterFilesAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage"); // "random" or a statement
        QTest::addColumn<QString>("recovery");
        QTest::addColumn<QString>("before"); // of random bytes too, opened before `file`
        QTest::newRow("ResStatistics.db of random bytes") << "ResStatistics.db"
                                                          << "random"
                                                          << "ResStatisticsNULL.db"
                                                          << "";
        QTest::newRow("RunTime.db without its table") << "RunTime.db"
                                                      << "drop table runTime"
                                                      << "RunTimeNULL.db"
                                                      << "";
        QTest::newRow("RECORD.db a column renamed") << "RECORD.db"
                                                    << "alter table RECORD rename column remarks to remark"
                                                    << "RECORDNULL.db"
                                                    << "";
        QTest::newRow("RECORD.db without its table, after ResStatistics.db") << "RECORD.db"
                                                                             << "drop table RECORD"
                                                                             << "RECORDNULL.db"
                                                                             << "ResStatistics.db";
    }
    void brokenCounterFilesAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(QString, recovery);
        QFETCH(QString, before);
        SystemActions::clearRecorded();
        CycleRig::Options o;
        o.edit = [](WizardPara& p) { standard(p, 0, 0, 3); };
        o.beforeStart = [&](const QString& folder) {
            for (const QString& name : {file, before}) {
                if (name.isEmpty())
                    continue;
                const QString path = folder + QLatin1Char('/') + name;
                if (name == before || damage == "random") {
                    QFile f(path);
                    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    QByteArray noise(6000, '\0');
                    for (int i = 0; i < noise.size(); ++i)
                        noise[i] = char((i * 7919 + 13) % 251);
                    f.write(noise);
                } else {
                    QVERIFY(sqlExec(path, {damage}));
                }
            }
        };
        CycleRig rig(o);
        const QStringList aside = QDir(rig.folder()).entryList({file + ".broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(BoxHook::messages().contains(QStringLiteral("Database failed to open, please restart!")));
        QVERIFY(SystemActions::recorded().contains("reboot"));
        const QStringList all = WindowRig::records();
        QCOMPARE(all.filter(file + " damaged (").size(), 1);
        QVERIFY(all.filter(file + " damaged (").first().endsWith(", kept as " + aside[0] + " and replaced by " + recovery));
        if (!before.isEmpty()) {
            QCOMPARE(all.filter(before + " damaged (").size(), 1);
            QVERIFY(all.indexOf(all.filter(before + " damaged (").first())
                    < all.indexOf(all.filter(file + " damaged (").first()));
        }
        // The device goes on with the fresh file.
        QVERIFY(machineCycle(rig));
        if (file == "ResStatistics.db") {
            QVERIFY(CycleRig::until([&] { return counterRow(rig.folder() + "/" + file, "C") == "1|0"; }, 10000));
        } else if (file == "RECORD.db") {
            rig.win().InsertRecord(QStringLiteral("after the repair"));
            QCOMPARE(WindowRig::records().last(), QStringLiteral("after the repair"));
        } else {
            QVERIFY(sqlExec(rig.folder() + "/" + file, {"select count(*) from runTime"}));
        }
    }
};

QTEST_MAIN(TestCycleStart)
#include "tst_cyclestart.moc"
