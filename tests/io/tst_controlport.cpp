// Outputs, input edges and the safety door of the IO board's GUI side; and the
// whole link against the simulated board on a pseudo-terminal.

#include "base/globals.h"
#include "base/types.h"
#include "common/testfolder.h"
#include "io/controlport.h"
#include "io/ioframe.h"
#include "io/iothread.h"
#include "peers/ioboard.h"
#include "store/wizardpara.h"

#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
void SetDataIn(int w)
{
    QMutexLocker lock(pMutexIO);
    gDataIn = w;
}

int DataIn()
{
    QMutexLocker lock(pMutexIO);
    return gDataIn;
}

int DataOut()
{
    QMutexLocker lock(pMutexIO);
    return gDataOut;
}

// Bit i of `mask` into element i of `array`.
template <int N>
void Spread(int32_t (&array)[N], int mask)
{
    for (int i = 0; i < N; ++i)
        array[i] = (mask >> i) & 1;
}
} // namespace

class TestControlPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void outputs_data();
    void outputs();
    void inputEdges_data();
    void inputEdges();
    void doorOpening_data();
    void doorOpening();
    void doorWithoutOpeningEdge_data();
    void doorWithoutOpeningEdge();

    void againstTheBoard();
    void stalledPoll_data();
    void stalledPoll();
    void endedPoll_data();
    void endedPoll();

private:
    // Parameters with every IO option off; the port is left unopened (the
    // device does not exist), so the tests own gDataIn.
    std::unique_ptr<ControlPort> makePort();

    std::unique_ptr<WizardPara> m_params;
    std::unique_ptr<TestFolder> m_folder;
};

void TestControlPort::init()
{
    CreateGlobalMutexes();
    m_params = std::make_unique<WizardPara>();
    WizardPara& p = *m_params;
    Spread(p.outInitState, 0);
    Spread(p.inputInvert, 0);
    p.spareInputFunction = 0;
    p.spareOutputFunction = 0;
    p.doorBuzzer = 0;
    p.doorTriggersDetect = 0;
    gpWPara = m_params.get();
    gDataIn = gDataOut = 0;
    gisSafeDoorOpen = false;
}

void TestControlPort::cleanup()
{
    m_folder.reset();
    gpWPara = nullptr;
    m_params.reset();
}

std::unique_ptr<ControlPort> TestControlPort::makePort()
{
    if (!m_folder)
        m_folder = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=no-such-port\n"));
    return std::make_unique<ControlPort>();
}

void TestControlPort::outputs_data()
{
    QTest::addColumn<int>("idleClosed");  // bit i: outInitState[i]
    QTest::addColumn<int>("spareOut");    // spareOutputFunction
    QTest::addColumn<QVector<int>>("calls"); // pairs out, on
    QTest::addColumn<int>("word");

    QTest::newRow("reset, idle open") << 0 << 0 << QVector<int>{} << 0x000;
    QTest::newRow("reset, idle closed") << 0x1FF << 0 << QVector<int>{} << 0x1FF;
    QTest::newRow("withhold clamp") << 0 << 0 << QVector<int>{OutputIndex::Clamp, 1} << 0x001;
    QTest::newRow("withhold, then give back") << 0 << 0 << QVector<int>{0, 1, 1, 1, 0, 0} << 0x002;
    QTest::newRow("alarm on, idle closed, clears bit 2") << 0x004 << 0 << QVector<int>{OutputIndex::Alarm, 1} << 0x000;
    QTest::newRow("alarm on the spare output") << 0 << 3 << QVector<int>{OutputIndex::Alarm, 1} << 0x008;
    QTest::newRow("spare output carries the alarm, bit 2 left alone") << 0x00C << 3 << QVector<int>{OutputIndex::Alarm, 1} << 0x000;
    QTest::newRow("clamp on the spare output") << 0 << 1 << QVector<int>{OutputIndex::Clamp, 1} << 0x008;
    QTest::newRow("ejector on the spare output, idle closed") << 0x002 << 2 << QVector<int>{OutputIndex::Ejector, 1} << 0x000;
    // Resetting output 3 last decides the shared bit.
    QTest::newRow("reset with a spare function: output 3 decides bit 3") << 0x004 << 3 << QVector<int>{} << 0x000;
    QTest::newRow("ninth output") << 0 << 0 << QVector<int>{OutputIndex::Ninth, 1} << 0x100;
    QTest::newRow("group outputs, idle closed") << 0x0F0 << 0 << QVector<int>{OutputIndex::Group2, 1} << 0x0D0;
    QTest::newRow("outputs past the ninth ignored") << 0 << 0 << QVector<int>{9, 1, -1, 1, 15, 1} << 0x000;
}

void TestControlPort::outputs()
{
    QFETCH(int, idleClosed);
    QFETCH(int, spareOut);
    QFETCH(QVector<int>, calls);
    QFETCH(int, word);
    Spread(m_params->outInitState, idleClosed);
    m_params->spareOutputFunction = spareOut;
    auto port = makePort();
    const int published = port->outBits;
    QCOMPARE(DataOut(), published); // the reset word is published at once
    for (int i = 0; i + 1 < calls.size(); i += 2)
        port->IOSetOut(calls[i], calls[i + 1]);
    QCOMPARE(port->outBits, word);
    for (int n = 0; n < 9; ++n)
        QCOMPARE(port->IOState(1, n), (word >> n) & 1);
    // Nothing reaches the IO thread before the word is flashed.
    QCOMPARE(DataOut(), published);
    port->IOFlashOut();
    QCOMPARE(DataOut(), word);
}

void TestControlPort::inputEdges_data()
{
    QTest::addColumn<int>("inverted");  // bit i: inputInvert[i]
    QTest::addColumn<int>("spareIn");
    QTest::addColumn<int>("input");
    QTest::addColumn<QVector<int>>("words");  // gDataIn before each call
    QTest::addColumn<QVector<int>>("edges");  // IOInTrigger result of each call
    QTest::addColumn<QVector<int>>("states"); // IOState(0, input) after each call

    QTest::newRow("active at start: one edge") << 0 << 0 << 0 << QVector<int>{1, 1, 1} << QVector<int>{1, 0, 0} << QVector<int>{1, 1, 1};
    QTest::newRow("rising edges only") << 0 << 0 << 0 << QVector<int>{0, 1, 1, 0, 1} << QVector<int>{0, 1, 0, 0, 1} << QVector<int>{0, 1, 1, 0, 1};
    QTest::newRow("other bits do not matter") << 0 << 0 << 2 << QVector<int>{0x3FB, 0x004, 0x3FF} << QVector<int>{0, 1, 0} << QVector<int>{0, 1, 1};
    QTest::newRow("inverted input: falling edges") << 0x01 << 0 << 0 << QVector<int>{1, 0, 0, 1, 0} << QVector<int>{0, 1, 0, 0, 1} << QVector<int>{0, 1, 1, 0, 1};
    QTest::newRow("spare input as mould open") << 0 << 1 << 0 << QVector<int>{0x001, 0x008} << QVector<int>{0, 1} << QVector<int>{0, 1};
    QTest::newRow("spare input as safety door") << 0 << 2 << 1 << QVector<int>{0x008, 0x002, 0x008} << QVector<int>{1, 0, 1} << QVector<int>{1, 0, 1};
    QTest::newRow("spare input as ejector back") << 0 << 3 << 2 << QVector<int>{0x004, 0x008} << QVector<int>{0, 1} << QVector<int>{0, 1};
    QTest::newRow("further trigger input 5") << 0 << 0 << 4 << QVector<int>{0x010, 0x000, 0x010} << QVector<int>{1, 0, 1} << QVector<int>{1, 0, 1};
    // Inputs 9 and 10 have no stored inversion: never inverted, whatever
    // follows the inversion table in memory.
    QTest::newRow("board input 9 is not inverted") << 0xFF << 0 << 8 << QVector<int>{0x100, 0x000, 0x100} << QVector<int>{1, 0, 1} << QVector<int>{1, 0, 1};
    QTest::newRow("board input 10 is not inverted") << 0xFF << 0 << 9 << QVector<int>{0x200, 0x200} << QVector<int>{1, 0} << QVector<int>{1, 1};
    QTest::newRow("no input 17") << 0 << 0 << 16 << QVector<int>{0x3FF} << QVector<int>{0} << QVector<int>{0};
}

void TestControlPort::inputEdges()
{
    QFETCH(int, inverted);
    QFETCH(int, spareIn);
    QFETCH(int, input);
    QFETCH(QVector<int>, words);
    QFETCH(QVector<int>, edges);
    QFETCH(QVector<int>, states);
    Spread(m_params->inputInvert, inverted);
    Spread(m_params->outInitState, 0x1FF); // follows the inversion table in the record
    m_params->spareInputFunction = spareIn;
    auto port = makePort();
    for (int i = 0; i < words.size(); ++i) {
        SetDataIn(words[i]);
        QCOMPARE(port->IOInTrigger(input), edges[i]);
        QCOMPARE(port->IOState(0, input), states[i]);
    }
}

void TestControlPort::doorOpening_data()
{
    QTest::addColumn<int>("buzzer");
    QTest::addColumn<int>("detect");
    QTest::addColumn<int>("idleClosed");
    QTest::addColumn<int>("spareOut");
    QTest::addColumn<bool>("alarmOn");
    QTest::addColumn<bool>("alarmAfter");

    QTest::newRow("alarm silenced") << 1 << 1 << 0x000 << 0 << true << false;
    QTest::newRow("alarm silenced, alarm idles closed") << 1 << 1 << 0x004 << 0 << true << false;
    QTest::newRow("alarm silenced on the spare output") << 1 << 1 << 0x000 << 3 << true << false;
    QTest::newRow("alarm silenced on the spare output, idle closed") << 1 << 1 << 0x00C << 3 << true << false;
    QTest::newRow("no alarm stays off, idle closed") << 1 << 1 << 0x004 << 0 << false << false;
    QTest::newRow("buzzer without door detection: alarm stays") << 1 << 0 << 0x000 << 0 << true << true;
    QTest::newRow("door detection without buzzer: alarm stays") << 0 << 1 << 0x000 << 0 << true << true;
}

void TestControlPort::doorOpening()
{
    QFETCH(int, buzzer);
    QFETCH(int, detect);
    QFETCH(int, idleClosed);
    QFETCH(int, spareOut);
    QFETCH(bool, alarmOn);
    QFETCH(bool, alarmAfter);
    m_params->doorBuzzer = buzzer;
    m_params->doorTriggersDetect = detect;
    Spread(m_params->outInitState, idleClosed);
    m_params->spareOutputFunction = spareOut;
    auto port = makePort();

    SetDataIn(0x002); // door closed
    port->IOInTrigger(InputIndex::SafetyDoor);
    QVERIFY(!gisSafeDoorOpen);
    port->IOSetOut(OutputIndex::Alarm, alarmOn);
    port->IOFlashOut();
    port->IOSetOut(OutputIndex::Clamp, 1); // changed, not yet published

    // An opening seen while polling another input still counts.
    SetDataIn(0x000);
    QCOMPARE(port->IOInTrigger(InputIndex::MouldOpen), 0);
    QVERIFY(gisSafeDoorOpen);
    QCOMPARE(DataOut(), port->outBits);
    QCOMPARE(port->IOState(1, OutputIndex::Clamp), 1);
    const int alarmBit = spareOut == 3 ? OutputIndex::Spare : OutputIndex::Alarm;
    const int alarmIdle = (idleClosed >> OutputIndex::Alarm) & 1;
    QCOMPARE(port->IOState(1, alarmBit) != alarmIdle, alarmAfter);
}

void TestControlPort::doorWithoutOpeningEdge_data()
{
    QTest::addColumn<int>("invertDoor");
    QTest::addColumn<QVector<int>>("words");
    QTest::addColumn<bool>("opened");
    QTest::newRow("door open from the start") << 0 << QVector<int>{0x000, 0x000} << false;
    QTest::newRow("door closing") << 0 << QVector<int>{0x000, 0x002} << false;
    QTest::newRow("door opening") << 0 << QVector<int>{0x002, 0x000} << true;
    QTest::newRow("inverted door opening") << 1 << QVector<int>{0x000, 0x002} << true;
    QTest::newRow("inverted door closed from the start") << 1 << QVector<int>{0x000, 0x000} << false;
}

void TestControlPort::doorWithoutOpeningEdge()
{
    QFETCH(int, invertDoor);
    QFETCH(QVector<int>, words);
    QFETCH(bool, opened);
    m_params->inputInvert[InputIndex::SafetyDoor] = invertDoor;
    m_params->doorBuzzer = m_params->doorTriggersDetect = 1;
    auto port = makePort();
    port->IOSetOut(OutputIndex::Alarm, 1);
    for (int w : words) {
        SetDataIn(w);
        port->IOInTrigger(InputIndex::SafetyDoor);
    }
    QCOMPARE(gisSafeDoorOpen, opened);
    QCOMPARE(port->IOState(1, OutputIndex::Alarm), opened ? 0 : 1);
}

void TestControlPort::againstTheBoard()
{
    IoBoard board;
    QVERIFY2(board.start(), qPrintable(board.errorString()));
    m_folder = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
    // Clamp, alarm and the ninth output idle closed.
    Spread(m_params->outInitState, 0x105);
    auto port = makePort();

    // The line's first word withholds the clamp (its bit at the level that
    // withholds it); once the inputs are read, the idle levels.
    QTRY_COMPARE(board.driven(), 0x105);
    QCOMPARE(board.drivenLog().size(), 2);
    QCOMPARE(board.drivenLog().first().word, 0x104);

    // Withholding the clamp and raising the alarm: one word, one decision.
    port->IOSetOut(OutputIndex::Clamp, 1);
    port->IOSetOut(OutputIndex::Alarm, 1);
    port->IOFlashOut();
    QTRY_COMPARE(board.driven(), 0x100);
    QCOMPARE(board.drivenLog().size(), 3);

    // The mould opens: exactly one edge, then none while it stays open.
    board.setInputs(0x003);
    int edges = 0;
    auto mouldOpen = [&] {
        edges += port->IOInTrigger(InputIndex::MouldOpen);
        return edges > 0;
    };
    QTRY_VERIFY(mouldOpen());
    for (int i = 0; i < 20; ++i) {
        mouldOpen();
        QTest::qWait(5);
    }
    QCOMPARE(edges, 1);
    QCOMPARE(port->IOState(0, InputIndex::SafetyDoor), 1);
    port->IOInTrigger(InputIndex::SafetyDoor);

    // Door opens with the alarm on: door detection and buzzer silence it.
    m_params->doorBuzzer = m_params->doorTriggersDetect = 1;
    board.setInputs(0x001);
    auto doorSeen = [&] {
        port->IOInTrigger(InputIndex::SafetyDoor);
        return gisSafeDoorOpen;
    };
    QTRY_VERIFY(doorSeen());
    QTRY_COMPARE(board.driven(), 0x104);
}

void TestControlPort::stalledPoll_data()
{
    QTest::addColumn<int>("idleClosed"); // bit i: outInitState[i]
    QTest::addColumn<int>("spareOut");   // spareOutputFunction
    QTest::addColumn<int>("given");      // the word: clamp given, alarm on
    QTest::addColumn<int>("withheld");   // the same with the clamp withheld
    QTest::newRow("clamp idles open") << 0x000 << 0 << 0x004 << 0x005;
    QTest::newRow("clamp idles closed") << 0x001 << 0 << 0x005 << 0x004;
    QTest::newRow("clamp on the spare output") << 0x000 << 1 << 0x004 << 0x00C;
    QTest::newRow("alarm idles closed") << 0x004 << 0 << 0x000 << 0x001;
}

// The cycle's poll stops: the IO thread drives the clamp withheld on its own,
// on the bit and at the level that withhold it, the rest of the word as it
// was; the poll running again gets the word back. Before the poll ever ran,
// while it runs, and once it ended over a closed mould, the word is driven
// as it stands.
void TestControlPort::stalledPoll()
{
    QFETCH(int, idleClosed);
    QFETCH(int, spareOut);
    QFETCH(int, given);
    QFETCH(int, withheld);
    IoBoard board;
    QVERIFY2(board.start(), qPrintable(board.errorString()));
    m_folder = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
    Spread(m_params->outInitState, idleClosed);
    m_params->spareOutputFunction = spareOut;
    auto port = makePort();
    port->IOSetOut(OutputIndex::Clamp, 0);
    port->IOSetOut(OutputIndex::Alarm, 1);
    port->IOFlashOut();
    QTRY_COMPARE(board.driven(), given);

    // No poll yet: nothing watches.
    QTest::qWait(700);
    QCOMPARE(board.driven(), given);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { port->pollPassed(3); });
    poll.start(3);
    QTest::qWait(700);
    QCOMPARE(board.driven(), given);
    QCOMPARE(port->pIOThread->stalls(), 0u);

    poll.stop();
    QTRY_COMPARE_WITH_TIMEOUT(board.driven(), withheld, 30000);
    QCOMPARE(port->pIOThread->stalls(), 1u);
    poll.start(3);
    QTRY_COMPARE(board.driven(), given);

    // The poll ended (its window closed) over a closed mould: nothing is
    // watched any more.
    poll.stop();
    port->pollEnded(1u << InputIndex::MouldOpen, false);
    QTest::qWait(700);
    QCOMPARE(board.driven(), given);
    QCOMPARE(port->pIOThread->stalls(), 1u);
}

void TestControlPort::endedPoll_data()
{
    QTest::addColumn<int>("invert");         // inputInvert of the mould-open input
    QTest::addColumn<int>("spareIn");        // spareInputFunction
    QTest::addColumn<bool>("openingOk");     // the poll ended over an opening inspected OK
    QTest::addColumn<QVector<int>>("after"); // the board's inputs after the end, in turn
    QTest::addColumn<bool>("withheld");      // the clamp, then and once the IO thread has stopped
    // Inputs: 0x002 door closed, 0x003 mould open too.
    QTest::newRow("mould closed") << 0 << 0 << false << QVector<int>{0x002} << false;
    QTest::newRow("mould open, not inspected") << 0 << 0 << false << QVector<int>{0x003} << true;
    QTest::newRow("mould open, inspected OK") << 0 << 0 << true << QVector<int>{0x003} << false;
    QTest::newRow("inspected OK, closed and opened again")
        << 0 << 0 << true << QVector<int>{0x003, 0x002, 0x003} << true;
    QTest::newRow("opens after the end") << 0 << 0 << false << QVector<int>{0x002, 0x003} << true;
    QTest::newRow("inverted mould-open input, open") << 1 << 0 << false << QVector<int>{0x002} << true;
    QTest::newRow("inverted mould-open input, closed") << 1 << 0 << false << QVector<int>{0x003} << false;
    QTest::newRow("spare input as mould open, open") << 0 << 1 << false << QVector<int>{0x00A} << true;
    QTest::newRow("spare input as mould open, closed") << 0 << 1 << false << QVector<int>{0x003} << false;
}

// The poll ended (the program ends): while the mould is open and that poll
// did not leave it inspected OK, the IO thread drives the clamp withheld,
// the rest of the word as the poll left it; otherwise the word as it
// stands. The word the board keeps once the thread has stopped is the same.
// A poll that runs again takes its word back.
void TestControlPort::endedPoll()
{
    QFETCH(int, invert);
    QFETCH(int, spareIn);
    QFETCH(bool, openingOk);
    QFETCH(QVector<int>, after);
    QFETCH(bool, withheld);
    IoBoard board;
    QVERIFY2(board.start(), qPrintable(board.errorString()));
    board.setInputs(after.first());
    m_folder = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
    m_params->inputInvert[InputIndex::MouldOpen] = invert;
    m_params->spareInputFunction = spareIn;
    auto port = makePort();
    port->IOSetOut(OutputIndex::Alarm, 1);
    port->IOFlashOut();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { port->pollPassed(3); });
    poll.start(3);
    QTRY_COMPARE(board.driven(), 0x004);

    poll.stop();
    port->pollEnded(1u << InputIndex::MouldOpen, openingOk);
    for (int inputs : after) {
        board.setInputs(inputs);
        QTRY_COMPARE_WITH_TIMEOUT(DataIn(), inputs, 30000);
    }
    const int word = withheld ? 0x005 : 0x004;
    QTRY_COMPARE_WITH_TIMEOUT(board.driven(), word, 30000);
    QTest::qWait(100);
    QCOMPARE(board.driven(), word);
    // The thread stops: its last frame is the word, written once more.
    port.reset();
    QTRY_VERIFY(!board.frames().isEmpty() && board.frames().last().cmd == IoFrame::SetOutputs);
    QCOMPARE(board.frames().last().value, word);
    QCOMPARE(board.driven(), word);
}

QTEST_GUILESS_MAIN(TestControlPort)
#include "tst_controlport.moc"
