// The IO thread against the simulated board on a real pseudo-terminal.

#include "base/globals.h"
#include "base/recordhost.h"
#include "base/texttable.h"
#include "common/buildprogram.h"
#include "common/fdpath.h"
#include "common/testfolder.h"
#include "io/ioframe.h"
#include "io/iothread.h"
#include "io/serialline.h"
#include "peers/ioboard.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {
// A pause in the IO thread's pass between its copy of the output word and
// its read of the replies: its look at what has arrived on the line (the
// poll of the host's side of the pseudo-terminal, gPausedLine) first waits
// gPauseMs. The test sets the line before it sets the pause.
std::string gPausedLine;
std::atomic<int> gPauseMs{0};
} // namespace

// Caught in front of the C library's, so the IO thread runs as it is.
extern "C" int poll(struct pollfd* fds, nfds_t n, int timeout)
{
    static const auto real = reinterpret_cast<int (*)(struct pollfd*, nfds_t, int)>(::dlsym(RTLD_NEXT, "poll"));
    const int pause = gPauseMs.load(std::memory_order_acquire);
    if (pause > 0 && n == 1 && fdPath(fds[0].fd) == gPausedLine)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return real(fds, n, timeout);
}

namespace {
int DataIn()
{
    QMutexLocker lock(pMutexIO);
    return gDataIn;
}

void SetDataOut(int w)
{
    QMutexLocker lock(pMutexIO);
    gDataOut = w;
}

// A board on its pseudo-terminal, a working folder whose device.ini names the
// board's side of the pair, and the IO thread on it.
struct Link {
    IoBoard board;
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<IOThread> thread;

    // `guard`: the word that withholds the clamp, as the GUI side sets it
    // (-1: none set); the board drives `driven` and reports `inputs` from
    // the start.
    explicit Link(bool silent = false, const QString& device = {}, int guard = -1, int driven = 0, int inputs = 0)
    {
        CreateGlobalMutexes();
        gDataIn = 0;
        gDataOut = 0;
        board.setSilent(silent);
        board.setDriven(driven);
        board.setInputs(inputs);
        if (!board.start())
            qFatal("no pseudo-terminal: %s", qPrintable(board.errorString()));
        folder = std::make_unique<TestFolder>(
            QStringLiteral("[io]\nserialDevice=%1\n").arg(device.isEmpty() ? board.slavePath() : device));
        thread = std::make_unique<IOThread>();
        if (guard >= 0)
            thread->setGuardWord(guard);
        thread->start();
    }
    ~Link() { thread.reset(); }

    // Waits until the thread made `n` more passes.
    bool passes(int n, int timeoutMs = 30000)
    {
        const quint64 until = thread->passes() + quint64(n);
        QElapsedTimer t;
        t.start();
        while (thread->passes() < until && t.elapsed() < timeoutMs)
            QThread::msleep(1);
        return thread->passes() >= until;
    }
};

QVector<double> PollTimes(const IoBoard& b)
{
    QVector<double> t;
    for (const IoBoard::HostFrame& f : b.frames())
        if (f.cmd == IoFrame::Poll)
            t << f.ms;
    return t;
}
} // namespace

class TestIoThread : public QObject
{
    Q_OBJECT
private slots:
    void portName_data();
    void portName();
    void pollsEveryPass_data();
    void pollsEveryPass();
    void inputWordReachesDataIn();
    void outputWordReachesBoard();
    void boardIgnoringWritesGetsThemEveryPass();
    void faultyReplies_data();
    void faultyReplies();
    void portThatAppearsLater();
    void boardGoneAndBack();
    void withholdingWordThroughFullLine_data();
    void withholdingWordThroughFullLine();
    void wordAfterLoss_data();
    void wordAfterLoss();
    void deviceHeldByAnotherProgram();
    void firstWordWithholds_data();
    void firstWordWithholds();
    void lastWordAtStop();
    void machineProgram();
};

void TestIoThread::portName_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("index 0") << 0 << "/dev/ttyS0";
    QTest::newRow("index 1 skips ttyS1") << 1 << "/dev/ttyS2";
    QTest::newRow("index 2") << 2 << "/dev/ttyS3";
    QTest::newRow("index 6") << 6 << "/dev/ttyS7";
}

void TestIoThread::portName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(IOThread::DerivedPortName(index), name);

    // Without a device setting the derived name is looked up under the root.
    TestFolder folder;
    const int old = gisCOM;
    gisCOM = index;
    QCOMPARE(IOThread::PortName(), folder.root() + name);
    gisCOM = old;
    TestFolder named(QStringLiteral("[io]\nserialDevice=/tmp/ttyIO\n"));
    QCOMPARE(IOThread::PortName(), QStringLiteral("/tmp/ttyIO"));
}

void TestIoThread::pollsEveryPass_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("board answering") << false;
    QTest::newRow("no board answering") << true;
}

void TestIoThread::pollsEveryPass()
{
    QFETCH(bool, silent);
    Link link(silent);
    QTRY_VERIFY_WITH_TIMEOUT(link.board.count(IoFrame::Poll) >= 101, 30000);
    const QVector<double> t = PollTimes(link.board);
    QVector<double> gaps;
    for (int i = 1; i < t.size(); ++i)
        gaps << t[i] - t[i - 1];
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    qInfo("poll interval: median %.2f ms, longest %.2f ms", median, gaps.last());
    QVERIFY2(median >= 4.5 && median < 10.0, qPrintable(QString::number(median)));
    // Board and host agree on the (all-zero) output word, and a silent board
    // leaves the inputs alone: nothing but polls goes out.
    QCOMPARE(link.board.count(IoFrame::SetOutputs), 0);
    QCOMPARE(DataIn(), 0);
    QCOMPARE(link.thread->replies() > 0, !silent);
}

void TestIoThread::inputWordReachesDataIn()
{
    Link link;
    for (int w : {0x001, 0x3FF, 0x202, 0x000}) {
        link.board.setInputs(w);
        QTRY_COMPARE_WITH_TIMEOUT(DataIn(), w, 30000);
    }
}

void TestIoThread::outputWordReachesBoard()
{
    Link link;
    QVERIFY(link.passes(3));
    for (int w : {0x1FF, 0x005, 0x100, 0x000}) {
        const int before = link.board.count(IoFrame::SetOutputs);
        SetDataOut(w);
        QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), w, 30000);
        QVERIFY(link.board.count(IoFrame::SetOutputs) > before);
        QCOMPARE(link.board.drivenLog().last().word, w);
    }
    // Once the echo matches only polls go out. (Replies sent before the
    // board took the last word still show the old echo and are answered
    // with the word again; on a loaded machine a few of them may be under way.)
    int settled = -1;
    for (int i = 0; i < 20 && settled != link.board.count(IoFrame::SetOutputs); ++i) {
        settled = link.board.count(IoFrame::SetOutputs);
        QVERIFY(link.passes(5));
    }
    QVERIFY(link.passes(20));
    QCOMPARE(link.board.count(IoFrame::SetOutputs), settled);
}

void TestIoThread::boardIgnoringWritesGetsThemEveryPass()
{
    Link link;
    link.board.setIgnoreSetOutputs(true);
    SetDataOut(0x003);
    QTRY_VERIFY_WITH_TIMEOUT(link.board.count(IoFrame::SetOutputs) > 0, 30000);
    link.board.clearLog();
    QTRY_VERIFY_WITH_TIMEOUT(link.board.count(IoFrame::Poll) >= 40, 30000);
    // Every reply showed the old echo, so every pass wrote the word again.
    const QVector<IoBoard::HostFrame> f = link.board.frames();
    const int polls = int(std::count_if(f.begin(), f.end(), [](const auto& x) { return x.cmd == IoFrame::Poll; }));
    const int writes = int(std::count_if(f.begin(), f.end(), [](const auto& x) {
        return x.cmd == IoFrame::SetOutputs && x.value == 0x003;
    }));
    // (A pass that found no reply yet writes nothing, and one that found two
    // writes once: allow for a loaded machine.)
    QVERIFY2(writes >= polls / 2, qPrintable(QStringLiteral("%1 writes, %2 polls").arg(writes).arg(polls)));
    QCOMPARE(link.board.driven(), 0);

    link.board.setIgnoreSetOutputs(false);
    QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), 0x003, 30000);
}

void TestIoThread::faultyReplies_data()
{
    QTest::addColumn<int>("fault"); // IoBoard::Fault, or -1: garbage then a reply
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("dataIn");
    // The board's own inputs are 0x2AA; faulty frames carry 0x155.
    QTest::newRow("bad sum") << int(IoBoard::Fault::BadSum) << 0 << 0;
    QTest::newRow("missing end byte") << int(IoBoard::Fault::NoEnd) << 0 << 0;
    QTest::newRow("split reply") << int(IoBoard::Fault::Split) << 1 << 0x2AA;
    QTest::newRow("two replies at once, the second wins") << int(IoBoard::Fault::Double) << 2 << 0x2AA;
    QTest::newRow("3000 bytes of garbage waiting") << -1 << 1 << 0x2AA;
}

void TestIoThread::faultyReplies()
{
    QFETCH(int, fault);
    QFETCH(int, replies);
    QFETCH(int, dataIn);
    Link link(true);
    link.board.setInputs(0x2AA);
    QVERIFY(link.passes(3));
    QCOMPARE(link.thread->replies(), 0u);
    if (fault < 0) {
        link.board.sendRaw(IoBoard::garbage(3000, 7) + EncodeBoardFrame(0x2AA, 0));
    } else {
        link.board.injectNextReply(IoBoard::Fault(fault), 0x155);
        QTRY_VERIFY_WITH_TIMEOUT(!link.board.faultPending(), 30000);
    }
    QVERIFY(link.passes(8));
    QCOMPARE(int(link.thread->replies()), replies);
    QCOMPARE(DataIn(), dataIn);
    QCOMPARE(link.board.count(IoFrame::SetOutputs), 0);
}

void TestIoThread::portThatAppearsLater()
{
    // The device setting names a link that does not exist yet: the thread
    // keeps trying (without passes) and starts polling once it is there.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyIO"));
    Link link(false, device);
    QTest::qWait(300);
    QVERIFY(!link.thread->portOpen());
    QCOMPARE(link.thread->passes(), 0u);
    QCOMPARE(link.board.count(IoFrame::Poll), 0);
    QVERIFY(QFile::link(link.board.slavePath(), device));
    QTRY_VERIFY_WITH_TIMEOUT(link.board.count(IoFrame::Poll) > 0, 30000);
    link.board.setInputs(0x004);
    QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x004, 30000);
}

void TestIoThread::boardGoneAndBack()
{
    // A line that goes away (the adapter unplugged) is closed and opened
    // again once it is back.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyIO"));
    Link link(false, device);
    QVERIFY(QFile::link(link.board.slavePath(), device));
    link.board.setInputs(0x001);
    QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x001, 30000);
    // (The link goes first: a freed terminal number may be taken by another
    // test at once.)
    QVERIFY(QFile::remove(device));
    link.board.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!link.thread->portOpen(), 30000);

    IoBoard second;
    QVERIFY(second.start());
    second.setInputs(0x002);
    QVERIFY(QFile::link(second.slavePath(), device));
    QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x002, 30000);
    QVERIFY(second.count(IoFrame::Poll) > 0);
    link.thread.reset();
}

void TestIoThread::withholdingWordThroughFullLine_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("pauseMs"); // between the thread's copy of the word and its read
    QTest::newRow("clamp withheld") << 0x001 << 0;
    QTest::newRow("every output") << 0x1FF << 0;
    QTest::newRow("clamp withheld, the pass paused before its read") << 0x001 << 20;
    QTest::newRow("every output, the pass paused before its read") << 0x1FF << 20;
}

void TestIoThread::withholdingWordThroughFullLine()
{
    // The board stops reading until the pseudo-terminal takes no more; a
    // reply then asks for the new word. The line is full, not gone: the port
    // stays open and the word goes out once the board reads again, although
    // no further reply asks for it (the board stays silent).
    QFETCH(int, word);
    QFETCH(int, pauseMs);
    Link link(true);
    gPausedLine = link.board.slavePath().toStdString();
    gPauseMs.store(pauseMs, std::memory_order_release);
    struct Unpause {
        ~Unpause() { gPauseMs.store(0); }
    } unpause;
    QVERIFY(link.passes(3));
    link.board.setPaused(true);
    QTest::qWait(20);
    QTRY_VERIFY_WITH_TIMEOUT((link.board.fillHostLine(), link.thread->busyPasses() > 0), 30000);

    SetDataOut(word);
    // The reply comes once the thread has taken the new word: a pass that
    // copied the old one before the word was set ends first, as a real
    // board's reply to that pass's poll would follow it.
    QVERIFY(link.passes(2));
    const quint64 writes = link.thread->outputWrites();
    const quint64 busy = link.thread->busyPasses();
    link.board.sendRaw(EncodeBoardFrame(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT((link.board.fillHostLine(), link.thread->outputWrites() > writes), 30000);
    QVERIFY(link.passes(5));
    link.board.fillHostLine();
    QVERIFY(link.passes(5));
    QVERIFY(link.thread->busyPasses() >= busy + 5);
    QCOMPARE(link.board.count(IoFrame::SetOutputs), 0);

    link.board.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), word, 30000);
    QCOMPARE(link.thread->losses(), 0u);
    QVERIFY(link.thread->portOpen());
    // Every frame arrived whole: only polls and the word, no torn remains.
    const QVector<IoBoard::HostFrame> f = link.board.frames();
    for (const IoBoard::HostFrame& x : f)
        QVERIFY2((x.cmd == IoFrame::Poll && x.value == 0) || (x.cmd == IoFrame::SetOutputs && x.value == word),
                 qPrintable(QStringLiteral("cmd %1 value 0x%2").arg(x.cmd).arg(x.value, 0, 16)));
    // Once the line is free only polls go out again.
    QVERIFY(link.passes(5));
    const int settled = link.board.count(IoFrame::SetOutputs);
    QVERIFY(link.passes(10));
    QCOMPARE(link.board.count(IoFrame::SetOutputs), settled);
}

void TestIoThread::wordAfterLoss_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("drivenBefore");
    QTest::newRow("new board silent") << true << 0x000;
    QTest::newRow("new board already drives the word") << false << 0x005;
    QTest::newRow("new board drives something else") << false << 0x002;
}

void TestIoThread::wordAfterLoss()
{
    // After a real loss the line is opened again and the current word goes
    // out at once, whatever the board answers (or if it never answers).
    QFETCH(bool, silent);
    QFETCH(int, drivenBefore);
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyIO"));
    Link link(false, device);
    QVERIFY(QFile::link(link.board.slavePath(), device));
    SetDataOut(0x005);
    QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), 0x005, 30000);
    QVERIFY(QFile::remove(device));
    link.board.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!link.thread->portOpen(), 30000);
    QCOMPARE(link.thread->losses(), 1u);

    IoBoard second;
    second.setSilent(silent);
    second.setDriven(drivenBefore);
    QVERIFY(second.start());
    QVERIFY(QFile::link(second.slavePath(), device));
    QTRY_VERIFY_WITH_TIMEOUT(second.count(IoFrame::SetOutputs) > 0, 30000);
    QCOMPARE(second.frames().first().cmd, int(IoFrame::SetOutputs));
    QCOMPARE(second.frames().first().value, 0x005);
    QCOMPARE(second.driven(), 0x005);
    link.thread.reset();
}

void TestIoThread::deviceHeldByAnotherProgram()
{
    // Another program holds the board's line (here a line of the test's own)
    // and drives its word: the thread writes nothing to the board, not even
    // a poll, says so once in the record however often it tries again, and
    // drives the board once the other program has let go.
    FillTextTable();
    QStringList records;
    setRecordCapture(&records);
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyIO"));
    Link link(false, device);
    SetDataOut(0x005);
    SerialLine other;
    QVERIFY2(other.open(link.board.slavePath()), qPrintable(other.errorString()));
    const QByteArray word = EncodeHostFrame(IoFrame::SetOutputs, 0x002);
    QCOMPARE(other.write(word.constData(), word.size()).bytes, int64_t(word.size()));
    QTRY_COMPARE(link.board.driven(), 0x002);
    QVERIFY(QFile::link(link.board.slavePath(), device));

    QTRY_VERIFY_WITH_TIMEOUT(link.thread->refusals() >= 4, 15000);
    QTRY_COMPARE(records.size(), 1);
    QCOMPARE(records.first(), LanStr(560).arg(device));
    QVERIFY(!link.thread->portOpen());
    QCOMPARE(link.thread->passes(), 0u);
    QCOMPARE(link.board.count(IoFrame::Poll), 0);
    QCOMPARE(link.board.count(IoFrame::SetOutputs), 1);
    QCOMPARE(link.board.driven(), 0x002);

    other.close();
    QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), 0x005, 5000);
    QVERIFY(link.thread->portOpen());
    QCOMPARE(records.size(), 1);
    link.thread.reset();
    setRecordCapture(nullptr);
}

void TestIoThread::firstWordWithholds_data()
{
    QTest::addColumn<QString>("line"); // how the line comes to be open
    QTest::newRow("present at the start") << "present";
    QTest::newRow("held by another program, then freed") << "held";
    QTest::newRow("path appears late") << "late";
    QTest::newRow("reopened after a loss") << "lost";
}

// The cycle's word gives the clamp (0x000), the board's own word withholds
// it (0x001), and a poll runs: whenever a line is opened, the first word it
// gets withholds the clamp; the cycle's word follows once the inputs of a
// reply of that line are published and the poll has passed since. While the
// line is not open the inputs are not known.
void TestIoThread::firstWordWithholds()
{
    QFETCH(QString, line);
    FillTextTable();
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyIO"));
    SerialLine other;
    std::unique_ptr<IoBoard> second;
    Link link(false, line == QLatin1String("present") ? QString() : device, 0x001, 0x001, 0x003);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { link.thread->pollPassed(3); });
    poll.start(3);
    IoBoard* board = &link.board;
    if (line == QLatin1String("held")) {
        QVERIFY2(other.open(link.board.slavePath()), qPrintable(other.errorString()));
        QVERIFY(QFile::link(link.board.slavePath(), device));
        QTRY_VERIFY_WITH_TIMEOUT(link.thread->refusals() >= 2, 15000);
    } else if (line == QLatin1String("lost")) {
        QVERIFY(QFile::link(link.board.slavePath(), device));
        QTRY_VERIFY_WITH_TIMEOUT(link.thread->inputsKnown(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), 0x000, 30000);
        QVERIFY(QFile::remove(device));
        link.board.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!link.thread->portOpen(), 30000);
        second = std::make_unique<IoBoard>();
        board = second.get();
        board->setDriven(0x001);
        board->setInputs(0x003);
        QVERIFY(board->start());
    }
    if (line != QLatin1String("present")) {
        QTest::qWait(600); // at least one more try to open
        QVERIFY(!link.thread->inputsKnown());
        QCOMPARE(board->count(IoFrame::SetOutputs), 0);
        if (line == QLatin1String("held"))
            other.close();
        else
            QVERIFY(QFile::link(board->slavePath(), device));
    }
    QTRY_VERIFY_WITH_TIMEOUT(link.thread->inputsKnown(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(board->driven(), 0x000, 30000);
    const QVector<IoBoard::HostFrame> f = board->frames();
    const auto first = std::find_if(f.begin(), f.end(), [](const auto& x) { return x.cmd == IoFrame::SetOutputs; });
    QVERIFY(first != f.end());
    QCOMPARE(first->value, 0x001);
    QCOMPARE(board->drivenLog().first().word, 0x000); // the only change: the cycle's word, after the inputs
    QCOMPARE(board->drivenLog().size(), 1);
    poll.stop();
    link.thread.reset();
}

// The thread stops right after the word changed, on a board that answers
// no poll (no echo asks for the word): the word goes out all the same.
void TestIoThread::lastWordAtStop()
{
    Link link(true);
    QVERIFY(link.passes(3));
    SetDataOut(0x005);
    link.thread.reset();
    QTRY_COMPARE_WITH_TIMEOUT(link.board.driven(), 0x005, 30000);
    QCOMPARE(link.board.count(IoFrame::SetOutputs), 1);
}

void TestIoThread::machineProgram()
{
    // The board program the demo runs: a machine that opens and closes the
    // mould, and holds it open while clamping is withheld.
    const QString program = buildProgram(QStringLiteral("tests/peers/ioboard"));
    QVERIFY2(missingProgram(program).isEmpty(), qPrintable(missingProgram(program)));
    QProcess machine;
    machine.start(program, {QStringLiteral("--period"), QStringLiteral("2"), QStringLiteral("--door-every"),
                            QStringLiteral("0"), QStringLiteral("--hold-on-clamp"), QStringLiteral("0")});
    QVERIFY2(machine.waitForStarted(), qPrintable(machine.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(machine.canReadLine(), 30000);
    const QString line = QString::fromLocal8Bit(machine.readLine()).trimmed();
    QVERIFY2(line.startsWith(QStringLiteral("slave: /")), qPrintable(line));

    CreateGlobalMutexes();
    SetDataOut(0x001); // clamping withheld
    TestFolder folder(QStringLiteral("[io]\nserialDevice=%1\n").arg(line.mid(7)));
    {
        IOThread thread;
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x003, 30000); // door closed, mould open
        QTest::qWait(1500);
        QCOMPARE(DataIn() & 0x001, 0x001); // still held open
        SetDataOut(0x000);
        QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x002, 30000); // closed
        QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x003, 30000); // the next cycle
    }
    machine.terminate();
    QVERIFY(machine.waitForFinished(30000));
    const QString log = QString::fromLocal8Bit(machine.readAll());
    QVERIFY2(log.contains(QStringLiteral(" driven 0x001")) && log.contains(QStringLiteral(" driven 0x000")), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestIoThread)
#include "tst_iothread.moc"
