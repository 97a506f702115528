// The inspection cycle on a settable clock: inputs on a timetable, cameras
// with set results, and the published output words with their times as the
// oracle.

#include "base/texttable.h"
#include "base/types.h"
#include "common/cyclestaging.h"
#include "cycle/inspection/inspectioncycle.h"
#include "fakecycleenv.h"
#include "store/detectionplan.h"
#include "store/wizardpara.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace OutputIndex;

using Edit = std::function<void(WizardPara&)>;
Q_DECLARE_METATYPE(Edit)

namespace {

struct Rig {
    WizardPara p;
    FakeCycleEnv env;
    std::unique_ptr<InspectionCycle> cycle;
    // Plans the detections for the parameters set so far; with `run` the
    // first passes follow at once.
    void start(int cameras = 1, bool run = true)
    {
        const DetectionPlan::Outcome plan = DetectionPlan::derive(p);
        cycle = std::make_unique<InspectionCycle>(env.roles(), &p);
        cycle->configure(plan.detections, cameras);
        if (plan.side != DetectionPlan::kSideUnchanged)
            cycle->setSide(plan.side);
        env.cycle = cycle.get();
        if (run)
            env.run(10);
    }
};

void standard(WizardPara& p, int productDelay, int cavityDelay)
{
    p.machineType = MachineType::Standard;
    p.enableFirstDetect = 1;
    p.trigInDelay[0] = productDelay;
    p.trigInDelay[1] = cavityDelay;
    p.debounceTime = 0;
    p.ngRecordCount = 10;
    p.okRecordCount = 10;
}

// The standard type's cavity detection alone, without delays, its first
// camera NG: after the mould opened at 100 ms the machine stands in the
// alarm stop at 500 ms.
void cavityNgStop(Rig& r, int cameras = 1)
{
    standard(r.p, 0, 0);
    r.p.enableFirstDetect = 0;
    r.start(cameras);
    r.env.ok[0] = false;
    r.env.pulse(100, InputIndex::MouldOpen);
    r.env.run(500);
}

} // namespace

// What a row does to the cycle before the step it checks.
using Script = std::function<void(Rig&)>;
Q_DECLARE_METATYPE(Script)

class TestInspectionCycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        gLan = 1;
    }
    // Standard type: product after 1.5 s, cavity counting from the cycle
    // start after 3.5 s; the clamp and ejector are withheld at the edge and
    // given back by the OK results.
    void standardOkCycle()
    {
        Rig r;
        standard(r.p, 15, 20);
        r.start();
        r.env.pulse(1000, InputIndex::MouldOpen);
        r.env.run(6000);
        QCOMPARE(r.env.evaluations.size(), 2);
        QVERIFY(qAbs(r.env.evaluations[0].first - 2500) <= 10);
        QCOMPARE(r.env.evaluations[0].second, 0);
        QVERIFY(qAbs(r.env.evaluations[1].first - 4500) <= 10);
        QVERIFY(r.env.firstTime(Clamp, true) - 1000 <= 6);
        QVERIFY(r.env.firstTime(Ejector, true) - 1000 <= 6);
        QCOMPARE(r.env.firstTime(Ejector, false, 1100), r.env.evaluations[0].first);
        QCOMPARE(r.env.firstTime(Clamp, false, 1100), r.env.evaluations[1].first);
        QVERIFY(!r.env.out(Alarm));
        QCOMPARE(r.env.shots[0], 1);
        QCOMPARE(r.env.countWrites, 1);
        QCOMPARE(r.env.done, (QList<int>{0, 1}));
        // The OK image of the cavity detection goes to the writer; the
        // product's OK image is kept only with saveProductOkRecord.
        QVERIFY(r.env.events.contains("write 0 1 1"));
        QVERIFY(!r.env.events.contains("write 0 0 1"));
    }

    // NG on each detection, the re-check budget of the cavity detection, the
    // alarm stop and its lifting by the safety door.
    void ngAndBudget_data()
    {
        QTest::addColumn<int>("recheck");
        QTest::addColumn<int>("cavityNgs");   // NG results of the cavity camera in a row
        QTest::addColumn<bool>("productNg");
        QTest::addColumn<int>("evaluations"); // before the door
        QTest::addColumn<bool>("alarm");
        QTest::newRow("cavity NG, no budget") << 0 << 1 << false << 2 << true;
        QTest::newRow("cavity NG twice, budget 2: OK on the 2nd re-check") << 2 << 2 << false << 4 << false;
        QTest::newRow("cavity NG 3x, budget 2: alarm") << 2 << 3 << false << 4 << true;
        QTest::newRow("product NG: no budget, cavity not run") << 2 << 0 << true << 1 << true;
    }
    void ngAndBudget()
    {
        QFETCH(int, recheck);
        QFETCH(int, cavityNgs);
        QFETCH(bool, productNg);
        QFETCH(int, evaluations);
        QFETCH(bool, alarm);
        Rig r;
        standard(r.p, 5, 5);
        r.p.recheckCount = recheck;
        r.p.screenSound = 1;
        r.start();
        if (productNg)
            r.env.plan[0] << false;
        else
            r.env.plan[0] << true;
        for (int i = 0; i < cavityNgs; ++i)
            r.env.plan[0] << false;
        r.env.plan[0] << true; // every later evaluation OK
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(3000);
        QCOMPARE(r.env.evaluations.size(), evaluations);
        QCOMPARE(r.env.out(Alarm), alarm);
        QCOMPARE(r.env.out(Clamp), alarm);
        QCOMPARE(r.cycle->state().showState == ShowState::AlarmStop, alarm);
        QCOMPARE(r.env.ngs[0], alarm ? 1 : 0); // only the final NG counts
        QCOMPARE(r.env.shots[0], 1);
        if (!alarm) {
            QCOMPARE(r.env.countWrites, 1);
            return;
        }
        QCOMPARE(r.env.records, QStringList{"Camera 1Alarm"});
        QCOMPARE(r.env.sounds, QList<bool>{true});
        QVERIFY(r.env.events.contains(QString("image 0 %1 0").arg(productNg ? 0 : 1)));
        // While the alarm stands, the stop's cycle and NG are in "count.txt"
        // and its picture is kept on disk: an end now loses neither.
        QCOMPARE(r.env.writtenShots[0], 1);
        QCOMPARE(r.env.writtenNgs[0], 1);
        QCOMPARE(r.env.events.filter("waiting").size(), 1);
        QVERIFY(r.env.events.contains(QString("waiting 0 %1").arg(productNg ? 0 : 1)));
        // A stuck mould-open input and new edges start nothing while stopped.
        const int before = r.env.evaluations.size();
        r.env.pulse(3100, InputIndex::MouldOpen);
        r.env.run(3600);
        QCOMPARE(r.env.evaluations.size(), before);
        QVERIFY(r.env.out(Clamp));
        // The door lifts the alarm through a re-detection, which is OK now.
        r.env.pulse(4000, InputIndex::SafetyDoor);
        r.env.run(4200);
        QCOMPARE(r.env.reDetects, 1);
        QCOMPARE(r.cycle->state().showState == ShowState::AlarmStop, false);
        QVERIFY(!r.env.out(Alarm));
        QCOMPARE(r.env.soundStops, 1);
        if (productNg) {
            // The interrupted cycle's cavity detection runs after its delay.
            r.env.run(5000);
            QCOMPARE(r.env.evaluations.size(), before + 2);
            QCOMPARE(r.env.evaluations.last().second, 1);
            QVERIFY(!r.env.out(Clamp));
        } else {
            QVERIFY(!r.env.out(Clamp));
            QCOMPARE(r.cycle->state().runState, int(RunState::Detecting));
        }
    }

    // A product NG lifted by the door where the door also triggers the
    // cavity detection: the door runs the interrupted cycle's cavity
    // detection at once; the next cycle's cavity detection comes after its
    // own delay again, counted from the start after the product's.
    void forcedCavityThenNormalCycle()
    {
        Rig r;
        standard(r.p, 5, 10);
        r.p.doorTriggersDetect = 1;
        r.start();
        r.env.plan[0] << false << true;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(1000);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        r.env.pulse(1000, InputIndex::SafetyDoor);
        r.env.run(1500);
        QCOMPARE(r.cycle->state().showState == ShowState::AlarmStop, false);
        QCOMPARE(r.env.evaluations.size(), 3);
        QCOMPARE(r.env.evaluations.last().second, 1);
        QVERIFY(!r.env.out(Clamp));
        r.env.pulse(3000, InputIndex::MouldOpen);
        r.env.run(6000);
        QCOMPARE(r.env.evaluations.size(), 5);
        QCOMPARE(r.env.evaluations[3].second, 0);
        QVERIFY(qAbs(r.env.evaluations[3].first - 3500) <= 10);
        QCOMPARE(r.env.evaluations[4].second, 1);
        QVERIFY2(qAbs(r.env.evaluations[4].first - 4500) <= 10,
                 qPrintable(QString::number(r.env.evaluations[4].first)));
        QVERIFY(!r.env.out(Clamp));
    }

    // A door re-detection that is NG again keeps the stop and the clamp.
    // A re-check looks at a new frame: it waits (clamp withheld, no
    // evaluation) until every camera has delivered one after the NG.
    void reCheckWaitsForNewFrame()
    {
        Rig r;
        standard(r.p, 5, 5);
        r.p.recheckCount = 2;
        r.start();
        r.env.plan[0] << true << false << true;
        r.env.framesNew = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(1700);
        QCOMPARE(r.env.evaluations.size(), 2);
        QCOMPARE(r.cycle->state().reCheckPending, 1);
        QCOMPARE(r.env.marks, 1);
        QVERIFY(r.env.out(Clamp));
        r.env.framesNew = true;
        r.env.run(1720);
        QCOMPARE(r.env.evaluations.size(), 3);
        QVERIFY(!r.env.out(Clamp));
        QCOMPARE(r.cycle->state().retryLeft[1], 1);
    }

    // No newer frame comes for the re-checks of a cavity NG. With the
    // machine's trigger none can come (the withheld clamp keeps the mould
    // open): the newest frame is inspected again at once, every re-check of
    // the budget. Free-running, the wait for one is bounded: at its bound the
    // NG found stands. Either way the final NG stops the machine as any other:
    // alarm output, record line, NG count, picture, link report.
    void reCheckWithoutNewerFrame_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<int>("evaluations");
        QTest::newRow("external trigger: the newest frame at once") << true << 4;
        QTest::newRow("free-running: the NG stands at the bound") << false << 1;
    }
    void reCheckWithoutNewerFrame()
    {
        QFETCH(bool, external);
        QFETCH(int, evaluations);
        Rig r;
        standard(r.p, 0, 5);
        r.p.enableFirstDetect = 0;
        r.p.recheckCount = 3;
        r.p.externalTrigger = external ? 1 : 0;
        r.start();
        r.env.usable = r.env.connected = true;
        r.env.ok[0] = false;
        r.env.framesNew = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(1000);
        if (!external) {
            // Waiting: withheld, no alarm yet, nothing decided.
            r.env.run(3400);
            QCOMPARE(r.cycle->state().showState == ShowState::AlarmStop, false);
            QVERIFY(r.env.out(Clamp));
            QVERIFY(!r.env.out(Alarm));
            QVERIFY(r.env.records.isEmpty());
            r.env.run(4000);
        }
        QCOMPARE(r.env.evaluations.size(), evaluations);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        QVERIFY(r.env.out(Clamp));
        QVERIFY(r.env.out(Alarm));
        QCOMPARE(r.env.records, QStringList{"Camera 1Alarm"});
        QCOMPARE(r.env.ngs[0], 1);
        QVERIFY(r.env.events.contains("recentNg 0 1"));
        QVERIFY(r.env.events.contains("image 0 1 0"));
        QCOMPARE(r.env.link, (QStringList{"StatisticsOnce", "StatisticsItems", "Statistics"}));
    }

    // No decision while the cameras are not ready (lost, or no recent
    // frame): the detections wait at their last tick with the signals
    // withheld and decide once the cameras are ready.
    void detectionWaitsForCameras()
    {
        Rig r;
        standard(r.p, 5, 5);
        r.start();
        r.env.ready = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(3000);
        QVERIFY(r.env.evaluations.isEmpty());
        QVERIFY(r.env.out(Clamp));
        QVERIFY(r.env.out(Ejector));
        // The count-downs hold new triggers off meanwhile.
        r.env.pulse(3000, InputIndex::MouldOpen);
        r.env.ready = true;
        r.env.run(3400);
        QCOMPARE(r.env.evaluations.size(), 2);
        QVERIFY(!r.env.out(Clamp));
        QVERIFY(!r.env.out(Ejector));
        QCOMPARE(r.env.shots[0], 1);
    }

    // The wait for fresh frames is bounded: a detection that waited 3 s is
    // reported once (the machine takes the silent camera for lost) and waits
    // on with the clamp withheld; the count starts again after a loss and
    // for a new wait after a stop.
    void freshFrameWaitIsBounded()
    {
        Rig r;
        standard(r.p, 0, 5);
        r.p.enableFirstDetect = 0;
        r.start();
        r.env.ready = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(3500);
        QVERIFY(r.env.noFresh.isEmpty());
        r.env.run(3700);
        QCOMPARE(r.env.noFresh.size(), 1);
        QVERIFY(r.env.noFresh[0] >= 3000);
        QVERIFY(r.env.evaluations.isEmpty());
        QVERIFY(r.env.out(Clamp));
        // Lost: the restart takes its time; back, the wait counts anew.
        r.env.lost = true;
        r.env.run(9000);
        r.env.lost = false;
        r.env.run(11500);
        QCOMPARE(r.env.noFresh.size(), 1);
        r.env.ready = true;
        r.env.run(12000);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(!r.env.out(Clamp));
        // A wait cut short by a stop does not count for the next one.
        r.env.ready = false;
        r.env.pulse(12500, InputIndex::MouldOpen);
        r.env.run(14500);
        r.cycle->stopDetect();
        r.cycle->startDetect();
        r.env.pulse(15000, InputIndex::MouldOpen);
        r.env.run(18000);
        QCOMPARE(r.env.noFresh.size(), 1);
        r.env.run(18700);
        QCOMPARE(r.env.noFresh.size(), 2);
    }

    // The silence that made the loss is counted again from the first pass
    // after the restart, the first that can take a frame of the restarted
    // camera, also when that pass comes late (a loaded machine) or the
    // restart took long (network cards reset): the camera is not taken for
    // lost a second time before it had a chance.
    void waitAfterLossStartsWithTheNextPass_data()
    {
        QTest::addColumn<int>("late"); // ms the pass after the restart delay comes late
        QTest::newRow("late pass") << 200;
        QTest::newRow("long restart") << 3500;
    }
    void waitAfterLossStartsWithTheNextPass()
    {
        QFETCH(int, late);
        Rig r;
        standard(r.p, 0, 5);
        r.p.enableFirstDetect = 0;
        r.start();
        r.env.ready = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        while (r.env.noFresh.isEmpty() && r.env.t < 10000)
            r.env.run(r.env.t);
        QCOMPARE(r.env.noFresh.size(), 1);
        // Taken for lost: the next pass restarts the camera, the one after
        // it comes after the restart delay, and later.
        r.env.lost = true;
        const qint64 lostPass = r.env.passDue;
        r.env.run(lostPass);
        r.env.lost = false;
        r.env.passDue += late;
        const qint64 firstPass = r.env.passDue;
        r.env.run(firstPass - 1);
        QCOMPARE(r.env.noFresh.size(), 1);
        // That pass takes the restarted camera's first frame.
        r.env.ready = true;
        r.env.run(firstPass + 300);
        QCOMPARE(r.env.noFresh.size(), 1);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(!r.env.out(Clamp));
    }

    // A loss long ago does not shorten a later wait: a detection the door or
    // the operator triggers after it, finding no fresh frame, waits its own
    // bound from when it began to wait.
    void waitStartsWithItsDetection_data()
    {
        QTest::addColumn<bool>("door");
        QTest::newRow("door") << true;
        QTest::newRow("manual") << false;
    }
    void waitStartsWithItsDetection()
    {
        QFETCH(bool, door);
        Rig r;
        standard(r.p, 0, 5);
        r.p.enableFirstDetect = 0;
        r.p.doorTriggersDetect = 1;
        r.start();
        r.env.lost = true;
        r.env.run(6100);
        r.env.lost = false;
        r.env.run(20000);
        r.env.ready = false;
        if (door)
            r.env.pulse(20001, InputIndex::SafetyDoor);
        else
            r.cycle->manualTrigger(1);
        r.env.run(22900);
        QVERIFY(r.env.noFresh.isEmpty());
        QVERIFY(r.env.evaluations.isEmpty());
        r.env.run(23300);
        QCOMPARE(r.env.noFresh.size(), 1);
        r.env.ready = true;
        r.env.run(23500);
        QCOMPARE(r.env.evaluations.size(), 1);
        QCOMPARE(r.env.evaluations[0].second, 1);
    }

    void doorReDetectionNg()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.start();
        r.env.ok[0] = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.pulse(500, InputIndex::SafetyDoor);
        r.env.run(1000);
        QCOMPARE(r.env.reDetects, 1);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        QVERIFY(r.env.out(Clamp));
        QVERIFY(r.env.out(Alarm));
        QCOMPARE(r.env.records.size(), 1);
    }

    // Every way of re-detecting an alarm stop (the safety door, the
    // ejector-back input in semi-automatic mode, the set-up panel's request)
    // inspects frames taken after it was asked: it waits for them with the
    // stop holding and the clamp withheld; at the bound of a detection's
    // wait the silent camera is taken for lost and the wait goes on, counted
    // again from the first pass after the restart; with frames that came, it
    // decides.
    void reDetectionWaitsForFreshFrames_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("door") << "door";
        QTest::newRow("ejector back, semi-automatic") << "ejector";
        QTest::newRow("the panel") << "panel";
    }
    void reDetectionWaitsForFreshFrames()
    {
        QFETCH(QString, by);
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.semiAuto = by == "ejector" ? 1 : 0;
        r.start();
        r.env.ok[0] = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        if (r.p.semiAuto)
            r.env.pulse(500, InputIndex::EjectorBack);
        r.env.run(900);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        QCOMPARE(r.env.evaluations.size(), 1);
        r.env.ok[0] = true; // the last frame taken (the camera went silent after it)
        r.env.framesNew = false;
        const int marks = r.env.marks;
        if (by == "door")
            r.env.pulse(1000, InputIndex::SafetyDoor);
        else if (by == "ejector")
            r.env.pulse(1000, InputIndex::EjectorBack);
        else {
            r.env.run(1000);
            QVERIFY(r.cycle->askReDetect());
        }
        r.env.run(3900);
        QCOMPARE(r.env.marks, marks + 1);
        QVERIFY(r.cycle->reDetectWaiting());
        QCOMPARE(r.env.evaluations.size(), 1);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        QVERIFY(r.env.out(Clamp));
        QVERIFY(r.env.out(Alarm));
        QVERIFY(r.env.noFresh.isEmpty());
        r.env.run(4200);
        QCOMPARE(r.env.noFresh.size(), 1);
        QVERIFY(r.env.noFresh[0] >= 3000);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        QVERIFY(r.env.out(Clamp));
        // Lost and restarted: the wait counts anew from the first pass after it.
        r.env.lost = true;
        r.env.run(9000);
        r.env.lost = false;
        r.env.run(11500);
        QCOMPARE(r.env.noFresh.size(), 1);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(r.env.out(Clamp));
        r.env.framesNew = true;
        r.env.run(11600);
        QCOMPARE(r.env.evaluations.size(), 2);
        QCOMPARE(r.env.evaluations.last().second, 1);
        QCOMPARE(r.env.decided, 1);
        QVERIFY(r.cycle->state().showState != ShowState::AlarmStop);
        QVERIFY(!r.env.out(Clamp));
        QVERIFY(!r.env.out(Alarm));
    }

    // The door's re-detection is the panel's to ask once the pass is over
    // and no box is open (it asks about unsaved edits first). Over an open
    // box the cycle re-detects at once on the parameters in force; the
    // panel, taking the door up after the box, then finds it served. A
    // re-detection asked again restarts the wait; the end of the stop
    // forgets it.
    void doorReDetectionAndOpenBoxes()
    {
        Rig r;
        cavityNgStop(r);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));

        // No box: nothing in the pass but the request; the panel asks it.
        r.env.framesNew = false;
        r.env.pulse(600, InputIndex::SafetyDoor);
        r.env.run(800);
        QCOMPARE(r.env.reDetects, 1);
        QVERIFY(!r.cycle->doorReDetectDue());
        QVERIFY(r.cycle->reDetectWaiting());
        // Asked again before frames came: the wait starts again.
        r.env.run(2500);
        QVERIFY(r.cycle->askReDetect());
        r.env.run(5200);
        QVERIFY(r.env.noFresh.isEmpty());
        r.env.run(5600);
        QCOMPARE(r.env.noFresh.size(), 1);
        r.env.framesNew = true;
        r.env.run(5700);
        QCOMPARE(r.env.evaluations.size(), 2);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop)); // NG again

        // A box open: the door re-detects now, the panel's turn comes after.
        r.env.box = true;
        r.env.pulse(6000, InputIndex::SafetyDoor);
        r.env.run(6200);
        QCOMPARE(r.env.reDetects, 2);
        QCOMPARE(r.env.evaluations.size(), 3);
        QVERIFY(r.env.clicked);
        QVERIFY(!r.cycle->doorReDetectDue());
        r.env.box = false;
        r.env.run(6400);
        QVERIFY(!r.env.clicked);
        QCOMPARE(r.env.evaluations.size(), 3);

        // The stop ends while a re-detection waits: it is forgotten, and a
        // re-detection is refused outside a stop.
        r.env.framesNew = false;
        QVERIFY(r.cycle->askReDetect());
        r.env.run(6500);
        r.cycle->startDetect();
        QVERIFY(!r.cycle->reDetectWaiting());
        QVERIFY(!r.cycle->askReDetect());
        r.env.framesNew = true;
        r.env.run(10000);
        QCOMPARE(r.env.evaluations.size(), 3);
        QCOMPARE(r.env.noFresh.size(), 1);
    }

    // What a re-detection withholds while it waits and decides, by where
    // its detection stands in the chain: the clamp for the last one, the
    // ejector for the product detection, nothing for a middle slot or where
    // an option leaves the signal to its own timing.
    void reDetectionWithholds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("detections");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("output");
        const int std = MachineType::Standard, two = MachineType::TwoColor, multi = MachineType::MultiDetect;
        QTest::newRow("standard cavity: clamp") << std << 1 << 2 << "" << int(Clamp);
        QTest::newRow("standard cavity, cut clamp on") << std << 1 << 2 << "cutClamp" << -1;
        QTest::newRow("standard product: ejector") << std << 0 << 2 << "" << int(Ejector);
        QTest::newRow("product, no ejector control") << std << 0 << 2 << "noEjector" << -1;
        QTest::newRow("product, NG ejector pulse") << std << 0 << 2 << "pulse" << -1;
        QTest::newRow("product, cut ejector") << std << 0 << 2 << "cutEjector" << -1;
        QTest::newRow("two-colour detection 3: clamp") << two << 3 << 4 << "" << int(Clamp);
        QTest::newRow("two-colour detection 2: ejector") << two << 2 << 4 << "" << int(Ejector);
        QTest::newRow("multi middle: none") << multi << 2 << 5 << "" << -1;
        QTest::newRow("multi last: clamp") << multi << 4 << 5 << "" << int(Clamp);
    }
    void reDetectionWithholds()
    {
        QFETCH(int, type);
        QFETCH(int, d);
        QFETCH(int, detections);
        QFETCH(QString, setting);
        QFETCH(int, output);
        Rig r;
        r.p.machineType = type;
        r.p.multiDetectCount = detections;
        r.p.cutClampOnCavityAlarm = setting == "cutClamp";
        r.p.productNoEjectorControl = setting == "noEjector";
        r.p.ngEjectorPulseNoAlarm = setting == "pulse";
        r.p.cutEjectorOnProductAlarm = setting == "cutEjector";
        r.start(1, false);
        QCOMPARE(r.cycle->detections(), detections);
        stageCycle(*r.cycle, [d](InspectionCycle::State& s) {
            s.showState = ShowState::AlarmStop;
            s.runState = RunState::Stopped;
            s.curDetect = d;
        });
        r.env.resetAllOut();
        r.env.flashOut();
        r.env.framesNew = false;
        QVERIFY(r.cycle->askReDetect());
        r.env.run(50);
        QCOMPARE(r.env.published, output >= 0 ? 1 << output : 0);
        QVERIFY(r.env.evaluations.isEmpty());
    }

    // The cameras a re-detection inspects again: those not left out of this
    // mould ("don't detect"), none when the detection is off (then every
    // result stands OK and the stop is lifted).
    void reDetectionCameras_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<unsigned>("cameras");
        QTest::newRow("camera 2 of 3 left out") << true << 0b101u;
        QTest::newRow("detection off") << false << 0u;
    }
    void reDetectionCameras()
    {
        QFETCH(bool, enabled);
        QFETCH(unsigned, cameras);
        Rig r;
        cavityNgStop(r, 3);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        r.env.ok[0] = true;
        r.env.ok[1] = false;
        r.env.skip[1][1] = true;
        r.p.detectEnabled[1] = enabled;
        QVERIFY(r.cycle->askReDetect());
        r.env.run(600);
        QCOMPARE(r.env.evaluatedCameras.size(), enabled ? 2 : 1);
        if (enabled)
            QCOMPARE(r.env.evaluatedCameras.last(), cameras);
        QVERIFY(r.cycle->state().showState != ShowState::AlarmStop);
        QVERIFY(!r.env.out(Clamp));
    }

    // Two NG cameras 1 and 3: "Camera 1 Camera 3" without its last blank, then "Alarm".
    void alarmRecordLine()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.start(3);
        r.env.ok[0] = r.env.ok[2] = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(500);
        QCOMPARE(r.env.records, QStringList{"Camera 1 Camera 3Alarm"});
        QCOMPARE(r.env.ngs[0] + r.env.ngs[1] + r.env.ngs[2], 2);
    }

    // Pulse mode: NG cuts the clamp and sounds once, OK gives the clamp back
    // and cuts the ejector; clampPulse later everything is given back.
    void okNgPulses_data()
    {
        QTest::addColumn<bool>("ng");
        QTest::newRow("NG") << true;
        QTest::newRow("OK") << false;
    }
    void okNgPulses()
    {
        QFETCH(bool, ng);
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.okNgPulses = 1;
        r.p.clampPulse = 5;
        r.p.recheckCount = 3;
        r.p.screenSound = 1;
        r.start();
        r.env.ok[0] = !ng;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(300);
        QCOMPARE(r.env.out(Clamp), ng);
        QCOMPARE(r.env.out(Ejector), !ng);
        QCOMPARE(r.env.out(Alarm), ng);
        QCOMPARE(r.env.evaluations.size(), 1); // no budget in pulse mode
        QCOMPARE(r.env.sounds, ng ? QList<bool>{false} : QList<bool>{});
        QCOMPARE(r.cycle->state().showState, int(ShowState::Result));
        r.env.run(700);
        QVERIFY(!r.env.out(Clamp) && !r.env.out(Ejector) && !r.env.out(Alarm));
        QVERIFY(r.env.events.contains(ng ? "write 0 1 0" : "write 0 1 1"));
        // No stop: the next cycle runs.
        r.env.ok[0] = true;
        r.env.pulse(1000, InputIndex::MouldOpen);
        r.env.run(1200);
        QCOMPARE(r.env.evaluations.size(), 2);
    }

    // Product NG without alarm: the NG groups' outputs and the ejector for
    // ejectorPulse, then the cycle goes on to the cavity detection.
    void ngEjectorPulseNoAlarm()
    {
        Rig r;
        standard(r.p, 2, 10);
        r.p.ngEjectorPulseNoAlarm = 1;
        r.p.ejectorPulse = 3;
        r.start(2);
        r.env.plan[0] << false << true;
        r.env.plan[1] << false << true;
        r.env.groups[0] = 0b0001;
        r.env.groups[1] = 0b0100;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(450);
        QVERIFY(r.env.out(Group1));
        QVERIFY(!r.env.out(Group2));
        QVERIFY(r.env.out(Group3));
        QVERIFY(r.env.out(Ejector));
        QVERIFY(!r.env.out(Alarm));
        QCOMPARE(r.cycle->state().showState, int(ShowState::Result));
        r.env.run(700);
        QVERIFY(!r.env.out(Group1) && !r.env.out(Group3) && !r.env.out(Ejector));
        r.env.run(1500);
        QCOMPARE(r.env.evaluations.size(), 2);
        QVERIFY(!r.env.out(Clamp));
        QVERIFY(r.env.records.isEmpty());
    }

    // The clamp is cut in the last preCutClamp tenths of the cavity delay:
    // with 2.0 s and 5 from the 16th tick on, the detection at the 20th.
    void preCutClamp()
    {
        Rig r;
        standard(r.p, 0, 20);
        r.p.enableFirstDetect = 0;
        r.p.preCutClamp = 5;
        r.start();
        r.env.pulse(1000, InputIndex::MouldOpen);
        r.env.run(4000);
        QCOMPARE(r.env.evaluations.size(), 1);
        const qint64 edge = r.env.evaluations[0].first - 2000;
        QVERIFY(qAbs(edge - 1000) <= 6);
        QCOMPARE(r.env.firstTime(Clamp, true), edge + 1600);
        QVERIFY(!r.env.out(Clamp));
    }

    // Timed cuts after OK: the clamp (ejector) is cut again after its pulse.
    void timedCutsAfterOk()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.cutClampTimedAfterOk = 1;
        r.p.cutEjectorTimedAfterOk = 1;
        r.p.clampPulse = 10;
        r.p.ejectorPulse = 4;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(200);
        QVERIFY(!r.env.out(Clamp) && !r.env.out(Ejector));
        r.env.run(600);
        QVERIFY(r.env.out(Ejector));
        QVERIFY(!r.env.out(Clamp));
        r.env.run(1200);
        QVERIFY(r.env.out(Clamp));
    }

    // Debounce: the input must still be active debounceTime later; an input
    // flapping faster than that never starts a cycle.
    void debounce_data()
    {
        QTest::addColumn<int>("debounce");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("handled");
        QTest::newRow("0: at once") << 0 << 20 << true;
        QTest::newRow("5: held 600 ms") << 5 << 600 << true;
        QTest::newRow("5: released after 400 ms") << 5 << 400 << false;
    }
    void debounce()
    {
        QFETCH(int, debounce);
        QFETCH(int, length);
        QFETCH(bool, handled);
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.debounceTime = debounce;
        r.start();
        for (int i = 0; i < 10; ++i) // flapping every 40 ms first
            r.env.pulse(100 + i * 80, InputIndex::MouldOpen, 40);
        r.env.pulse(2000, InputIndex::MouldOpen, length);
        r.env.run(3500);
        if (debounce == 0) {
            QCOMPARE(r.env.evaluations.size(), 11);
            return;
        }
        QCOMPARE(r.env.evaluations.size(), handled ? 1 : 0);
        if (handled)
            QVERIFY(qAbs(r.env.evaluations[0].first - 2500) <= 6);
    }

    // Semi-automatic: the ejector-back input re-arms the cavity detection.
    void semiAuto()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.semiAuto = 1;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(500);
        QCOMPARE(r.env.evaluations.size(), 0); // the cavity waits for input 3
        QVERIFY(r.env.out(Clamp));
        r.env.pulse(600, InputIndex::EjectorBack);
        r.env.run(800);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(!r.env.out(Clamp));
    }

    // Turntable: which input starts a cycle per mould side, and the side it sets.
    void turntableSides_data()
    {
        QTest::addColumn<int>("moldSide");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("slot"); // -1 no cycle
        QTest::newRow("side 0, input 0") << 0 << 0 << 1;
        QTest::newRow("side 0, input 3") << 0 << 3 << -1;
        QTest::newRow("side 1, input 3") << 1 << 3 << 3;
        QTest::newRow("side 1, input 0") << 1 << 0 << -1;
        QTest::newRow("both, input 0") << 2 << 0 << 1;
        QTest::newRow("both, input 3") << 2 << 3 << 3;
    }
    void turntableSides()
    {
        QFETCH(int, moldSide);
        QFETCH(int, input);
        QFETCH(int, slot);
        Rig r;
        standard(r.p, 0, 0);
        r.p.machineType = MachineType::Turntable;
        r.p.enableFirstDetect = 0;
        r.p.moldSide = moldSide;
        r.start();
        r.env.pulse(100, input);
        r.env.run(500);
        if (slot < 0) {
            QCOMPARE(r.env.evaluations.size(), 0);
            return;
        }
        QCOMPARE(r.env.evaluations.size(), 1);
        QCOMPARE(r.env.evaluations[0].second, slot);
        QCOMPARE(r.cycle->state().curSide, slot == 1 ? 1 : 0);
        QVERIFY(!r.env.out(Clamp));
    }

    // Two-colour: the side inputs re-arm the cavity detection of their mould.
    void twoColourSide()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.machineType = MachineType::TwoColor;
        r.p.enableFirstDetect = 0;
        r.p.moldSide = 2;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.pulse(300, 3);
        r.env.run(500);
        QCOMPARE(r.env.evaluations.size(), 1);
        QCOMPARE(r.env.evaluations[0].second, 3);
        QCOMPARE(r.cycle->state().curSide, 0);
    }

    // Auto-parts with template update: the inspected frame becomes the
    // cavity's base template and the model is rebuilt after the display.
    void autoPartsTemplateUpdate()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.machineType = MachineType::AutoParts;
        r.p.templateAutoUpdate = 1;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(3000);
        QVERIFY(r.env.events.contains("retrainImage 0 1"));
        QVERIFY(r.env.events.contains("retrain 1"));
    }

    // Multi-detection, pure: the chain's next input and the row cuts.
    void chainInput_data()
    {
        QTest::addColumn<QList<int>>("trig");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        QTest::newRow("same input next") << QList<int>{0, 0, 4, -1, -1, -1, -1, -1} << 0 << 0;
        QTest::newRow("other input next") << QList<int>{0, 0, 4, -1, -1, -1, -1, -1} << 1 << -1;
        QTest::newRow("skips unassigned") << QList<int>{2, -1, 2, -1, -1, -1, -1, -1} << 0 << 2;
        QTest::newRow("last slot") << QList<int>{0, 0, 4, -1, -1, -1, -1, -1} << 7 << -1;
        QTest::newRow("step out of range") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 9 << -1;
    }
    void chainInput()
    {
        QFETCH(QList<int>, trig);
        QFETCH(int, step);
        QFETCH(int, expected);
        int t[8];
        std::copy(trig.begin(), trig.end(), t);
        QCOMPARE(InspectionCycle::nextChainInput(t, step), expected);
    }
    void rowCut_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("next");
        QTest::addColumn<unsigned>("mask");
        // rows of slots 0..4: 0 1 1 -1 2
        QTest::newRow("cut all from 1") << 0 << 1 << 0b10110u;
        QTest::newRow("cut self from 1") << 1 << 1 << 0b00110u;
        QTest::newRow("cut none") << 2 << 1 << 0u;
        QTest::newRow("mode out of range") << 7 << 1 << 0u;
        QTest::newRow("cut all from 0") << 0 << 0 << 0b10111u;
    }
    void rowCut()
    {
        QFETCH(int, mode);
        QFETCH(int, next);
        QFETCH(unsigned, mask);
        const int rows[8] = {0, 1, 1, -1, 2, -1, -1, -1};
        QCOMPARE(InspectionCycle::rowCutMask(rows, 5, next, mode), mask);
    }

    // Multi-detection with three slots on three rows: each input runs its
    // slot and gives its output back; the row change cuts by the row's mode.
    void multiDetectChain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("cut all") << 0;
        QTest::newRow("cut self") << 1;
        QTest::newRow("cut none") << 2;
    }
    void multiDetectChain()
    {
        QFETCH(int, mode);
        Rig r;
        r.p.machineType = MachineType::MultiDetect;
        r.p.multiDetectCount = 3;
        r.p.enableFirstDetect = 1;
        r.p.debounceTime = 0;
        for (int d = 0; d < 3; ++d) {
            r.p.detectRow[d] = d;
            r.p.rowTriggerInput[d] = d == 0 ? 0 : d + 1; // board inputs 1, 4, 5
            r.p.rowCutMode[d] = mode;
        }
        r.start();
        const int in1 = r.p.detectTrigInput[1], in2 = r.p.detectTrigInput[2];
        QCOMPARE(r.p.detectTrigInput[0], 0);
        QVERIFY(in1 > 0 && in2 > in1);
        r.env.pulse(100, 0);
        r.env.run(300);
        QCOMPARE(r.env.evaluations.size(), 1);
        r.env.pulse(400, in1);
        r.env.run(600);
        r.env.pulse(700, in2);
        r.env.run(900);
        QCOMPARE(r.env.evaluations.size(), 3);
        QCOMPARE(r.env.evaluations[1].second, 1);
        QCOMPARE(r.env.evaluations[2].second, 2);
        for (int k = 0; k < 3; ++k)
            QVERIFY(!r.env.out(InspectionCycle::slotOutput(k, 3)));
        // The next cycle cuts at input 0 by slot 0's row mode.
        const int cutWord = r.env.flashes.size();
        r.env.ok[0] = false;
        r.env.pulse(1000, 0);
        r.env.run(1200);
        bool cut[3] = {};
        for (int i = cutWord; i < r.env.flashes.size(); ++i)
            for (int k = 0; k < 3; ++k)
                cut[k] = cut[k] || ((r.env.flashes[i].second >> InspectionCycle::slotOutput(k, 3)) & 1);
        QCOMPARE(cut[0], mode != 2);  // NG keeps slot 0 cut
        QCOMPARE(cut[2], mode == 0);
        QVERIFY(r.env.out(Alarm));
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
    }

    // A trigger input outside the board's inputs never starts its
    // detection, also not through a table past the eight entries.
    void triggerOutOfTable_data()
    {
        QTest::addColumn<int>("input");
        QTest::newRow("input 9 (index 9)") << 9;
        QTest::newRow("index 10") << 10;
        QTest::newRow("negative") << -7;
        QTest::newRow("large") << 100000;
    }
    void triggerOutOfTable()
    {
        QFETCH(int, input);
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.start();
        r.p.detectTrigInput[1] = input;
        for (int j = 0; j < 12; ++j)
            r.env.pulse(100 + j * 400, j);
        r.env.run(5500);
        QCOMPARE(r.env.evaluations.size(), 0);
        r.cycle->manualTrigger(input);
        r.cycle->timerUp(input);
        r.env.run(5600);
        QCOMPARE(r.env.evaluations.size(), 0);
    }

    // Input time-out: clamp withheld, record line and warning; the next cycle
    // start hides it. A time-out of hours is not cut short by an overflow.
    void inputTimeout()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.inputTimeout = 3;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(3200);
        QVERIFY(r.env.out(Clamp));
        QCOMPARE(r.env.records, QStringList{"Warnning: No Input Signal"});
        QVERIFY(r.env.warning);
        r.env.pulse(3300, InputIndex::MouldOpen);
        r.env.run(3500);
        QVERIFY(!r.env.warning);
        r.p.inputTimeout = 3'000'000; // 34 days
        r.env.pulse(3700, InputIndex::MouldOpen);
        r.env.run(3800);
        QCOMPARE(r.env.inCheckMs, qint64(3'000'000) * 1000);
    }

    // The time-out comes while the cycle's own detection is still to
    // decide: it withholds the clamp and warns; the OK decision after it is
    // an inspection of this mould and gives the clamp back (in pulse mode
    // too). The next cycle start hides the warning without re-arming the
    // time-out.
    void inputTimeoutBeforeTheDecision_data()
    {
        QTest::addColumn<bool>("pulses");
        QTest::newRow("standard") << false;
        QTest::newRow("OK/NG pulses") << true;
    }
    void inputTimeoutBeforeTheDecision()
    {
        QFETCH(bool, pulses);
        Rig r;
        standard(r.p, 0, 20);
        r.p.enableFirstDetect = 0;
        r.p.inputTimeout = 1;
        r.p.okNgPulses = pulses ? 1 : 0;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(1500);
        QVERIFY(r.env.warning);
        QVERIFY(r.env.out(Clamp));
        QCOMPARE(r.env.records, QStringList{"Warnning: No Input Signal"});
        r.env.run(2500);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(!r.env.out(Clamp));
        r.env.pulse(3000, InputIndex::MouldOpen);
        r.env.run(3100);
        QVERIFY(!r.env.warning);
        QCOMPARE(r.env.inCheckDue, FakeCycleEnv::kNever);
        r.env.run(5500);
        QCOMPARE(r.env.evaluations.size(), 2);
        QVERIFY(!r.env.out(Clamp));
        QCOMPARE(r.env.records.size(), 1);
    }

    // Detection started (start-up, the start button) with the mould-open
    // input already active: the clamp stays withheld, the first pass starts
    // the cycle as on an edge and its decisions give the signals back. The
    // same while the board has not reported its inputs; a mould found
    // closed gets the clamp at once. Words: every published output word
    // from startDetect on (1 clamp, 2 ejector withheld).
    void startWithMouldOpen_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("input");  // the active input at the start, -1 none
        QTest::addColumn<int>("knownAt"); // ms the inputs become known, 0 at once
        QTest::addColumn<int>("closeAt"); // ms the input goes off again, 0 never
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("evaluations");

        const Edit both = [](WizardPara& p) { standard(p, 5, 5); };
        const Edit cutEjector = [](WizardPara& p) { standard(p, 5, 5), p.cutEjectorWhenClamp = 1; };
        const int open = InputIndex::MouldOpen;
        QTest::newRow("mould open") << both << open << 0 << 0 << "1 3 1 0" << 2;
        QTest::newRow("mould closed") << both << -1 << 0 << 0 << "0" << 0;
        QTest::newRow("inputs known later, open") << both << open << 300 << 0 << "1 3 1 0" << 2;
        QTest::newRow("inputs known later, closed") << both << -1 << 300 << 0 << "1 0" << 0;
        QTest::newRow("closed before the debounce ended")
            << Edit([](WizardPara& p) { standard(p, 5, 5), p.debounceTime = 5; }) << open << 0 << 200 << "1 0" << 0;
        QTest::newRow("allow-ejector cut while clamping, closed") << cutEjector << -1 << 0 << 0 << "2" << 0;
        QTest::newRow("allow-ejector cut while clamping, open") << cutEjector << open << 0 << 0 << "3 1 0 2" << 2;
        QTest::newRow("clamp cut only on a cavity alarm, open")
            << Edit([](WizardPara& p) { standard(p, 5, 5), p.cutClampOnCavityAlarm = 1; }) << open << 0 << 0
            << "1 3 1 0" << 2;
        QTest::newRow("turntable right mould")
            << Edit([](WizardPara& p) {
                   standard(p, 0, 5);
                   p.machineType = MachineType::Turntable, p.moldSide = 1;
               })
            << int(InputIndex::Spare) << 0 << 0 << "1 3 1 0" << 2;
        QTest::newRow("multi-detection: outputs as before")
            << Edit([](WizardPara& p) {
                   p.machineType = MachineType::MultiDetect, p.multiDetectCount = 2, p.enableFirstDetect = 1;
                   p.debounceTime = 0;
               })
            << open << 0 << 0 << "0 3 1 0" << 2;
    }
    void startWithMouldOpen()
    {
        QFETCH(Edit, edit);
        QFETCH(int, input);
        QFETCH(int, knownAt);
        QFETCH(int, closeAt);
        QFETCH(QString, words);
        QFETCH(int, evaluations);
        Rig r;
        edit(r.p);
        r.start(1, false);
        if (input >= 0)
            r.env.level[input] = true;
        if (closeAt > 0)
            r.env.at(closeAt, input, false);
        r.env.known = knownAt == 0;
        r.cycle->startDetect();
        QCOMPARE(r.cycle->state().runState, int(RunState::Detecting));
        if (knownAt > 0) {
            r.env.run(knownAt);
            QCOMPARE(r.env.words(), QString(words).section(QLatin1Char(' '), 0, 0));
            QVERIFY(r.env.evaluations.isEmpty());
            r.env.known = true;
        }
        r.env.run(3000);
        QCOMPARE(r.env.words(), words);
        QCOMPARE(r.env.evaluations.size(), evaluations);
        QVERIFY(!r.cycle->state().openMouldHold);
    }

    // Stopped with the clamp withheld, the mould opened meanwhile: started
    // again, the open mould is inspected before the clamp is given.
    void startWithMouldOpenedWhileStopped()
    {
        Rig r;
        standard(r.p, 0, 5);
        r.p.enableFirstDetect = 0;
        r.p.stopClampWhenStopped = 1;
        r.start();
        r.cycle->stopDetect();
        r.env.at(500, InputIndex::MouldOpen, true);
        r.env.run(1000);
        QCOMPARE(r.env.words(), QStringLiteral("0 1"));
        r.cycle->startDetect();
        r.env.run(1400);
        QCOMPARE(r.env.words(), QStringLiteral("0 1"));
        r.env.run(2000);
        QCOMPARE(r.env.evaluations.size(), 1);
        QCOMPARE(r.env.words(), QStringLiteral("0 1 0"));
        // An alarm lifted by its re-detection is a decision: the clamp at once.
        r.env.ok[0] = false;
        r.env.at(2100, InputIndex::MouldOpen, false);
        r.env.pulse(2200, InputIndex::MouldOpen, 2000);
        r.env.run(3000);
        QCOMPARE(r.cycle->state().showState, int(ShowState::AlarmStop));
        r.env.ok[0] = true;
        r.env.pulse(3100, InputIndex::SafetyDoor);
        r.env.run(3300);
        QVERIFY(r.cycle->state().showState != ShowState::AlarmStop);
        QVERIFY(!r.env.out(Clamp));
        QCOMPARE(r.env.evaluations.size(), 3);
    }

    // A lost camera withholds the clamp and slows the poll; the cycle goes
    // on when it is back.
    void cameraLost()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.start();
        r.env.lost = true;
        r.env.run(100);
        QVERIFY(r.env.out(Clamp));
        QCOMPARE(r.cycle->pass(true), 3000);
        r.env.lost = false;
        r.env.run(3200);
        r.env.pulse(3300, InputIndex::MouldOpen);
        r.env.run(3500);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(!r.env.out(Clamp));
    }

    // Stop and start: stopped, inputs start nothing; started, they do.
    void stopAndStart()
    {
        Rig r;
        standard(r.p, 10, 10);
        r.p.enableFirstDetect = 0;
        r.p.stopClampWhenStopped = 1;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(300);
        r.cycle->stopDetect(); // stops the running count-down as well
        QVERIFY(!r.env.detecting);
        r.env.run(2000);
        QCOMPARE(r.env.evaluations.size(), 0);
        QVERIFY(r.env.out(Clamp));
        r.env.pulse(2100, InputIndex::MouldOpen);
        r.env.run(3500);
        QCOMPARE(r.env.evaluations.size(), 0);
        r.cycle->startDetect();
        QVERIFY(r.env.detecting);
        r.env.pulse(3600, InputIndex::MouldOpen);
        r.env.run(5000);
        QCOMPARE(r.env.evaluations.size(), 1);
        QVERIFY(!r.env.out(Clamp));
    }

    // Manual trigger: taken by the next pass without delay; a second edge
    // while a count-down runs is ignored.
    void manualAndBusy()
    {
        Rig r;
        standard(r.p, 20, 20);
        r.p.enableFirstDetect = 0;
        r.start();
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.pulse(600, InputIndex::MouldOpen);
        r.env.run(3000);
        QCOMPARE(r.env.evaluations.size(), 1);
        r.cycle->manualTrigger(1);
        r.env.run(3010);
        QCOMPARE(r.env.evaluations.size(), 2);
        QCOMPARE(r.cycle->state().trigSource, 0); // reported and cleared
    }

    // Re-sampling: every enabled detection's next frame becomes its base
    // template, no inspection, then set-up opens.
    void resample()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.start(2);
        r.cycle->stopDetect();
        r.cycle->startResample();
        QCOMPARE(r.cycle->state().runState, int(RunState::Resampling));
        for (int c = 0; c < 2; ++c)
            r.env.resample[c][0] = r.env.resample[c][1] = true;
        r.env.ok[0] = false;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(600);
        QCOMPARE(r.env.evaluations.size(), 0);
        QVERIFY(r.env.events.contains("baseTemplate 1 1"));
        QVERIFY(r.env.events.contains("setupAfterResample"));
        QCOMPARE(r.cycle->state().runState, int(RunState::Resampling));
        r.cycle->backTrain();
        QCOMPARE(r.cycle->state().runState, int(RunState::Detecting));
        r.cycle->timerShow();
        QVERIFY(r.env.events.contains("retrain -1"));
    }

    // Retraining requests at the end of the result display: a full retrain
    // and a cavity re-shape asked for together are taken one per tick, the
    // full one first.
    void retrainRequests()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.start();
        stageCycle(*r.cycle, [](InspectionCycle::State& s) { s.reTrain = s.reShapeReq = true; });
        r.cycle->timerShow();
        QCOMPARE(r.env.events, QStringList{"retrain -1"});
        QVERIFY(r.cycle->state().reShapeReq);
        r.cycle->timerShow();
        QCOMPARE(r.env.events, QStringList({"retrain -1", "retrain 1"}));
        r.cycle->timerShow();
        QCOMPARE(r.env.events.size(), 2);
    }

    // Link messages of a final NG and of the lifting.
    void linkMessages()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.cntNetEnable = 1;
        r.p.alarmSms = 1;
        r.env.usable = r.env.connected = true;
        r.start();
        r.env.plan[0] << false << true;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.pulse(500, InputIndex::SafetyDoor);
        r.env.run(800);
        QCOMPARE(r.env.link, (QStringList{"StatisticsOnce", "TelInfo", "StatisticsItems", "Statistics",
                                          "AddNgTimes", "Cancel", "Statistics"}));
    }

    // The NG messages of a cycle are pending from the trigger until a final
    // NG sent them to a connected relay: an NG while the relay is away leaves
    // them pending, and the re-detection after it is back sends them. Every
    // final NG sends them, a re-detection that is NG again too.
    void linkNgMessagesPending()
    {
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        r.p.cntNetEnable = 1;
        r.p.alarmSms = 1;
        r.p.recordNgVideo = r.p.videoType = 1;
        r.env.usable = true;
        r.start();
        QCOMPARE(r.cycle->state().netReportPending[1], 0);
        r.env.plan[0] << false << false << false << true;
        r.env.pulse(100, InputIndex::MouldOpen);    // NG while the relay is away
        r.env.run(400);
        QVERIFY(r.env.link.isEmpty());
        QCOMPARE(r.cycle->state().netReportPending[1], 1);
        r.env.connected = true;
        r.env.pulse(500, InputIndex::SafetyDoor);   // NG again: sent now
        r.env.run(800);
        const QStringList alarm{"SaveNgVideo", "TelInfo", "StatisticsItems", "Statistics"};
        QCOMPARE(r.env.link, alarm);
        QCOMPARE(r.cycle->state().netReportPending[1], 0);
        r.env.pulse(1000, InputIndex::SafetyDoor);  // and again
        r.env.pulse(1500, InputIndex::SafetyDoor);  // OK: lifted
        r.env.run(2000);
        QCOMPARE(r.env.link, alarm + alarm + (QStringList{"AddNgTimes", "SaveNgVideo", "Cancel", "Statistics"}));
        QCOMPARE(r.cycle->state().netReportPending[1], 0);
        r.env.pulse(3000, InputIndex::MouldOpen);   // the next cycle's
        r.env.run(3100);
        QCOMPARE(r.cycle->state().netReportPending[1], 1);
    }

    // Whether a result picture is taken follows the folder limits taken at
    // start-up, which the writer keeps too, not a setting changed since
    // (that one counts after the restart).
    void keptPictureCounts_data()
    {
        QTest::addColumn<bool>("ng");      // the mould check's result
        QTest::addColumn<int>("atStart");  // the writer's NG / OK folder limit
        QTest::addColumn<int>("setting");  // ngRecordCount / okRecordCount now
        QTest::addColumn<bool>("taken");
        QTest::newRow("NG kept, setting now 0") << true << 5 << 0 << true;
        QTest::newRow("no NG kept, setting now 5") << true << 0 << 5 << false;
        QTest::newRow("OK kept, setting now 0") << false << 5 << 0 << true;
        QTest::newRow("no OK kept, setting now 5") << false << 0 << 5 << false;
    }
    void keptPictureCounts()
    {
        QFETCH(bool, ng);
        QFETCH(int, atStart);
        QFETCH(int, setting);
        QFETCH(bool, taken);
        Rig r;
        standard(r.p, 0, 0);
        r.p.enableFirstDetect = 0;
        (ng ? r.env.keptNg : r.env.keptOk) = atStart;
        (ng ? r.p.ngRecordCount : r.p.okRecordCount) = setting;
        r.start();
        r.env.plan[0] << !ng;
        r.env.pulse(100, InputIndex::MouldOpen);
        r.env.run(1000);
        QCOMPARE(r.cycle->state().showState == ShowState::AlarmStop, ng);
        QCOMPARE(r.env.events.contains(QString("image 0 1 %1").arg(ng ? 0 : 1)), taken);
        if (ng) // the NG picture waits for the operator's decision
            QCOMPARE(r.cycle->state().imageSaveState[0][1], taken ? 3 : 0);
    }

    // The poll ends: the clamp stays as the cycle had it only where the
    // mould is closed or the cycle stands at rest after an OK decision on
    // the opening; anything else over an open mould (a count-down, a
    // debounce, an edge no pass took, an alarm stop, stopped detection, NG
    // pulses, unknown inputs) withholds it. The board is told the start
    // inputs and whether the open one was inspected OK.
    void endOfPoll_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Script>("script");
        QTest::addColumn<unsigned>("open"); // the start inputs told to the board
        QTest::addColumn<int>("ok");
        QTest::addColumn<bool>("withheld");

        const Edit plain = [](WizardPara& p) { standard(p, 5, 5); };
        const unsigned mould = 1u << InputIndex::MouldOpen;
        // An OK cycle on an opening at 100 ms, decided by 2000 ms.
        const auto okCycle = [](Rig& r) {
            r.env.at(100, InputIndex::MouldOpen, true);
            r.env.run(2000);
        };
        const auto closeAt = [](Rig& r, qint64 ms) {
            r.env.at(ms, InputIndex::MouldOpen, false);
            r.env.run(ms + 50);
        };
        QTest::newRow("mould closed after an OK cycle")
            << plain << Script([=](Rig& r) { okCycle(r), closeAt(r, 2000); }) << mould << 0 << false;
        QTest::newRow("open, inspected OK") << plain << Script(okCycle) << mould << 1 << false;
        QTest::newRow("open, counting down")
            << plain << Script([](Rig& r) { r.env.at(100, InputIndex::MouldOpen, true), r.env.run(300); }) << mould << 0
            << true;
        QTest::newRow("open, counting down, clamp given over openings")
            << Edit([](WizardPara& p) { standard(p, 5, 5), p.cutClampOnCavityAlarm = 1, p.enableFirstDetect = 0; })
            << Script([](Rig& r) { r.env.at(100, InputIndex::MouldOpen, true), r.env.run(300); }) << mould << 0 << true;
        QTest::newRow("open again, waiting for its debounce")
            << Edit([](WizardPara& p) { standard(p, 5, 5), p.debounceTime = 5; }) << Script([=](Rig& r) {
                   r.env.at(100, InputIndex::MouldOpen, true);
                   r.env.run(2500);
                   closeAt(r, 2500);
                   r.env.at(3000, InputIndex::MouldOpen, true);
                   r.env.run(3100);
               })
            << mould << 0 << true;
        QTest::newRow("open again, no pass has seen it")
            << plain << Script([=](Rig& r) { okCycle(r), closeAt(r, 2000), r.env.level[InputIndex::MouldOpen] = true; })
            << mould << 0 << true;
        QTest::newRow("open, alarm stop")
            << plain << Script([=](Rig& r) { r.env.ok[0] = false, okCycle(r); }) << mould << 0 << true;
        QTest::newRow("open, detection stopped")
            << plain << Script([=](Rig& r) { okCycle(r), r.cycle->stopDetect(); }) << mould << 0 << true;
        QTest::newRow("open, NG pulse over") << Edit([](WizardPara& p) {
            standard(p, 0, 0), p.enableFirstDetect = 0, p.okNgPulses = 1, p.clampPulse = 5;
        }) << Script([=](Rig& r) { r.env.ok[0] = false, okCycle(r); })
                                             << mould << 0 << true;
        QTest::newRow("inputs not known")
            << plain << Script([=](Rig& r) { okCycle(r), r.env.known = false; }) << mould << 0 << true;
        QTest::newRow("turntable, both sides start")
            << Edit([](WizardPara& p) { standard(p, 0, 5), p.machineType = MachineType::Turntable, p.moldSide = 2; })
            << Script(okCycle) << (mould | 1u << InputIndex::Spare) << 1 << false;
        QTest::newRow("multi-detection: no start input")
            << Edit([](WizardPara& p) { p.machineType = MachineType::MultiDetect, p.multiDetectCount = 2; })
            << Script([](Rig& r) { r.env.at(100, InputIndex::MouldOpen, true), r.env.run(300); }) << 0u << 0 << false;
    }
    void endOfPoll()
    {
        QFETCH(Edit, edit);
        QFETCH(Script, script);
        QFETCH(unsigned, open);
        QFETCH(int, ok);
        QFETCH(bool, withheld);
        Rig r;
        edit(r.p);
        r.start();
        script(r);
        const bool before = r.env.out(Clamp);
        r.cycle->endPoll();
        QCOMPARE(r.env.endOpen, open);
        QCOMPARE(r.env.endOk, ok);
        QCOMPARE(r.env.out(Clamp), withheld || before);
    }

    // The board's inputs known again after a time without (its line lost
    // and back): at rest, an open mould may be a new opening, inspected
    // before the clamp is given; a cycle under way or an alarm stop goes on
    // as it was.
    void boardBack_data()
    {
        QTest::addColumn<Script>("script"); // up to 2000 ms
        QTest::addColumn<bool>("openAtReturn");
        QTest::addColumn<int>("evaluations"); // by 6000 ms
        QTest::addColumn<bool>("alarm");

        const auto okCycle = [](Rig& r) {
            r.env.at(100, InputIndex::MouldOpen, true);
            r.env.run(2000);
        };
        QTest::newRow("at rest, open") << Script(okCycle) << true << 4 << false;
        QTest::newRow("at rest, closed") << Script(okCycle) << false << 2 << false;
        QTest::newRow("counting down") << Script([](Rig& r) {
            r.env.at(1900, InputIndex::MouldOpen, true), r.env.run(2000);
        }) << true << 2 << false;
        QTest::newRow("alarm stop") << Script([=](Rig& r) { r.env.ok[0] = false, okCycle(r); }) << true << 1 << true;
    }
    void boardBack()
    {
        QFETCH(Script, script);
        QFETCH(bool, openAtReturn);
        QFETCH(int, evaluations);
        QFETCH(bool, alarm);
        Rig r;
        standard(r.p, 5, 5);
        r.start();
        script(r);
        const bool before = r.env.out(Clamp);
        r.env.known = false;
        r.env.run(2100);
        r.env.level[InputIndex::MouldOpen] = openAtReturn;
        r.env.known = true;
        r.env.run(2110);
        // An open mould at rest: withheld at once, until its inspection.
        QCOMPARE(r.env.out(Clamp), before || (openAtReturn && !alarm && evaluations > 2));
        r.env.run(6000);
        QCOMPARE(r.env.evaluations.size(), evaluations);
        QCOMPARE(r.cycle->state().showState == ShowState::AlarmStop, alarm);
        QCOMPARE(r.env.out(Clamp), alarm);
    }

    // The lift code the link reports: the alarmed detection's, first camera
    // first, whichever camera or detection the alarm lay on.
    void liftCode_data()
    {
        QTest::addColumn<int>("detect");          // curDetect
        QTest::addColumn<QList<int>>("states");   // cameras 0, 1 at detect
        QTest::addColumn<int>("first");           // entry [0][0]
        QTest::addColumn<int>("code");
        QTest::newRow("cavity, not detected") << 1 << QList<int>{4, 0} << 0 << 4;
        QTest::newRow("cavity, second camera re-detected") << 1 << QList<int>{0, 7} << 0 << 7;
        QTest::newRow("first camera first") << 1 << QList<int>{5, 8} << 0 << 5;
        QTest::newRow("waiting NG is no lift code") << 1 << QList<int>{3, 0} << 0 << 0;
        QTest::newRow("none: the first entry") << 1 << QList<int>{0, 0} << 6 << 6;
        QTest::newRow("product") << 0 << QList<int>{4, 0} << 4 << 4;
    }
    void liftCode()
    {
        QFETCH(int, detect);
        QFETCH(QList<int>, states);
        QFETCH(int, first);
        QFETCH(int, code);
        Rig r;
        standard(r.p, 0, 0);
        r.start(2);
        stageCycle(*r.cycle, [&](InspectionCycle::State& s) { s.curDetect = detect; });
        for (int c = 0; c < 2; ++c)
            r.cycle->setImageSaveState(c, detect, states[c]);
        if (detect != 0)
            r.cycle->setImageSaveState(0, 0, first);
        QCOMPARE(r.cycle->liftCode(), code);
    }
};

QTEST_GUILESS_MAIN(TestInspectionCycle)
#include "tst_inspectioncycle.moc"
