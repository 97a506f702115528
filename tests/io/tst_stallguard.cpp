// The IO thread's watch over the cycle's poll, pass by pass on a clock the
// test sets: when it engages, when it lets go, and what it does not take for
// a stall.

#include "io/stallguard.h"

#include <QtTest>

namespace {
// `passes` passes of the IO thread, `gapMs` apart; on each, when `polled`,
// the poll has run once more since the last one, promising `promiseMs`;
// when `ended`, the poll is gone (its window closed).
struct Run {
    int passes;
    int gapMs;
    bool polled;
    int promiseMs;
    bool ended = false;
};
using Script = QVector<Run>;

constexpr int Pass = 5; // the IO thread's pass
constexpr int Poll = 3; // the poll's promise while running
constexpr int Lost = 3000;

// `ms` of IO passes without a poll, after one that promised `promise`.
Script SilentAfter(int promise, int ms)
{
    return {{1, Pass, true, promise}, {ms / Pass, Pass, false, promise}};
}
} // namespace

class TestStallGuard : public QObject
{
    Q_OBJECT
private slots:
    void script_data();
    void script();
    void loggedSilence();
};

void TestStallGuard::script_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("engaged");  // at the end
    QTest::addColumn<int>("engagings"); // Engaged changes
    QTest::addColumn<int>("releases");  // Released changes

    QTest::newRow("no poll ever ran") << Script{{2000, Pass, false, 0}} << false << 0 << 0;
    QTest::newRow("poll running") << Script{{2000, Pass, true, Poll}} << false << 0 << 0;
    QTest::newRow("silent up to the limit") << SilentAfter(Poll, 500) << false << 0 << 0;
    QTest::newRow("silent past the limit") << SilentAfter(Poll, 510) << true << 1 << 0;
    QTest::newRow("long silence engages once") << SilentAfter(Poll, 60000) << true << 1 << 0;
    QTest::newRow("camera lost, within its 3 s") << SilentAfter(Lost, 3400) << false << 0 << 0;
    QTest::newRow("camera lost, past its 3 s") << SilentAfter(Lost, 3600) << true << 1 << 0;
    QTest::newRow("the next pass lets go")
        << (SilentAfter(Poll, 600) << Run{1, Pass, true, Poll} << Run{400, Pass, true, Poll}) << false << 1 << 1;
    QTest::newRow("stalled again") << (SilentAfter(Poll, 600) << SilentAfter(Poll, 600) << Run{1, Pass, true, Poll})
                                   << false << 2 << 2;
    // The promise of the latest pass counts: running again after a loss,
    // the 3 s no longer hold.
    QTest::newRow("back from a loss") << (Script{{1, Pass, true, Lost}} << SilentAfter(Poll, 600)) << true << 1 << 0;
    QTest::newRow("into a loss") << (Script{{1, Pass, true, Poll}} << SilentAfter(Lost, 2000)) << false << 0 << 0;
    // The whole process held for 5 s: the IO thread wakes first, the poll
    // runs on its next pass.
    QTest::newRow("process held") << Script{{10, Pass, true, Poll}, {1, 5000, false, Poll}, {1, Pass, true, Poll}}
                                  << false << 0 << 0;
    QTest::newRow("process held twice in a row")
        << Script{{1, Pass, true, Poll}, {2, 5000, false, Poll}, {1, Pass, true, Poll}} << false << 0 << 0;
    // A window that closes takes its poll with it; the next one is watched
    // from its first pass.
    QTest::newRow("poll ended") << (Script{{1, Pass, true, Poll}, {2000, Pass, false, Poll, true}}) << false << 0 << 0;
    QTest::newRow("poll ended while stalled")
        << (SilentAfter(Poll, 600) << Run{2000, Pass, false, Poll, true}) << false << 1 << 1;
    QTest::newRow("a new poll after an ended one")
        << (Script{{1, Pass, true, Poll}, {2000, Pass, false, Poll, true}} << SilentAfter(Poll, 600)) << true << 1 << 0;
    // An IO thread that itself runs late still engages, later.
    QTest::newRow("slow IO passes, poll running") << Script{{200, 100, true, Poll}} << false << 0 << 0;
    QTest::newRow("slow IO passes, poll stalled 1.2 s")
        << Script{{1, 100, true, Poll}, {12, 100, false, Poll}} << true << 1 << 0;
}

void TestStallGuard::script()
{
    QFETCH(Script, script);
    QFETCH(bool, engaged);
    QFETCH(int, engagings);
    QFETCH(int, releases);

    StallGuard g;
    qint64 now = 1000;
    quint64 polls = 0;
    int engagedCount = 0, released = 0;
    for (const Run& r : script)
        for (int i = 0; i < r.passes; ++i) {
            now += r.gapMs;
            if (r.polled)
                ++polls;
            const StallGuard::Change c = g.pass(now, r.ended ? 0 : polls, r.promiseMs);
            engagedCount += c == StallGuard::Change::Engaged;
            released += c == StallGuard::Change::Released;
        }
    QCOMPARE(g.engaged(), engaged);
    QCOMPARE(engagedCount, engagings);
    QCOMPARE(released, releases);
}

// What the log lines say: how long the poll was silent, on the IO thread's
// clock (not the counted, capped time).
void TestStallGuard::loggedSilence()
{
    StallGuard g;
    qint64 now = 0;
    g.pass(now, 1, Poll);
    while (!g.engaged()) {
        now += 20;
        g.pass(now, 1, Poll);
    }
    QCOMPARE(g.silentMs(), 520);
    now += 2000; // one long gap of the IO thread's own
    g.pass(now, 1, Poll);
    QCOMPARE(g.silentMs(), 2520);
    QCOMPARE(g.pass(now + Pass, 2, Poll), StallGuard::Change::Released);
    QCOMPARE(g.lastSilenceMs(), 2525);
    QCOMPARE(g.silentMs(), 0);
}

QTEST_APPLESS_MAIN(TestStallGuard)
#include "tst_stallguard.moc"
