// The inspection cycle end to end through the real serial link: the main
// window in a fresh working folder, the simulated IO board on a
// pseudo-terminal driving the inputs, a simulated camera, and the board's
// log of driven output words as the oracle.
#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "cycle/windowrig.h"
#include "cycle/statistics/countfile.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "io/controlport.h"
#include "io/iothread.h"
#include "peers/ioboard.h"
#include "platform/leddevice.h"
#include "platform/simcamera.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/skin.h"
#include "ui/warnbox.h"
#include "vision/cameraglobals.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

struct Machine {
    IoBoard board;
    std::unique_ptr<TestFolder> tf;
    std::unique_ptr<MoJuWizard> win;
    int clampIdle = 0; // driven level of a given-back clamp

    explicit Machine(const std::function<void(WizardPara&)>& edit)
    {
        if (!board.start())
            qFatal("no pseudo-terminal: %s", qPrintable(board.errorString()));
        tf = std::make_unique<TestFolder>(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
        StoreTemplates::layOut(tf->path());
        CycleAssets::layOut(tf->path());
        Skin::writeSkinImages(tf->file(QStringLiteral("images")));
        tf->write("cameras.ini", "[bus]\nsdk = mindvision\n[camera1]\nserial = MV0000001\nwidth = 640\n"
                                 "height = 480\nfps = 25\n");
        SimCamera::instance().reset();
        SetCameraPause([](int) {});
        SystemActions::clearRecorded();
        WindowRig::editParameters(edit);
        BoxHook::setAnswer([](QDialog*, const QString&) { return 1; });
        win = std::make_unique<MoJuWizard>();
        clampIdle = gpWPara->outInitState[0] ? 1 : 0;
    }
    ~Machine()
    {
        WindowRig::release(win);
        board.stop();
    }
    bool clampWithheld() const { return ((board.driven() & 1) != 0) != (clampIdle != 0); }
    bool boardDrivesTheWord() const
    {
        QMutexLocker lock(pMutexIO);
        return board.driven() == gDataOut;
    }
    // Runs the event loop until `cond` holds (or `ms` passed).
    static bool until(const std::function<bool()>& cond, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!cond() && t.elapsed() < ms)
            QTest::qWait(2);
        return cond();
    }
    // A mould-open pulse of `holdMs` on board input 1, held longer while
    // the window could not yet see it (a loaded computer takes its time to
    // look; a machine holds the mould open for seconds).
    void mouldOpen(int holdMs = 200)
    {
        board.setInputs(board.inputs() | 1);
        QTest::qWait(holdMs);
        QVERIFY(WindowRig::inputSeen(*win, 0, true));
        board.setInputs(board.inputs() & ~1);
        QVERIFY(WindowRig::inputSeen(*win, 0, false));
    }
};

void standard(WizardPara& p)
{
    p.machineType = MachineType::Standard;
    p.machineTypePending = MachineType::Standard;
    p.enableFirstDetect = 0;
    p.trigInDelay[1] = 3;
    p.debounceTime = 0;
    p.inputTimeout = 0;
    p.cutClampOnCavityAlarm = 0;
}

} // namespace

// One machine for the whole run: the IO port of the process stays with the
// board it was opened on. Each test sets the options it needs live.
class TestCycleBoard : public QObject
{
    Q_OBJECT
    std::unique_ptr<Machine> machine;

private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        machine = std::make_unique<Machine>(standard);
    }
    void cleanupTestCase() { machine.reset(); }
    void init()
    {
        standard(*gpWPara);
        machine->win->StartDetect();
        QVERIFY(Machine::until([&] { return numCamera == 1 && !machine->clampWithheld(); }));
    }

    // Mould open withholds the clamp until the cavity detection decided OK;
    // garbage from the board in between changes nothing.
    void okCycleOnTheWire()
    {
        Machine& m = *machine;
        const int before = gAllNum[0];
        m.board.clearLog();
        m.board.sendRaw(IoBoard::garbage(40, 7));
        m.mouldOpen();
        QVERIFY(Machine::until([&] { return gAllNum[0] == before + 1; }));
        QVERIFY(Machine::until([&] { return !m.clampWithheld(); }));
        // The driven log: withheld first, then given back, not before the delay.
        const QVector<IoBoard::DrivenWord> log = m.board.drivenLog();
        int withheldAt = -1, backAt = -1;
        for (int i = 0; i < log.size(); ++i) {
            const bool cut = ((log[i].word & 1) != 0) != (m.clampIdle != 0);
            if (cut && withheldAt < 0)
                withheldAt = i;
            if (!cut && withheldAt >= 0 && backAt < 0)
                backAt = i;
        }
        QVERIFY(withheldAt >= 0);
        QVERIFY(backAt > withheldAt);
        // The delay is 0.3 s.
        QVERIFY2(log[backAt].ms - log[withheldAt].ms >= 300 - WindowRig::kLineDelayMs,
                 qPrintable(QStringLiteral("given back after %1 ms").arg(log[backAt].ms - log[withheldAt].ms)));
        QCOMPARE(m.win->cycle().state().showState, int(ShowState::Result));
    }

    // Stopped, a mould-open edge starts nothing; started again, it does.
    void stopAndStart()
    {
        Machine& m = *machine;
        m.win->StopDetect();
        const int before = gAllNum[0];
        m.mouldOpen();
        QTest::qWait(600);
        QCOMPARE(gAllNum[0], before);
        m.win->StartDetect();
        m.mouldOpen();
        QVERIFY(Machine::until([&] { return gAllNum[0] == before + 1; }));
    }

    // A camera unplugged mid-cycle: the clamp stays withheld and no cycle
    // runs without it; plugged back, the next pass comes after the restart
    // delay of 3 s, and the cycle goes on.
    void cameraUnplugged()
    {
        Machine& m = *machine;
        gpWPara->trigInDelay[1] = 10;
        m.mouldOpen(100);
        QVERIFY(Machine::until([&] { return m.clampWithheld(); }));
        QVERIFY(SimCamera::instance().unplug(QStringLiteral("MV0000001")));
        QVERIFY(Machine::until([&] { return gisLost != 0; }, 8000));
        QVERIFY(Machine::until([&] { return m.clampWithheld(); }));
        QTest::qWait(1200);
        QVERIFY(m.clampWithheld());
        QVERIFY(SimCamera::instance().replug(QStringLiteral("MV0000001")));
        QVERIFY(Machine::until([&] { return gisLost == 0; }, 10000));
        QCOMPARE(m.win->runTimer->interval(), 3000);
        QVERIFY(m.clampWithheld());
        const int before = gAllNum[0];
        gpWPara->trigInDelay[1] = 3;
        QTest::qWait(300);
        m.mouldOpen();
        const bool ok = Machine::until([&] { return gAllNum[0] > before && !m.clampWithheld(); }, 5000);
        if (!ok)
            qWarning() << "counts" << before << gAllNum[0] << "run" << m.win->cycle().state().runState << "show"
                       << m.win->cycle().state().showState << "pending" << m.win->cycle().state().pendingCamMask[0]
                       << m.win->cycle().state().pendingCamMask[1] << "recheck" << m.win->cycle().state().reCheckPending
                       << "lost" << gisLost << "open" << gCameraOpen[0] << numCamera;
        QVERIFY(ok);
    }

    // The input time-out after the cycle decided withholds the clamp and
    // writes its record line; the clamp stays withheld until the next cycle
    // decides. (The time-out is well after the 0.3 s delay, so the decision
    // comes first also on a loaded computer.)
    void inputTimeout()
    {
        Machine& m = *machine;
        const QString line = LanStr(335);
        const int before = WindowRig::records().count(line);
        const int counted = gAllNum[0];
        gpWPara->inputTimeout = 2;
        m.mouldOpen();
        QVERIFY(Machine::until([&] { return WindowRig::records().count(line) == before + 1; }, 8000));
        QVERIFY(gpWarnBox->isVisible());
        QCOMPARE(gpWarnBox->text(), line);
        // The cycle decided (its count went up), and the board drives the
        // monitor's word.
        QVERIFY(Machine::until([&] { return gAllNum[0] == counted + 1 && m.boardDrivesTheWord(); }, 8000));
        QVERIFY(m.clampWithheld());
        // The next cycle start hides the warning; its decision gives the clamp.
        gpWPara->inputTimeout = 0;
        m.mouldOpen();
        QVERIFY(Machine::until([&] { return !gpWarnBox->isVisible() && !m.clampWithheld(); }));
    }

    // The window's thread held by a slot that blocks (a deadlock, a peer
    // that does not answer): the IO thread withholds the clamp on its own,
    // also where the settings keep it given over an opening. Once the window
    // runs again its own word holds: an opening during the hold is
    // inspected, and the clamp comes back on the decision (or at once where
    // the settings give it over an opening, or when the mould stayed closed).
    void heldWindowWithholdsTheClamp_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("givenOverOpening"); // cutClampOnCavityAlarm
        QTest::newRow("mould opens while held") << true << false;
        QTest::newRow("mould stays closed while held") << false << false;
        QTest::newRow("clamp given over openings, mould opens while held") << true << true;
    }
    void heldWindowWithholdsTheClamp()
    {
        QFETCH(bool, opens);
        QFETCH(bool, givenOverOpening);
        Machine& m = *machine;
        gpWPara->cutClampOnCavityAlarm = givenOverOpening ? 1 : 0;
        QVERIFY(!m.clampWithheld());
        const int before = gAllNum[0];
        const quint64 stalls = gpControlIO->pIOThread->stalls();

        // The slot returns once the board drives the clamp withheld, or
        // gives up after 8 s.
        bool held = false, withheldWhileHeld = false;
        QTimer::singleShot(0, m.win.get(), [&] {
            if (opens)
                m.board.setInputs(m.board.inputs() | 1);
            QElapsedTimer t;
            t.start();
            while (!m.clampWithheld() && t.elapsed() < 8000)
                QThread::msleep(5);
            withheldWhileHeld = m.clampWithheld();
            held = true;
        });
        QVERIFY(Machine::until([&] { return held; }, 12000));
        QVERIFY2(withheldWhileHeld, "the board drove the clamp given all through the hold");
        QCOMPARE(gpControlIO->pIOThread->stalls(), stalls + 1);

        if (opens && !givenOverOpening) {
            // Withheld until the opening was inspected.
            bool givenEarly = false;
            QVERIFY(Machine::until(
                [&] {
                    givenEarly = givenEarly || (!m.clampWithheld() && gAllNum[0] == before);
                    return gAllNum[0] == before + 1;
                },
                8000));
            QVERIFY(!givenEarly);
        }
        QVERIFY(Machine::until([&] { return !m.clampWithheld(); }, 8000));
        if (opens) {
            QVERIFY(Machine::until([&] { return gAllNum[0] == before + 1; }, 8000));
            m.board.setInputs(m.board.inputs() & ~1);
            QVERIFY(WindowRig::inputSeen(*m.win, 0, false));
        }
        QVERIFY(Machine::until([&] { return m.boardDrivesTheWord(); }));
        QCOMPARE(gAllNum[0], before + (opens ? 1 : 0));
    }

    // The longest time-out a stored parameter can hold (100000000 s) is
    // longer than one timer runs: a timer that runs out early is armed again
    // for the rest instead of firing.
    void longInputTimeout()
    {
        Machine& m = *machine;
        const QString line = LanStr(335);
        const int before = WindowRig::records().count(line);
        const int counted = gAllNum[0];
        gpWPara->inputTimeout = 100000000;
        m.mouldOpen();
        QVERIFY(Machine::until([&] { return gAllNum[0] == counted + 1 && !m.clampWithheld(); }));
        QVERIFY(m.win->inCheckTimer->isActive());
        m.win->InCheck(); // the timer's own early end
        QVERIFY(m.win->inCheckTimer->isActive());
        QVERIFY(m.win->inCheckTimer->remainingTime() > 60 * 1000);
        QTest::qWait(100);
        QCOMPARE(WindowRig::records().count(line), before);
        QVERIFY(!m.clampWithheld());
        QVERIFY(!m.win->cycle().state().warnShown);
        gpWPara->inputTimeout = 0;
        m.win->StopDetect();
    }
};

QTEST_MAIN(TestCycleBoard)
#include "tst_cycleboard.moc"
