// The word the program leaves on the IO board when it ends: the real
// mouldmon in a working folder of its own (no camera: it inspects its stored
// images), the simulated IO board on a pseudo-terminal in this process, and
// an end by SIGTERM or by the program's own timed exit. The board has no
// watchdog: what it drives after the program is gone is the oracle.
#include "app/workfolder.h"
#include "base/globals.h"
#include "base/types.h"
#include "common/buildprogram.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "io/ioframe.h"
#include "peers/ioboard.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <functional>

namespace {

// Inputs: door closed (0x002), the mould open too (0x003). Every output
// idles open: bit 0 of a driven word set = allow-clamp withheld.
constexpr int kClosed = 0x002, kOpen = 0x003;
// The timed exit: long enough for the start-up of a loaded computer and the
// opening after it.
constexpr int kQuitAfterMs = 20000;

bool until(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QTest::qWait(10);
    return cond();
}

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CreateGlobalMutexes(); }

    void lastWord_data()
    {
        QTest::addColumn<bool>("signal");   // SIGTERM, else the timed exit
        QTest::addColumn<QString>("mould"); // "closed", "open" (not inspected), "inspected" (open, OK)
        QTest::addColumn<bool>("withheld"); // allow-clamp in the word the board keeps
        for (bool signal : {true, false}) {
            const char* how = signal ? "SIGTERM" : "timed exit";
            QTest::addRow("%s, an opening not inspected", how) << signal << "open" << true;
            QTest::addRow("%s, mould closed", how) << signal << "closed" << false;
            QTest::addRow("%s, an opening inspected OK", how) << signal << "inspected" << false;
        }
    }

    // An end during an opening that no inspection decided OK leaves the
    // clamp withheld on the board; an end with the mould closed, or over an
    // opening inspected OK, leaves the word as the cycle had it. (The
    // opening not inspected: the cavity detection counts down a long delay,
    // and the settings give the clamp over openings until a cavity alarm.)
    void lastWord()
    {
        QFETCH(bool, signal);
        QFETCH(QString, mould);
        QFETCH(bool, withheld);
        const QString program = buildProgram(QStringLiteral("mouldmon"));
        QVERIFY2(missingProgram(program).isEmpty(), qPrintable(missingProgram(program)));

        IoBoard board;
        board.setInputs(kClosed);
        board.setDriven(0x001);
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        TestFolder tf(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
        QVERIFY(WorkFolder::init(tf.path()));
        StartupStores::openDatabases();
        StartupStores::loadParameters();
        WizardPara& p = *gpWPara;
        p.machineType = p.machineTypePending = MachineType::Standard;
        p.enableFirstDetect = 0;
        p.debounceTime = 0;
        p.inputTimeout = 0;
        p.screenSound = 0;
        std::fill(std::begin(p.outInitState), std::end(p.outInitState), 0);
        const bool inspected = mould == QLatin1String("inspected");
        p.trigInDelay[1] = inspected ? 3 : 600;
        p.cutClampOnCavityAlarm = inspected ? 0 : 1;
        p.SaveDatatoFile();
        StartupStores::closeDatabases();
        delete gpWPara;
        delete gpWParaBak;
        gpWPara = gpWParaBak = nullptr;

        QProcess monitor;
        monitor.setWorkingDirectory(tf.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MM_BOX_ANSWER"), QStringLiteral("0"));
        monitor.setProcessEnvironment(env);
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args;
        if (!signal)
            args << QStringLiteral("--quit-after") << QString::number(kQuitAfterMs);
        QElapsedTimer since;
        since.start();
        monitor.start(program, args);
        QVERIFY2(monitor.waitForStarted(), qPrintable(monitor.errorString()));

        // Started: its first word withheld the clamp, the closed mould got it back.
        QVERIFY(until([&] { return board.count(IoFrame::SetOutputs) > 0 && !(board.driven() & 1); }, 120000));
        if (!signal && since.elapsed() > kQuitAfterMs / 2)
            QSKIP("the program started too slowly for an opening before its timed exit");
        if (mould != QLatin1String("closed")) {
            board.setInputs(kOpen);
            if (inspected) // withheld at the opening, given on its OK
                QVERIFY(until([&] { return board.driven() & 1; }, 30000)
                        && until([&] { return !(board.driven() & 1); }, 30000));
            else // the program has looked at the inputs a few hundred times
                QTest::qWait(500);
        }
        if (signal)
            monitor.terminate();
        QVERIFY(monitor.waitForFinished(120000));
        QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(monitor.exitCode(), 0);
        // Whatever the last frames were, the board drives this from now on.
        QTest::qWait(100);
        const int last = board.driven();
        if (((last & 1) != 0) != withheld) {
            for (const IoBoard::DrivenWord& d : board.drivenLog())
                qWarning("driven at %.1f ms: 0x%03x", d.ms, d.word);
            qWarning("%s", monitor.readAll().right(3000).constData());
        }
        QCOMPARE((last & 1) != 0, withheld);
    }
};

QTEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
