// The IO board's line coming and going under the running main window, over
// an open mould: the device held by another program or missing at the start,
// and the line lost and back. The window runs in a fresh working folder with
// a simulated camera; its IO device is a link in a folder of the test's own
// to a simulated board on a pseudo-terminal, made anew per test. The oracle
// is each board's log of driven words: allow-clamp is given only on the
// cycle's inspection of the open mould.
#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "cycle/statistics/countfile.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/windowrig.h"
#include "io/controlport.h"
#include "io/iothread.h"
#include "io/serialline.h"
#include "peers/ioboard.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Inputs: door closed (0x002), mould open too (0x003). Every output idles
// open: bit 0 of a driven word set = allow-clamp withheld.
constexpr int kClosed = 0x002, kOpen = 0x003;

struct Bench {
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyIO"));
    std::unique_ptr<TestFolder> tf;
    std::unique_ptr<IoBoard> board;
    std::unique_ptr<MoJuWizard> win;

    Bench()
    {
        // A fresh IO port for this window, opened on the link.
        delete gpControlIO;
        gpControlIO = nullptr;
        tf = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=%1\n").arg(device));
        if (!WindowRig::layOut(*tf, 1))
            qFatal("no working folder");
        WindowRig::editParameters([](WizardPara& p) {
            p.machineType = p.machineTypePending = MachineType::Standard;
            p.enableFirstDetect = 0;
            p.trigInDelay[1] = 3;
            p.debounceTime = 0;
            p.inputTimeout = 0;
            p.cutClampOnCavityAlarm = 0;
            std::fill(std::begin(p.outInitState), std::end(p.outInitState), 0);
        });
        BoxHook::setAnswer([](QDialog*, const QString&) { return 1; });
    }
    ~Bench()
    {
        WindowRig::release(win);
        delete gpControlIO;
        gpControlIO = nullptr;
        unplug();
    }
    // A board reporting `inputs` and driving `driven` until it is written
    // to; `linked`: its line is at the device path now.
    IoBoard& makeBoard(int inputs, int driven, bool linked)
    {
        unplug();
        board = std::make_unique<IoBoard>();
        board->setInputs(inputs);
        board->setDriven(driven);
        if (!board->start())
            qFatal("no pseudo-terminal: %s", qPrintable(board->errorString()));
        if (linked)
            link();
        return *board;
    }
    bool link() { return QFile::link(board->slavePath(), device); }
    // The line goes (the adapter pulled): the link first, as a freed
    // terminal number may be taken at once.
    void unplug()
    {
        QFile::remove(device);
        if (board)
            board->stop();
    }
    void startWindow() { win = std::make_unique<MoJuWizard>(); }
    bool clampWithheld() const { return board && (board->driven() & 1) != 0; }
    static bool until(const std::function<bool()>& cond, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!cond() && t.elapsed() < ms)
            QTest::qWait(5);
        return cond();
    }
};

} // namespace

class TestBoardLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
    }

    // The board comes late (held by another program until then, or its
    // device missing): until then the inputs are not known and the clamp
    // stays withheld; the board's first word withholds it, the open mould
    // is inspected, its OK gives the clamp. A closed mould gets the clamp
    // once the inputs are read.
    void boardComesLate_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("inspections");
        QTest::newRow("present from the start, open") << "present" << kOpen << 1;
        QTest::newRow("held, then freed, open") << "held" << kOpen << 1;
        QTest::newRow("path appears late, open") << "late" << kOpen << 1;
        QTest::newRow("held, then freed, closed") << "held" << kClosed << 0;
    }
    void boardComesLate()
    {
        QFETCH(QString, how);
        QFETCH(int, inputs);
        QFETCH(int, inspections);
        Bench b;
        IoBoard& board = b.makeBoard(inputs, 0x001, how != QLatin1String("late"));
        SerialLine holder;
        if (how == QLatin1String("held"))
            QVERIFY2(holder.open(board.slavePath()), qPrintable(holder.errorString()));
        b.startWindow(); // (its start reads the counters of its folder)
        const int shots = gAllNum[0];
        if (how != QLatin1String("present")) {
            // The window runs its cycle meanwhile, the board gets nothing.
            QVERIFY(Bench::until([&] { return b.win->frameCount[0] > 20; }));
            QVERIFY(!gpControlIO->IOInputsKnown());
            QVERIFY(gpControlIO->IOState(1, OutputIndex::Clamp));
            QCOMPARE(board.count(IoFrame::SetOutputs), 0);
            if (how == QLatin1String("held"))
                holder.close();
            else
                QVERIFY(b.link());
        }
        QVERIFY(Bench::until([&] { return gAllNum[0] == shots + inspections && !b.clampWithheld(); }));
        QVERIFY(Bench::until([&] { return b.win->cycle().state().openMouldHold == false; }));
        QTest::qWait(300);
        QCOMPARE(gAllNum[0], shots + inspections);
        QCOMPARE(b.board->clampWords(), QStringLiteral("wg"));
    }

    // The line is lost and comes back (the same board plugged in again, or
    // another one), its own word withholding the clamp, the mould open: the
    // first word withholds, the open mould is inspected before the clamp is
    // given, also where the cycle had inspected an opening before the loss
    // (the machine may have closed and opened the mould meanwhile).
    void lineBack_data()
    {
        QTest::addColumn<int>("before"); // inputs while the first line was there
        QTest::newRow("mould closed before the loss") << kClosed;
        QTest::newRow("mould open and inspected before the loss") << kOpen;
    }
    void lineBack()
    {
        QFETCH(int, before);
        Bench b;
        b.makeBoard(before, 0x000, true);
        b.startWindow();
        const int shots = gAllNum[0];
        const int first = before == kOpen ? 1 : 0;
        QVERIFY(Bench::until([&] { return gAllNum[0] == shots + first && !b.clampWithheld(); }));
        QVERIFY(Bench::until([&] { return !b.win->cycle().state().openMouldHold; }));
        QTest::qWait(300);
        b.unplug();
        QVERIFY(Bench::until([&] { return !gpControlIO->pIOThread->portOpen(); }));
        QVERIFY(Bench::until([&] { return !gpControlIO->IOInputsKnown(); }));
        b.makeBoard(kOpen, 0x001, true);
        QVERIFY(Bench::until([&] { return gAllNum[0] == shots + first + 1 && !b.clampWithheld(); }));
        QTest::qWait(300);
        QCOMPARE(gAllNum[0], shots + first + 1);
        QCOMPARE(b.board->clampWords(), QStringLiteral("wg"));
    }
};

QTEST_MAIN(TestBoardLink)
#include "tst_boardlink.moc"
