// The real mouldmon's words on the IO board at its start and at its end:
// the program in a working folder of its own (no camera: it inspects its
// stored images), the simulated IO board on a pseudo-terminal in this
// process, the device held by the test or its path made late, and an end by
// SIGTERM or by the program's own timed exit. The board has no watchdog:
// what it is written, and what it drives after the program is gone, is the
// oracle.
#include "app/workfolder.h"
#include "base/globals.h"
#include "base/types.h"
#include "common/buildprogram.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "io/ioframe.h"
#include "io/serialline.h"
#include "peers/ioboard.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Inputs: door closed (0x002), the mould open too (0x003). Every output
// idles open: bit 0 of a word set = allow-clamp withheld.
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

// A working folder for the program on `device`, with the cavity detection
// after `delay` tenths of a second and, with `givenOverOpenings`, the clamp
// given over openings until a cavity alarm.
std::unique_ptr<TestFolder> workFolder(const QString& device, int delay, bool givenOverOpenings)
{
    auto tf = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=%1\n").arg(device));
    if (!WorkFolder::init(tf->path()))
        return nullptr;
    StartupStores::openDatabases();
    StartupStores::loadParameters();
    WizardPara& p = *gpWPara;
    p.machineType = p.machineTypePending = MachineType::Standard;
    p.enableFirstDetect = 0;
    p.debounceTime = 0;
    p.inputTimeout = 0;
    p.screenSound = 0;
    std::fill(std::begin(p.outInitState), std::end(p.outInitState), 0);
    p.trigInDelay[1] = delay;
    p.cutClampOnCavityAlarm = givenOverOpenings ? 1 : 0;
    p.SaveDatatoFile();
    StartupStores::closeDatabases();
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;
    return tf;
}

// Starts the program in `folder` (with `args`), unattended, off screen.
bool startProgram(QProcess& monitor, const QString& folder, const QStringList& args = {})
{
    monitor.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MM_BOX_ANSWER"), QStringLiteral("0"));
    monitor.setProcessEnvironment(env);
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    monitor.start(buildProgram(QStringLiteral("mouldmon")), args);
    return monitor.waitForStarted();
}

// The program's own log holds `text`.
bool logged(const QString& folder, const QString& text)
{
    const QDir logs(folder + QStringLiteral("/cnt_net/cnt_log_app"));
    for (const QString& f : logs.entryList({QStringLiteral("INFO*")}, QDir::Files))
        if (readFile(logs.filePath(f)).contains(text.toUtf8()))
            return true;
    return false;
}

} // namespace

class TestProgramBoard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CreateGlobalMutexes();
        const QString program = buildProgram(QStringLiteral("mouldmon"));
        QVERIFY2(missingProgram(program).isEmpty(), qPrintable(missingProgram(program)));
    }

    void boardComesLate_data()
    {
        QTest::addColumn<bool>("held"); // held by another program, else its path missing
        QTest::newRow("held by another program, then freed") << true;
        QTest::newRow("device path appearing late") << false;
    }

    // The mould is open when the program gets its board late: while it has
    // none nothing is written, the first word withholds the clamp, the open
    // mould is inspected, and its OK gives the clamp.
    void boardComesLate()
    {
        QFETCH(bool, held);
        IoBoard board;
        board.setInputs(kOpen);
        board.setDriven(0x001);
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        QTemporaryDir dir;
        const QString device = held ? board.slavePath() : dir.filePath(QStringLiteral("ttyIO"));
        SerialLine holder;
        if (held)
            QVERIFY2(holder.open(board.slavePath()), qPrintable(holder.errorString()));
        const std::unique_ptr<TestFolder> tf = workFolder(device, 3, false);
        QVERIFY(tf);
        QProcess monitor;
        QVERIFY(startProgram(monitor, tf->path()));
        const QString refused = held ? QStringLiteral("IO board: %1 held by another program").arg(device)
                                     : QStringLiteral("IO board: cannot open %1").arg(device);
        QVERIFY(until([&] { return logged(tf->path(), refused); }, 120000));
        // Running without its board for a while: nothing reaches the board.
        QVERIFY(until([&] { return logged(tf->path(), QStringLiteral("cameras: kind")); }, 120000));
        QTest::qWait(1000);
        QCOMPARE(board.count(IoFrame::SetOutputs), 0);
        if (held)
            holder.close();
        else
            QVERIFY(QFile::link(board.slavePath(), device));
        QVERIFY(until([&] { return board.clampWords().endsWith(QLatin1Char('g')); }, 60000));
        QVERIFY(until([&] { return readFile(tf->file(QStringLiteral("count.txt"))).startsWith("1 0 "); }, 30000));
        QTest::qWait(300);
        monitor.terminate();
        QVERIFY(monitor.waitForFinished(120000));
        QCOMPARE(monitor.exitCode(), 0);
        if (board.clampWords() != QLatin1String("wg"))
            qWarning("%s", monitor.readAll().right(3000).constData());
        QCOMPARE(board.clampWords(), QStringLiteral("wg"));
        // Given on the inspection of the open mould: one cycle counted.
        QVERIFY2(readFile(tf->file(QStringLiteral("count.txt"))).startsWith("1 0 "),
                 readFile(tf->file(QStringLiteral("count.txt"))).constData());
    }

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
        IoBoard board;
        board.setInputs(kClosed);
        board.setDriven(0x001);
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        const bool inspected = mould == QLatin1String("inspected");
        const std::unique_ptr<TestFolder> tf = workFolder(board.slavePath(), inspected ? 3 : 600, !inspected);
        QVERIFY(tf);
        QProcess monitor;
        QElapsedTimer since;
        since.start();
        QVERIFY(startProgram(monitor, tf->path(),
                             signal ? QStringList()
                                    : QStringList{QStringLiteral("--quit-after"), QString::number(kQuitAfterMs)}));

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

QTEST_MAIN(TestProgramBoard)
#include "tst_programboard.moc"
