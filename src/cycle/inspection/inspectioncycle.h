#pragma once
// The inspection cycle of the main window: the cycle poll's decisions on the
// input word (debounce, cycle start, cavity re-arm, delay start, the
// multi-detection chain and its row cuts, door and manual triggers), the
// delay count-downs in whole tenths of a second, the evaluation of one
// detection over all cameras and every consequence of its result (outputs per
// option, re-checks, alarm stop and its lifting, pulses, result-image states,
// counters and link messages). Everything goes through the roles of the
// machine around it (CycleEnv), so the whole cycle runs in tests on a settable clock without a window.

#include "cycle/inspection/cycleenv.h"
#include "cycle/inspection/cyclestate.h"

#include <QtGlobal>

class WizardPara;

class InspectionCycle : private CycleState
{
public:
    static constexpr int kInputs = CycleState::kInputs;

    // `para` (not owned) is read live; null reads all-zero parameters.
    InspectionCycle(const CycleEnv& env, const WizardPara* para);
    void setPara(const WizardPara* para);

    // Detections per cycle and cameras in use.
    void configure(int detections, int cameras);

    // One poll pass after the frames were taken over; `lost` = a camera is
    // lost (the pass withholds the clamp and does nothing else). Returns the
    // milliseconds until the next pass.
    int pass(bool lost);
    void timerUp(int d);
    void debounceElapsed(int input);
    void manualTrigger(int d);  // request; the next pass takes it
    // A re-detection of the alarm stop, asked by the set-up panel (its
    // "Re-detected", a template added, one camera left out, and the door's
    // and the ejector-back input's re-detection the poll asked it for): the
    // stop's detection is inspected again once every camera took a frame
    // after this call, on the first pass that has them (with the machine's
    // trigger at once, as a re-check). Until then the stop holds with the
    // detection's signal withheld; a camera that sends none within a
    // detection's wait for fresh frames is taken for lost, and the
    // re-detection waits on for the restarted cameras. Asked again, the wait
    // starts again; the end of the stop forgets it. False (with a log line)
    // outside an alarm stop.
    bool askReDetect();
    bool reDetectWaiting() const;
    // The door's (or the ejector-back input's) re-detection of this alarm
    // stop is still to be asked: the poll saw the edge and no re-detection
    // was asked since.
    bool doorReDetectDue() const;
    void evaluateDetection(int d); // RunAlgorithm for every camera, then checkNG
    void runAlgorithm(int c, int d);
    void checkNG();
    void reCheck();
    void timerShow();
    void outTimerOutNG();
    void outTimerNotAllowClose();
    void outTimerNotAllowThimble();
    void inCheck();
    // Detection on, every output released (allow-ejector withheld with
    // cutEjectorWhenClamp). With `inspectOpenMould` an open mould that no
    // inspection decided is inspected before the clamp is given: while a
    // cycle-start input is active, or the board has not reported its inputs
    // yet, allow-clamp stays withheld (openMouldHold) and the next pass
    // starts the cycle as on a new edge; the release comes from its
    // decision. Without it (an alarm lifted by a decision, re-sampling) the
    // clamp is released at once.
    void startDetect(bool inspectOpenMould = true);
    void stopDetect();
    // The poll ends for good (the program ends, the window closes): with a
    // start input active and no OK decision of this opening standing (the
    // cycle at rest after it, its edge taken), allow-clamp is withheld; the
    // board is told which inputs are an open mould and whether the one open
    // now was inspected OK, for the word it keeps after the last pass.
    void endPoll();
    void setStopDetect();
    void resetRun();
    void backTrain();
    // How the alarm being lifted was lifted, for the link: the lift code
    // (4..8) of the first camera whose entry of the current detection holds
    // one, else the first camera's first entry.
    int liftCode() const;
    // Re-sampling accepted: results OK, a stopped system started, state Resampling.
    void startResample();

    // Multi-detection, pure: the input that also counts for the chain slot
    // after `step` (-1 none).
    static int nextChainInput(const int trigInput[8], int step);
    // Multi-detection, pure: bit k = withhold slot k's output when the
    // chain moves to slot `next` of row `row` with cut mode `mode`.
    static unsigned rowCutMask(const int rowOf[8], int detections, int next, int mode);
    // Multi-detection board output of slot k (0-based), -1 outside the table.
    static int slotOutput(int k, int detections);

    // The state, read-only; the calls below change it from outside the
    // cycle's own decisions.
    using State = CycleState;
    const State& state() const { return *this; }

    // The side of the two-colour and turntable types (0, 1), as start-up
    // and the settings give it.
    void setSide(int side);
    // Start-up: the detection the cycle starts at with `detections` detections.
    void startAtFirstDetection(int detections);
    // Start-up: no cycle started yet, no product group NG, no manual
    // trigger asked for.
    void clearCycleStart();
    // No input is carried into the next pass (the chain's, a simulated one).
    void clearCarriedInputs();
    // The time of a cycle counts from now; none is known yet.
    void restartCycleTime();
    // Start-up: no result picture on any detection of the first `cameras` cameras.
    void clearImageStates(int cameras);
    // External trigger: camera c delivered a frame.
    void frameDelivered(int c);
    // The alarm stop is being lifted by `code` (4 "don't detect", 5 a
    // template added, 7 re-detected): the NG pictures it kept (state 3) of
    // the cameras in `cameras` on detection d say so.
    void markLifted(unsigned cameras, int d, int code);
    // A result picture's state as stamping the picture advanced it.
    void setImageSaveState(int c, int d, int state);
    // The set-up panel opened over the live views, or closed again.
    void enterSetup();
    void leaveSetup();
    // A set-up refused at its password leaves detection running.
    void resumeDetecting();
    // The detection count of the multi-detection type became `count`
    // (1..8): on the first `cameras` cameras the new detections start
    // clean (no camera pending where the plan detects, no result picture,
    // no report or count waiting); the last of them becomes the current one.
    void resetForDetectionCount(int count, int cameras);
    // Takes up `state` whole (tests set up the cycle with it).
    void restoreState(const State& state) { static_cast<State&>(*this) = state; }

    int detections() const { return m_dn; }
    int cameras() const { return m_cams; }
    // Alarm stops begun since the start. With showState it tells one alarm
    // stop from every other: an answer given later than it was asked (a
    // nested loop runs the cycle beneath it) acts only while both are as
    // they were when it was asked.
    quint64 alarmStopSerial() const { return m_alarmStops; }
    bool twoSided() const;

private:
    static constexpr int kPassMs = 3;        // the next pass
    static constexpr int kLostPassMs = 3000; // the next pass while a camera is lost
    // The longest a detection waits for fresh frames before the camera that
    // sent none is taken for lost.
    static constexpr qint64 kFreshFrameWaitMs = 3000;
    qint64 m_frameWaitSince[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // ms; -1 not waiting
    // A camera was lost, and no pass has come since that can take a frame
    // of it restarted.
    bool m_restarting = false;
    // A pending re-check waits for a newer frame since then (ms), as long as
    // a detection waits for fresh frames.
    qint64 m_reCheckSince = -1;
    // A re-detection waits for its frames since then (ms; -1 none), in the
    // alarm stop it was asked in.
    qint64 m_reDetectSince = -1;
    quint64 m_reDetectStop = 0;
    // The door's re-detection of alarm stop m_doorStop is still to be asked.
    bool m_doorAsked = false;
    quint64 m_doorStop = 0;
    // A pass found the board's inputs not known (until a pass finds them known).
    bool m_inputsUnknown = false;
    // Inputs whose edge waits for its debounce (bit j).
    unsigned m_debouncing = 0;
    // The last decision of the cycle's last detection was OK.
    bool m_lastDecisionOk = false;

    int logical(int s) const;    // k of slot s
    int lastDetection() const;
    bool multiDetect() const;
    unsigned allCameras() const; // bit c for every camera in use
    void clearNoDetectAll();     // every camera, every detection in use
    void markCycleTime();        // cycleTime and lastTrigTime at a cycle start

    // The poll pass, step by step.
    int passTail();       // the word published; the milliseconds to the next pass
    void watchReDetect(); // alarm stop: the inputs that re-detect the alarm
    void startReDetect(); // the re-detection waits for frames taken from now on
    void reDetectStep();  // it runs once they came, or takes a silent camera for lost
    void reDetect();
    // The signal a re-detection of chain position k withholds, -1 none.
    int reDetectOutput(int k) const;
    void reCheckStep();
    // No newer frame came for a re-check within its bound: the NG found is
    // the final one.
    void ngStands(int k, qint64 waitedMs);
    void doorTriggerStep();
    void trackStoppedSide();           // stopped: the two-colour type's side inputs
    bool timersBusy() const;           // a delay count-down runs
    bool manualTriggerStep(bool busy); // true: it ended in an alarm stop
    bool manualTaken(int d, bool busy) const;
    void externalTriggerStep();
    void scanInputs();
    bool handleInput(int j);     // false: the scan ends
    void cycleStart(int j);
    // True when input j re-arms the cycle's cavity detection (the two-colour
    // type's side inputs also choose the side).
    bool rearmsCavity(int j);
    void rearmCavity();
    bool delayStart(int j);      // false: the scan ends
    bool chainStepFor(int j);    // false: the scan ends; true: go on to delay start; sets m_skip

    // The evaluation of one detection: the cameras, then their combination.
    void runCameras(unsigned mask, int d);
    void takeResamples(unsigned mask, int s);
    bool resamplesLeft() const; // an enabled detection of a camera still waits for its template
    void resamplingDone();
    void inspect(unsigned mask, int s);
    bool cameraNg(int c, int s); // what camera c's NG in slot s withholds, counts (true) and keeps
    void withholdForNg(int k);
    bool blinkNgCameras();       // true: a camera is NG
    void reportRegions(bool ng); // the per-region results to the link
    void decideOk(int k);
    void giveBackOnOk(int k);
    void pulseDecision(bool ng); // the outputs of a decision with OK/NG pulses
    void decideNg(int k, int budget);
    void announceFinalNg(int k); // link and sound
    void reportFinalNg(int k);
    void reCheckLater(); // an NG with re-checks left
    void alarmStop(int k);
    void alarmRecord();
    void liftAlarm(int k);
    void showResult(bool ng, bool pulseMode);
    void cutEjectorAfterCavityOk(int k, bool ng);
    void startPulses(int k, bool ng);
    void ejectNgGroups(); // the product NG's group outputs and ejector pulse
    void resultImages(int k, int budget, bool pulseMode);
    void handOffImages(); // result images to the writer
    bool endOfCycle();    // false: the link is not connected (the per-region list is cleared)
    void computeChainInput();
    // The inputs whose edge starts a cycle in this machine type (none in the
    // multi-detection type); returns how many were put into `inputs`.
    int startInputs(int inputs[2]) const;
    bool startInputActive() const;
    // Ends openMouldHold once the inputs are known and the mould is closed.
    void checkOpenMouldHold();
    // The start inputs' next active level counts as an edge; while one is
    // active (or the inputs are not known) allow-clamp is withheld
    // (openMouldHold).
    void holdOpenMould();
    // The board's inputs known again after they were not (its line was
    // lost): holdOpenMould at rest.
    void checkInputsBack();
    // A cycle, re-check, trigger, debounce, alarm stop or hold is under way,
    // or detection is not running.
    bool underWay() const;
    // The mould is open, and the cycle stands at rest after an OK decision
    // on this opening, whose edge it took.
    bool openingInspectedOk();
    void withhold(int out) { m_env.board.setOut(out, 1); }
    void giveBack(int out) { m_env.board.setOut(out, 0); }

    CycleEnv m_env;
    const WizardPara* m_p = nullptr;
    int m_dn = 2;
    int m_cams = 0;
    bool m_skip = false;
    quint64 m_alarmStops = 0;
};
