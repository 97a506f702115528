/*
 * Turns board inputs, manual requests and waiting re-checks into inspections, and their verdicts
 * into outputs, alarm stops, counters and pictures. A pass leads an input through scanInputs,
 * handleInput and delayStart into a count-down; timerUp ends it, runs the cameras and leaves the
 * verdict to checkNG, which branches to decideOk or decideNg. The steps share the cycle state:
 * pendingCamMask holds the inspections still owed, retryLeft the re-checks left, while showState
 * and runState choose the branch of a pass. An alarm stop ends normal passes until a re-detection
 * through the same checkNG lifts it. Within a pass, output changes must come before the flashOut
 * in passTail.
 */
#include "cycle/inspection/inspectioncycle.h"

#include "base/texttable.h"
#include "base/types.h"
#include "store/detectionplan.h"
#include "store/wizardpara.h"

#include <glog/logging.h>

#include <algorithm>
#include <iterator>

using namespace OutputIndex;

InspectionCycle::InspectionCycle(const CycleEnv& env, const WizardPara* para) : m_env(env)
{
    // The parameters must be set first: configure already reads the machine type through m_p.
    setPara(para);
    configure(2, 0);
}

// The pointer is kept, not the contents, so the caller's object has to outlive its use here and
// later changes to it are seen at once. Null selects a default-constructed set with static
// lifetime, which is why no other method tests m_p.
void InspectionCycle::setPara(const WizardPara* para)
{
    static const WizardPara idle;
    m_p = para ? para : &idle;
}

void InspectionCycle::configure(int detections, int cameras)
{
    // The state arrays have eight entries per dimension, hence the upper limits. Zero cameras is a
    // valid set-up; zero detections is not, as m_dn - 1 is used as an index.
    m_dn = std::clamp(detections, 1, 8);
    m_cams = std::clamp(cameras, 0, 8);
    // A request equal to m_dn means "none", so it has to move together with the count: with 4
    // detections the idle value is 4, and 0 to 3 are real requests.
    manualTrigReq = m_dn;
    // The multi-detection chain starts as if its last slot had just ended.
    if (m_p->machineType == MachineType::MultiDetect)
        curDetect = chainStep = m_dn - 1;
}

// ---- changes from outside the cycle's decisions ----

void InspectionCycle::setSide(int side)
{
    curSide = side;
}

// The chain type is placed on its last slot, because the search for the next step begins behind
// chainStep and wraps to 0: for 4 detections it rests on 3. The other types point straight at the
// detection that comes first, 1 when the first one is switched off.
void InspectionCycle::startAtFirstDetection(int detections)
{
    if (m_p->machineType == MachineType::MultiDetect)
        curDetect = chainStep = std::max(detections - 1, 0);
    else
        curDetect = m_p->enableFirstDetect == 1 ? 0 : 1;
}

// Drops a manual request not yet taken and the NG groups collected so far. The cameras still owed
// in pendingCamMask are left alone.
void InspectionCycle::clearCycleStart()
{
    std::fill(std::begin(groupNg), std::end(groupNg), false);
    cycleStarted = false;
    manualTrigReq = m_dn;
}

// -1 means no input. A value left over from before would be handled by the next scanInputs as if
// the input had just come.
void InspectionCycle::clearCarriedInputs()
{
    chainTrigInput = simInput = -1;
}

// Moves the reference to now, so that the next markCycleTime measures from here and a long pause
// does not appear as a cycle time.
void InspectionCycle::restartCycleTime()
{
    cycleTime = 0;
    lastTrigTime = m_env.clock.nowTenths();
}

void InspectionCycle::clearImageStates(int cameras)
{
    for (int c = 0; c < std::min(cameras, 8); ++c)
        std::fill(std::begin(imageSaveState[c]), std::end(imageSaveState[c]), 0);
}

// Collects one bit per camera, camera 2 giving the value 4. externalTriggerStep starts a cycle
// once the bits of all configured cameras are present and then clears the mask.
void InspectionCycle::frameDelivered(int c)
{
    if (c < 0 || c >= 8) {
        LOG(WARNING) << "cycle: a frame of camera " << c << " refused, there is no such camera";
        return;
    }
    trigImageMask |= 1u << c;
}

// Takes effect on pictures in state 3, an NG waiting for the operator. Cameras in other states
// keep theirs, so a lift cannot turn a picture without an NG into a lifted one. resultImages acts
// on the code afterwards.
void InspectionCycle::markLifted(unsigned cameras, int d, int code)
{
    if (d < 0 || d > 7) {
        LOG(WARNING) << "cycle: lifted pictures of detection " << d << " refused, there is no such detection";
        return;
    }
    for (int c = 0; c < 8; ++c)
        if ((cameras >> c & 1) && imageSaveState[c][d] == 3)
            imageSaveState[c][d] = code;
}

void InspectionCycle::setImageSaveState(int c, int d, int state)
{
    if (c < 0 || c >= 8 || d < 0 || d >= 8) {
        LOG(WARNING) << "cycle: picture state of camera " << c << ", detection " << d
                     << " refused, there is no such camera or detection";
        return;
    }
    imageSaveState[c][d] = state;
}

void InspectionCycle::enterSetup()
{
    showState = ShowState::Setup;
}

void InspectionCycle::leaveSetup()
{
    showState = ShowState::Live;
}

void InspectionCycle::resumeDetecting()
{
    runState = RunState::Detecting;
}

// The count given here bounds the loops, not m_dn. Count-downs are not stopped, and the detection
// shown becomes the last of the new count.
void InspectionCycle::resetForDetectionCount(int count, int cameras)
{
    count = std::clamp(count, 1, 8);
    // The plan before this change tells which detections were running.
    for (int c = 0; c < std::min(cameras, 8); ++c) {
        for (int d = 0; d < count; ++d) {
            if (m_p->detectEnabled[d])
                pendingCamMask[d] = 0;
            imageSaveState[c][d] = 0;
            netReportPending[d] = 0;
        }
        // Without these flags, an inspection before the next cycle start adds neither a shot nor
        // an NG to the counters.
        shotCountPending[c] = false;
        ngCountPending[c] = false;
    }
    curDetect = count - 1;
}

bool InspectionCycle::twoSided() const
{
    return m_p->machineType == MachineType::TwoColor || m_p->machineType == MachineType::Turntable;
}

// Two-sided types use slots 0 and 1 for one side and 2 and 3 for the other, so slots 2 and 3
// become detections 0 and 1. pendingCamMask and retryLeft go by this number; imageSaveState and
// detectEnabled go by slot.
int InspectionCycle::logical(int s) const
{
    return twoSided() ? (s & 1) : s;
}

bool InspectionCycle::multiDetect() const
{
    return m_p->machineType == MachineType::MultiDetect;
}

// Outside the chain type this is detection 1, whatever the configured count.
int InspectionCycle::lastDetection() const
{
    return m_p->machineType == MachineType::MultiDetect ? m_dn - 1 : 1;
}

// The last detection has the table's last entry, wherever it stands: of 4 detections, k = 3 uses
// OutputNo[7] and k = 0 uses OutputNo[0], each less one. A k outside the table gives -1.
int InspectionCycle::slotOutput(int k, int detections)
{
    if (k < 0 || k > 7)
        return -1;
    return (k == detections - 1 ? OutputNo[7] : OutputNo[k]) - 1;
}

// Tells whether the following slot can run on the input that has already come. With inputs {0, 0,
// 2} step 0 gives 0, so the chain goes on by itself; step 1 gives -1, and a new edge has to
// arrive. Slots without an input are passed over.
int InspectionCycle::nextChainInput(const int trigInput[8], int step)
{
    if (step < 0 || step > 7)
        return -1;
    const int t = trigInput[step];
    for (int g = step + 1; g < 8; ++g)
        if (trigInput[g] != -1)
            return trigInput[g] == t ? t : -1;
    return -1;
}

// Selects the slots, from `next` on, whose outputs are cut when a row begins. For rows {0, 0, 1,
// 1} and next = 1, mode 0 takes all that follow (bits 1 to 3, value 14) and mode 1 those of the
// same row (bit 1, value 2). Another mode cuts nothing.
unsigned InspectionCycle::rowCutMask(const int rowOf[8], int detections, int next, int mode)
{
    unsigned mask = 0;
    if (next < 0 || next > 7 || mode < 0 || mode > 1)
        return 0;
    for (int k = next; k < std::min(detections, 8); ++k) {
        if (rowOf[k] == -1)
            continue;
        if (mode == 0 || rowOf[k] == rowOf[next])
            mask |= 1u << k;
    }
    return mask;
}

// ---- the poll pass ----

int InspectionCycle::pass(bool lost)
{
    // The flag describes the current pass alone; delayStart sets it when a detection runs without
    // delay.
    framesForgotten = false;
    if (lost) {
        // The waits for fresh frames (a detection's, a re-check's) count
        // again from the first pass after the restart, the first that can
        // take a frame of the restarted camera, however long the restart
        // took and however late that pass comes.
        m_restarting = true;
        withhold(Clamp);
        m_env.board.flashOut();
        // The input time-out is stopped wherever a pass leaves without scanning inputs. Otherwise
        // it would warn of an input that no pass was looking for.
        m_env.timers.stopInCheck();
        return kLostPassMs;
    }
    if (m_restarting) {
        m_restarting = false;
        const qint64 now = m_env.clock.nowMs();
        // A negative entry means that no wait is running and has to stay so; only waits already
        // begun get the new start time.
        for (qint64& since : m_frameWaitSince)
            if (since >= 0)
                since = now;
        if (reCheckPending)
            m_reCheckSince = now;
        if (reDetectWaiting())
            m_reDetectSince = now;
    }
    // Runs ahead of the branches below, so that a loss and return of the board's inputs is also
    // noticed during an alarm stop or a re-check.
    checkInputsBack();
    // An alarm stop comes first, then an open re-check; both return before the triggers, so no new
    // cycle can begin while a verdict is still outstanding.
    if (showState == ShowState::AlarmStop) {
        watchReDetect();
        reDetectStep();
        m_env.timers.stopInCheck();
        return passTail();
    }
    if (reCheckPending) {
        reCheckStep();
        m_env.timers.stopInCheck();
        return passTail();
    }
    doorTriggerStep();
    // The door's detection just above may have ended in an alarm stop, which sets Stopped. Testing
    // after it keeps the same pass from starting something new.
    if (runState == RunState::Stopped) {
        trackStoppedSide();
        m_env.timers.stopInCheck();
        return passTail();
    }

    checkOpenMouldHold();
    // Read once, before the manual trigger can start a count-down itself. A pass that began with a
    // count-down running scans no inputs and drops a simulated one.
    const bool busy = timersBusy();
    if (busy)
        simInput = -1;
    // True means that the manual detection ended in an alarm stop, so the rest of the pass is left
    // out.
    if (manualTriggerStep(busy))
        return passTail();
    externalTriggerStep();
    if (!busy)
        scanInputs();
    return passTail();
}

int InspectionCycle::passTail()
{
    m_env.board.flashOut();
    return kPassMs;
}

void InspectionCycle::watchReDetect()
{
    // All four inputs are read before the condition, whose short-circuit would otherwise leave
    // some of them unread.
    bool edge[4];
    for (int j = 0; j < 4; ++j)
        edge[j] = m_env.board.inTrigger(j);
    const bool in0 = m_env.board.inState(0), in3 = m_env.board.inState(3);
    // Input 1 asks in every case. Input 2 asks as well on a semi-automatic machine, provided the
    // stop is on a slot above 0.
    if (!(edge[1] || simInput == 1 || (curDetect > 0 && m_p->semiAuto && (edge[2] || simInput == 2))))
        return;
    simInput = -1;
    clearNoDetectAll();
    // The side changes when exactly one of the two position inputs is on. With both or neither the
    // position is unclear, and the side in use stays.
    if (m_p->machineType == MachineType::Turntable) {
        if (in0 && !in3)
            curSide = 1;
        else if (in3 && !in0)
            curSide = 0;
    }
    // The panel asks about its edits before it asks the re-detection, once
    // this pass is over and no box is open. Over an open box the
    // re-detection starts now, on the applied parameters; the panel's
    // question follows that box.
    m_doorAsked = true;
    // Ties the request to this stop. alarmStop raises the counter, so a request left from an
    // earlier stop no longer matches in doorReDetectDue.
    m_doorStop = m_alarmStops;
    if (m_env.screen.boxOpen()) {
        startReDetect();
        m_doorAsked = false;
    }
    m_env.screen.clickReDetect();
}

// Only opens the wait; the inspection itself runs in reDetectStep of a pass, once the frames are
// new enough. A refused call changes nothing.
bool InspectionCycle::askReDetect()
{
    if (showState != ShowState::AlarmStop) {
        LOG(WARNING) << "re-detection asked outside an alarm stop: there is nothing to re-detect";
        return false;
    }
    m_doorAsked = false;
    startReDetect();
    return true;
}

// The start time alone is not enough: the stop may have been lifted by other means, or a new one
// begun, with the old time still set. The stop number and the screen state rule that out.
bool InspectionCycle::reDetectWaiting() const
{
    return m_reDetectSince >= 0 && m_reDetectStop == m_alarmStops && showState == ShowState::AlarmStop;
}

bool InspectionCycle::doorReDetectDue() const
{
    return m_doorAsked && m_doorStop == m_alarmStops && showState == ShowState::AlarmStop;
}

// Picks the output withheld while the alarm is inspected again, or -1 for none. The last detection
// is tested first, so a chain with one detection takes Clamp, and comes to Ejector only when
// cutClampOnCavityAlarm is set.
int InspectionCycle::reDetectOutput(int k) const
{
    if (k == lastDetection() && !m_p->cutClampOnCavityAlarm)
        return Clamp;
    if (k == 0 && !m_p->productNoEjectorControl && !m_p->ngEjectorPulseNoAlarm && !m_p->cutEjectorOnProductAlarm)
        return Ejector;
    return -1;
}

// Withholds the output first and then marks the frames, so that the frames waited for are newer
// than the request. A second call starts the wait and the mark again.
void InspectionCycle::startReDetect()
{
    const int out = reDetectOutput(logical(std::clamp(curDetect, 0, 7)));
    if (out >= 0)
        withhold(out);
    m_env.board.flashOut();
    m_reDetectStop = m_alarmStops;
    m_reDetectSince = m_env.clock.nowMs();
    m_env.frames.markFrames(allCameras());
}

void InspectionCycle::reDetectStep()
{
    if (!reDetectWaiting())
        return;
    // As a re-check: with the machine's trigger a camera sends a frame only
    // when triggered, and the newest one is inspected.
    const bool fresh = m_p->externalTrigger || m_env.frames.framesAfterMark(allCameras());
    if (fresh && m_env.frames.camerasReady(curDetect)) {
        // Cleared before the inspection, so that an NG result does not leave the wait open and
        // repeat the re-detection in each following pass.
        m_reDetectSince = -1;
        reDetect();
        return;
    }
    const qint64 now = m_env.clock.nowMs();
    const qint64 waited = now - m_reDetectSince;
    if (waited < kFreshFrameWaitMs)
        return;
    LOG(WARNING) << "re-detection of detection " << curDetect + 1 << ": no fresh frame of every camera for " << waited
                 << " ms; the alarm stop holds";
    // Starting the wait again limits the warning and the report to one per kFreshFrameWaitMs
    // instead of one per pass.
    m_reDetectSince = now;
    m_env.frames.noFreshFrames(waited);
}

void InspectionCycle::reDetect()
{
    const int d = std::clamp(curDetect, 0, 7);
    const int k = logical(d);
    // checkNG looks at every camera, also at those not inspected now. Without this reset an old NG
    // of a camera left out of this mould would hold the alarm.
    resetRun();
    const int out = reDetectOutput(k);
    if (out >= 0)
        withhold(out);
    m_env.board.flashOut();
    // Every camera not left out of this mould, when the detection is on.
    unsigned mask = 0;
    if (m_p->detectEnabled[d])
        for (int c = 0; c < m_cams; ++c)
            if (!m_env.cameras.noDetect(c, d))
                mask |= 1u << c;
    pendingCamMask[k] = mask;
    // Has to come before checkNG, whose resultImages reads the 7: an OK completes the pair of
    // pictures, another NG puts the state back to 3.
    markLifted(mask, d, 7);
    if (mask)
        runCameras(mask, d);
    checkNG();
    m_env.screen.reDetected();
}

// Runs while a re-check is pending. It neither blocks nor polls: each pass looks once whether the
// frames have arrived and otherwise leaves the NG open.
void InspectionCycle::reCheckStep()
{
    const int k = logical(curDetect);
    if (k < 0 || k > 7 || retryLeft[k] <= 0)
        return;
    // A re-check looks at a new frame of every camera, not again at the
    // one that was NG. With the machine's trigger a camera sends a frame
    // only when triggered, and the withheld clamp keeps the mould open: the
    // newest frame is inspected again at once.
    if (m_p->externalTrigger || m_env.frames.framesAfterMark(allCameras())) {
        // Counted down before the inspection, because checkNG takes the value as its budget. With
        // recheckCount 2 the first NG sees 2 and waits, the first re-check sees 1 and waits again,
        // the second sees 0 and its NG is final.
        --retryLeft[k];
        reCheck();
        return;
    }
    const qint64 waited = m_env.clock.nowMs() - m_reCheckSince;
    if (m_reCheckSince >= 0 && waited >= kFreshFrameWaitMs)
        ngStands(k, waited);
}

// Ends a re-check for which no frame came, without inspecting anything: the results of the last
// inspection are decided as final.
void InspectionCycle::ngStands(int k, qint64 waitedMs)
{
    LOG(WARNING) << "re-check of detection " << curDetect + 1 << ": no newer frame for " << waitedMs
                 << " ms; the NG found stands";
    // Zero has to be in place first. cameraNg, withholdForNg and checkNG all take a remaining
    // re-check as a reason to hold back the count, the alarm and the stop.
    retryLeft[k] = 0;
    // What a final NG of these cameras withholds, counts and keeps, on the
    // frame they were found NG on.
    for (int c = 0; c < m_cams; ++c)
        if (!m_env.cameras.cameraOk(c))
            cameraNg(c, curDetect);
    m_env.board.flashOut();
    checkNG();
}

void InspectionCycle::doorTriggerStep()
{
    if (!m_p->doorTriggersDetect || runState == RunState::Stopped)
        return;
    if (!(m_env.board.inTrigger(InputIndex::SafetyDoor) || simInput == 1))
        return;
    simInput = -1;
    // Both sides' cavity slots are prepared, since the slot used depends on the side at the time
    // of the run. State 1 asks resultImages for a new picture.
    for (int c = 0; c < m_cams; ++c) {
        m_env.cameras.clearNoDetect(c, 1);
        imageSaveState[c][1] = 1;
        if (twoSided())
            imageSaveState[c][3] = 1;
    }
    // Set around this one call; alarmStop reads it and withholds the clamp as well when the door's
    // detection finds an NG.
    doorTrigger = true;
    timerUp(multiDetect() ? m_dn - 1 : 1);
    doorTrigger = false;
}

// Follows the side while no detection runs, so that the first cycle after a start uses the right
// slots. A mould side fixed by moldSide is not overruled.
void InspectionCycle::trackStoppedSide()
{
    for (int j = 0; j < 4; ++j) {
        const bool edge = m_env.board.inTrigger(j);
        if (m_p->machineType != MachineType::TwoColor || !edge)
            continue;
        if (j == 2 && m_p->moldSide != 1)
            curSide = 1;
        if (j == 3 && m_p->moldSide != 0)
            curSide = 0;
    }
}

bool InspectionCycle::timersBusy() const
{
    for (int d = 0; d < m_dn; ++d)
        if (m_env.timers.detectTimerRunning(d))
            return true;
    return false;
}

bool InspectionCycle::manualTriggerStep(bool busy)
{
    if (manualTrigReq == m_dn)
        return false;
    const int d = manualTrigReq;
    // Taken off before the checks, so a refused request is dropped and not tried again in the next
    // pass.
    manualTrigReq = m_dn;
    if (d < 0 || d >= m_dn)
        return false;
    // The source of a manual run is negative, -1 for detection 0. It can't be 0, which checkNG
    // reads as "already reported".
    trigSource = -(d + 1);
    if (!manualTaken(d, busy))
        return false;
    cycleStarted = true;
    markCycleTime();
    if (d == 0)
        std::fill(std::begin(groupNg), std::end(groupNg), false);
    // A manual detection gets no re-checks; its NG is final at once.
    retryLeft[0] = retryLeft[1] = 0;
    timerUp(d);
    if (showState != ShowState::AlarmStop)
        return false;
    // The alarm stop has just been entered. The chain withholds the output of its slot; the other
    // types withhold the clamp, and after a product detection the ejector too, unless the set-up
    // leaves the ejector out.
    if (multiDetect()) {
        withhold(slotOutput(curDetect, m_dn));
    } else if (!m_p->okNgPulses) {
        withhold(Clamp);
        if (d == 0 && !m_p->productNoEjectorControl && !m_p->ngEjectorPulseNoAlarm)
            withhold(Ejector);
    }
    return true;
}

// For two-sided types an enabled slot on either side will do. A chain at rest on its last slot
// accepts any detection, one standing on step 1 of 4 accepts only 1, and neither does while a
// count-down runs.
bool InspectionCycle::manualTaken(int d, bool busy) const
{
    if (twoSided())
        return m_p->detectEnabled[d] || (d + 2 < 8 && m_p->detectEnabled[d + 2]);
    if (multiDetect())
        return (d == chainStep || chainStep == m_dn - 1) && !busy;
    return m_p->detectEnabled[d];
}

void InspectionCycle::externalTriggerStep()
{
    if (!m_p->externalTrigger)
        return;
    // With 2 cameras the mask is 3. Bits of cameras beyond the configured number are ignored in
    // the comparison, but cleared along with the rest.
    const unsigned all = m_cams ? (1u << m_cams) - 1 : 0;
    if (m_cams == 0 || (trigImageMask & all) == all) {
        trigImageMask = 0;
        // A complete set of frames stands for input 0, so scanInputs handles it like a mould that
        // opened. Without cameras this happens in every pass that gets here.
        simInput = 0;
    }
}

void InspectionCycle::markCycleTime()
{
    const qint64 now = m_env.clock.nowTenths();
    cycleTime = now - lastTrigTime;
    lastTrigTime = now;
}

void InspectionCycle::clearNoDetectAll()
{
    for (int c = 0; c < m_cams; ++c)
        for (int d = 0; d < m_dn; ++d)
            m_env.cameras.clearNoDetect(c, d);
}

// Takes the level at the end of the debounce time: an input that has dropped again is not
// confirmed. The confirmed one is handled by a later scanInputs, not here.
void InspectionCycle::debounceElapsed(int input)
{
    if (input >= 0 && input < kInputs) {
        inputConfirmed[input] = m_env.board.inState(input);
        m_debouncing &= ~(1u << input);
    }
}

void InspectionCycle::scanInputs()
{
    for (int j = 0; j < kInputs; ++j) {
        bool now = false;
        if (m_env.board.inTrigger(j)) {
            // A new edge during the debounce starts the time again. debounceTime counts tenths, so
            // 3 waits 300 ms; zero or less accepts the edge at once.
            m_env.timers.stopDebounce(j);
            m_debouncing &= ~(1u << j);
            if (m_p->debounceTime <= 0) {
                now = true;
            } else {
                m_env.timers.startDebounce(j, m_p->debounceTime * 100);
                m_debouncing |= 1u << j;
            }
        }
        if (!(now || inputConfirmed[j] || chainTrigInput == j || simInput == j))
            continue;
        // False ends the scan for this pass, after an alarm stop, after a chain detection that ran
        // at once, or when the chain expects another input.
        if (!handleInput(j))
            return;
    }
}

bool InspectionCycle::handleInput(int j)
{
    const int type = m_p->machineType;
    inputConfirmed[j] = false;
    simInput = -1;
    // One more than the input, so that input 0 remains distinct from 0, "nothing to report".
    trigSource = j + 1;

    bool start = false;
    switch (type) {
    case MachineType::Turntable:
        // Either position input opens a cycle on a turntable, unless moldSide limits the machine
        // to the other side.
        start = (j == 0 && m_p->moldSide != 1) || (j == 3 && m_p->moldSide != 0);
        break;
    case MachineType::MultiDetect:
        // Input 0 opens a new chain only when no step is carried over and the last detection of
        // the chain before is no longer owed.
        start = j == 0 && chainTrigInput == -1 && pendingCamMask[m_dn - 1] == 0;
        break;
    default:
        start = j == 0;
    }
    if (start)
        cycleStart(j);

    if (type == MachineType::MultiDetect) {
        if (!chainStepFor(j))
            return false;
        if (m_skip)
            return true;
        return delayStart(j);
    }

    // With no cavity detection owed, the input starts no count-down here. Later edges in the same
    // opening thus do not inspect it again.
    if (pendingCamMask[1] == 0)
        return true;
    if (rearmsCavity(j)) {
        rearmCavity();
        if (pendingCamMask[1] == 0)
            return true;
    }
    return delayStart(j);
}

// Not a pure test: on a two-colour machine it also sets the side, input 2 giving side 1 and input
// 3 side 0. It has to run before delayStart, which picks the slots by that side.
bool InspectionCycle::rearmsCavity(int j)
{
    const int type = m_p->machineType;
    if (type == MachineType::TwoColor) {
        if (j == 2 && m_p->moldSide != 1) {
            curSide = 1;
            return true;
        }
        if (j == 3 && m_p->moldSide != 0) {
            curSide = 0;
            return true;
        }
        return false;
    }
    return j == 2
           && ((m_p->semiAuto && (type == MachineType::Standard || type == MachineType::AutoParts))
               || type == MachineType::Turntable);
}

// Makes every camera owe the cavity detection afresh when it is enabled on either side; delayStart
// checks the slot of the current side later.
void InspectionCycle::rearmCavity()
{
    pendingCamMask[1] = 0;
    for (int c = 0; c < m_cams; ++c) {
        for (int d = 0; d < m_dn; ++d)
            m_env.cameras.clearNoDetect(c, d);
        if (m_p->detectEnabled[1] || (twoSided() && m_p->detectEnabled[3]))
            pendingCamMask[1] |= 1u << c;
    }
    if (!m_p->okNgPulses) {
        // With a pre-cut the clamp is left as it is here, and timerUp withholds it during the
        // count-down.
        if (!m_p->preCutClamp)
            withhold(Clamp);
        m_env.board.flashOut();
    }
}

// Writes up to two inputs, so the caller's array needs room for both, and returns how many are
// valid. The chain type has none, which switches off the open-mould handling in all callers.
int InspectionCycle::startInputs(int inputs[2]) const
{
    switch (m_p->machineType) {
    case MachineType::MultiDetect:
        return 0;
    case MachineType::Turntable: {
        int n = 0;
        if (m_p->moldSide != 1)
            inputs[n++] = InputIndex::MouldOpen;
        if (m_p->moldSide != 0)
            inputs[n++] = InputIndex::Spare;
        return n;
    }
    default:
        inputs[0] = InputIndex::MouldOpen;
        return 1;
    }
}

bool InspectionCycle::startInputActive() const
{
    int in[2];
    const int n = startInputs(in);
    for (int i = 0; i < n; ++i)
        if (m_env.board.inLevel(in[i]))
            return true;
    return false;
}

void InspectionCycle::checkInputsBack()
{
    const bool known = m_env.board.inputsKnown();
    // Acts on the change from unknown to known alone. While nothing changes, the flag is just
    // brought up to date.
    if (!known || !m_inputsUnknown) {
        m_inputsUnknown = !known;
        return;
    }
    // The board's line is back: the machine may have closed and opened the
    // mould meanwhile. At rest, an open mould is inspected before the clamp
    // is given, as at a start; anything under way goes on (its signals are
    // withheld), and an alarm stop's re-detection decides its own opening.
    m_inputsUnknown = false;
    if (!underWay()) {
        holdOpenMould();
        m_env.board.flashOut();
    }
}

// True as long as something may still lead to a decision: a count-down, a debounce, a carried or
// simulated input, or cameras still owed. An existing hold counts too, since the open mould is
// then already dealt with.
bool InspectionCycle::underWay() const
{
    if (runState != RunState::Detecting || showState == ShowState::AlarmStop || reCheckPending || openMouldHold
        || simInput != -1 || forcedDetect != -1 || chainTrigInput != -1 || manualTrigReq != m_dn || m_debouncing
        || timersBusy())
        return true;
    for (int d = 0; d < m_dn; ++d)
        if (pendingCamMask[d])
            return true;
    for (bool confirmed : inputConfirmed)
        if (confirmed)
            return true;
    return false;
}

void InspectionCycle::holdOpenMould()
{
    int in[2];
    const int n = startInputs(in);
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        m_env.board.rearmInput(in[i]);
    // Unknown inputs are treated like an open mould: the clamp stays withheld until a pass knows
    // better.
    if (!m_env.board.inputsKnown() || startInputActive()) {
        withhold(Clamp);
        openMouldHold = true;
    }
}

void InspectionCycle::checkOpenMouldHold()
{
    if (!openMouldHold || !m_env.board.inputsKnown() || startInputActive())
        return;
    // Closed after all (or it closed before its opening was confirmed): the
    // clamp is given as at a start with the mould closed.
    openMouldHold = false;
    // Where the clamp is given for a limited time after an OK, the end of the hold does not give
    // it; that is left to the next OK.
    if (!(m_p->cutClampTimedAfterOk && m_p->clampPulse > 0)) {
        giveBack(Clamp);
        m_env.board.flashOut();
    }
}

void InspectionCycle::cycleStart(int j)
{
    const bool multi = m_p->machineType == MachineType::MultiDetect;
    openMouldHold = false;
    markCycleTime();
    // The first cycle after a warning takes the box away and starts no time-out; the cycle after
    // it does so again.
    if (warnShown) {
        warnShown = false;
        m_env.feedback.hideWarning();
    } else if (m_p->inputTimeout > 0) {
        // Seconds become milliseconds; the conversion before the product keeps a large setting
        // from overflowing an int.
        m_env.timers.startInCheck(qint64(m_p->inputTimeout) * 1000);
    }
    // Whatever the cycle before still owed is dropped here, so its missing detections do not run
    // on the new opening.
    for (int d = 0; d < m_dn; ++d)
        pendingCamMask[d] = 0;
    m_env.board.clearDoorOpened();
    std::fill(std::begin(groupNg), std::end(groupNg), false);
    retryLeft[0] = 0;
    // Re-checks are for the cavity detection. The product detection and the pulse mode decide on
    // their first result, and the chain gets none at all.
    retryLeft[1] = m_p->okNgPulses ? 0 : std::max(0, int(m_p->recheckCount));
    if (multi)
        std::fill(std::begin(retryLeft), std::end(retryLeft), 0);
    for (int c = 0; c < m_cams; ++c) {
        for (int d = 0; d < m_dn; ++d) {
            if (!m_p->detectEnabled[d])
                continue;
            // Slots of both sides fall together on one detection: slots 1 and 3 both set bits in
            // entry 1. Three cameras give the mask 7.
            pendingCamMask[multi ? d : (d & 1)] |= 1u << c;
            m_env.cameras.clearNoDetect(c, d);
            imageSaveState[c][d] = 1;
        }
        shotCountPending[c] = ngCountPending[c] = true;
    }
    if (!m_p->okNgPulses && !multi) {
        if (!m_p->preCutClamp && !m_p->cutClampOnCavityAlarm)
            withhold(Clamp);
        // With ejector pulses or a cut on alarm, the ejector and the groups start out given and an
        // NG takes them away. Otherwise the ejector is withheld from the start and the product's
        // OK gives it back.
        if (pendingCamMask[0]) {
            if (m_p->ngEjectorPulseNoAlarm || m_p->cutEjectorOnProductAlarm) {
                giveBack(Ejector);
                for (int g = 0; g < 4; ++g)
                    giveBack(Group1 + g);
            } else if (!m_p->productNoEjectorControl) {
                withhold(Ejector);
            }
        }
        m_env.board.flashOut();
    }
    if (m_p->machineType == MachineType::Turntable)
        curSide = j == 0 ? 1 : 0;
}

// Starts the count-down of each detection waiting for this input, or runs it at once when it has
// no delay. False tells scanInputs to stop.
bool InspectionCycle::delayStart(int j)
{
    const int type = m_p->machineType;
    const bool multi = type == MachineType::MultiDetect;
    const int n = twoSided() ? 2 : m_dn;
    for (int d = 0; d < n; ++d) {
        // On side 0 detection 1 uses slot 3. The slot decides whether it is enabled, while trigger
        // input, delay and timer are shared by both sides.
        const int s = twoSided() ? (curSide == 1 ? d : d + 2) : d;
        if (!m_p->detectEnabled[s] || m_env.timers.detectTimerRunning(d))
            continue;
        const int t = m_p->detectTrigInput[d];
        bool match = false;
        switch (type) {
        case MachineType::TwoColor:
            match = t == j || (t == DetectionPlan::kEitherSideInput && (j == 2 || j == 3));
            break;
        case MachineType::Turntable:
            match = t == j || (t == DetectionPlan::kEitherSideInput && (j == 0 || j == 3));
            break;
        case MachineType::MultiDetect:
            match = t == j && pendingCamMask[d] != 0;
            break;
        default:
            // The cavity detection left over after a lifted product alarm runs on any input. Its
            // delay begins now, so the sum from the product detection is reset first.
            if (forcedDetect == d) {
                lastDelay = 0;
                forcedDetect = -1;
                match = true;
            } else {
                match = t == j;
            }
        }
        if (!match)
            continue;
        if (multi)
            chainStep = d;
        const int own = std::max(0, int(m_p->trigInDelay[d]));
        // In automatic mode a later detection waits on top of the one before: delays of 5 and 10
        // tenths end after 5 and 15. In the other cases its own delay counts alone.
        if ((type == MachineType::Standard || type == MachineType::AutoParts) && d > 0
            && !m_p->semiAuto && m_p->enableFirstDetect)
            lastDelay += own;
        else
            lastDelay = own;
        m_frameWaitSince[d] = -1;
        if (own != 0) {
            remainTenths[d] = lastDelay;
            m_env.timers.startDetectTimer(d);
        } else {
            framesForgotten = true;
            remainTenths[d] = 0;
            timerUp(d);
            // Leaves without clearing chainTrigInput, because the OK just decided may have set it
            // for the next chain step.
            if (runState == RunState::Stopped || multi)
                return false;
        }
        if (multi)
            break;
    }
    chainTrigInput = -1;
    m_env.screen.repaint();
    return true;
}

// Moves the chain to its next slot when the input fits and cuts the outputs of a row just entered.
// False means that the chain waits for another input; m_skip means that no chain is running and
// the scan may go on.
bool InspectionCycle::chainStepFor(int j)
{
    m_skip = false;
    const int* trig = m_p->detectTrigInput;
    // Without a carried input, the next slot with a trigger has to be waiting for this one. At
    // step 0 with inputs {0, 2} a further input 0 is turned down.
    if (chainTrigInput == -1) {
        int g = 8;
        for (int i = chainStep + 1; i < 8; ++i)
            if (trig[i] != -1) {
                g = i;
                break;
            }
        if (g < m_dn && g != 0 && trig[g] != j)
            return false;
    }
    // Any board input can trigger a chain step, also one whose index is
    // above the number of detections.
    if (pendingCamMask[m_dn - 1] == 0) {
        m_skip = true;
        return true;
    }
    const int* row = m_p->detectRowCopy;
    int next = -1;
    for (int r = chainStep + 1; r < m_dn; ++r)
        if (row[r] != -1) {
            next = r;
            break;
        }
    if (next == -1)
        next = 0;
    const int o = row[next];
    // Outputs are cut on entering another row, or when input 0 begins the chain again. From slot 1
    // to 2 in rows {0, 0, 1, 1}, mode 1 withholds slots 2 and 3. A row without a valid number gets
    // mode 2, which cuts nothing.
    if (row[chainStep] != o || (j == 0 && chainStep == m_dn - 1)) {
        const int mode = (o >= 0 && o < 8) ? m_p->rowCutMode[o] : 2;
        const unsigned cut = rowCutMask(row, m_dn, next, mode);
        for (int k = 0; k < m_dn; ++k)
            if ((cut & (1u << k)) && (k != 0 || m_p->enableFirstDetect))
                withhold(slotOutput(k, m_dn));
    }
    chainStep = next;
    return true;
}

// ---- the count-down ----

void InspectionCycle::timerUp(int d)
{
    // One tick of a count-down, or a direct call for an immediate run. A value of 5 runs on the
    // fifth tick: four ticks bring it down to 1 and the next one inspects; 0 inspects in the same
    // call.
    if (d < 0 || d >= m_dn)
        return;
    const int last = lastDetection();
    // preCutClamp is the lead in tenths: with a delay of 10 and a lead of 3 the clamp is withheld
    // from the tick that finds 3 left. It comes before the decrement, so a short or zero delay
    // withholds it too.
    if (d == last && m_p->preCutClamp > 0 && m_p->preCutClamp < 100 && !m_p->okNgPulses
        && m_p->preCutClamp >= remainTenths[d]) {
        withhold(Clamp);
        m_env.board.flashOut();
    }
    if (remainTenths[d] > 1) {
        --remainTenths[d];
        m_env.screen.repaintCountDown();
        return;
    }
    if (!m_env.frames.camerasReady(d)) {
        // No decision on an old frame: while a camera is lost or has sent
        // nothing since the count-down began, the detection waits at its
        // last tick; the withheld signals stay withheld meanwhile. A camera
        // that stays silent for longer is handled as a lost one.
        remainTenths[d] = 1;
        if (!m_env.timers.detectTimerRunning(d))
            m_env.timers.startDetectTimer(d);
        const qint64 now = m_env.clock.nowMs();
        // The first tick without ready cameras notes the time, later ones compare with it. After a
        // report the entry returns to -1, so a detection still waiting reports again after another
        // full wait.
        if (m_frameWaitSince[d] < 0)
            m_frameWaitSince[d] = now;
        else if (!m_restarting && now - m_frameWaitSince[d] >= kFreshFrameWaitMs) {
            const qint64 waited = now - m_frameWaitSince[d];
            m_frameWaitSince[d] = -1;
            m_env.frames.noFreshFrames(waited);
        }
        return;
    }
    m_frameWaitSince[d] = -1;
    m_env.timers.stopDetectTimer(d);
    remainTenths[d] = 0;
    // Set before the evaluation, since a final NG in it clears the entry again once its messages
    // are sent.
    netReportPending[logical(d)] = 1;
    // The interrupted cycle's cavity detection runs now, whatever started
    // it (its delay, the door, a manual trigger): the next cycle's keeps
    // its own delay.
    if (d == forcedDetect)
        forcedDetect = -1;
    evaluateDetection(d);
    m_env.records.detectionDone(d, d == last);
    // Only a last detection that passed feeds the template update: no stop and no re-check may be
    // open. The rebuild itself waits for timerShow.
    if (d == last && showState != ShowState::AlarmStop && reCheckPending == 0
        && m_p->templateAutoUpdate && m_p->machineType == MachineType::AutoParts) {
        reShapeReq = true;
        for (int c = 0; c < m_cams; ++c)
            m_env.templates.saveReTrainImage(c, 1);
    }
}

// ---- evaluation ----

unsigned InspectionCycle::allCameras() const
{
    unsigned all = 0;
    for (int c = 0; c < m_cams; ++c)
        all |= 1u << c;
    return all;
}

void InspectionCycle::evaluateDetection(int d)
{
    runCameras(allCameras(), d);
    checkNG();
}

// Inspects one camera without a decision: outputs of an NG are withheld, but no alarm stop or
// result follows until checkNG is called.
void InspectionCycle::runAlgorithm(int c, int d)
{
    if (c >= 0 && c < m_cams)
        runCameras(1u << c, d);
}

void InspectionCycle::runCameras(unsigned mask, int d)
{
    if (d < 0 || d > 7)
        return;
    // The side in use replaces the one in the number: on side 0 both 1 and 3 become slot 3, on
    // side 1 both become slot 1. Callers that mean a given slot have to set curSide first, as
    // reCheck does.
    int s = d;
    if (twoSided())
        s = (d >= 2 ? d - 2 : d) + (curSide == 0 ? 2 : 0);
    const int k = logical(s);
    // checkNG takes no argument and decides on curDetect, so it has to be set even when the mask
    // is empty.
    curDetect = s;
    for (int c = 0; c < m_cams; ++c)
        if (mask & (1u << c)) {
            pendingCamMask[k] &= ~(1u << c);
            m_env.frames.saveOriginal(c, s);
        }
    if (runState == RunState::Resampling)
        takeResamples(mask, s);
    else
        inspect(mask, s);
}

void InspectionCycle::takeResamples(unsigned mask, int s)
{
    for (int c = 0; c < m_cams; ++c) {
        if (!(mask & (1u << c)) || !m_env.templates.resamplePending(c, s))
            continue;
        m_env.templates.takeResample(c, s, m_p->detectEnabled[s] != 0);
        // Asked after each camera, as takeResample clears its flag: the camera that takes the last
        // open one ends the re-sampling.
        if (!resamplesLeft())
            resamplingDone();
    }
    for (int c = 0; c < m_cams; ++c)
        if (mask & (1u << c))
            m_env.frames.frameShown(c);
}

bool InspectionCycle::resamplesLeft() const
{
    for (int c = 0; c < m_cams; ++c)
        for (int d = 0; d < m_dn; ++d)
            if (m_p->detectEnabled[d] && m_env.templates.resamplePending(c, d))
                return true;
    return false;
}

void InspectionCycle::resamplingDone()
{
    // startDetect resets the outputs and sets Detecting. The clamp and the Resampling state
    // therefore have to be set after it, or both would be lost.
    startDetect(false);
    if (!m_p->okNgPulses) {
        withhold(Clamp);
        m_env.board.flashOut();
    }
    runState = RunState::Resampling;
    m_env.screen.openSetupAfterResample();
}

void InspectionCycle::inspect(unsigned mask, int s)
{
    m_env.cameras.evaluate(mask, s, trigSource);
    bool counted = false;
    for (int c = 0; c < m_cams; ++c) {
        if (!(mask & (1u << c)))
            continue;
        // The call stands left of the ||, so it also runs when an earlier camera has already
        // changed a counter.
        if (!m_env.cameras.cameraOk(c))
            counted = cameraNg(c, s) || counted;
        // The flag makes it one shot per camera and cycle, however many detections and re-checks
        // follow.
        if (shotCountPending[c]) {
            m_env.records.countShot(c);
            shotCountPending[c] = false;
            counted = true;
        }
        m_env.board.flashOut();
        m_env.frames.frameShown(c);
    }
    // "count.txt" follows every change of its counters: an end before the
    // cycle's OK (an alarm stop's) keeps them.
    if (counted)
        m_env.records.countWrite();
}

// Handles one NG camera and returns whether the NG counter changed, so that the caller writes the
// counts. While re-checks remain neither the count nor the recent-NG picture is taken, as the next
// frame may still be OK.
bool InspectionCycle::cameraNg(int c, int s)
{
    const int k = logical(s);
    const bool noBudget = retryLeft[k] == 0;
    withholdForNg(k);
    bool counted = false;
    if (ngCountPending[c] && noBudget) {
        m_env.records.countNg(c);
        ngCountPending[c] = false;
        counted = true;
    }
    // Groups add up over the cameras until the next cycle start: a value of 5 marks groups 0 and
    // 2, and a later camera can only add to them.
    if (k == 0 && m_p->ngEjectorPulseNoAlarm) {
        const int g = m_env.cameras.ngGroups(c, s);
        for (int i = 0; i < 4; ++i)
            if (g & (1 << i))
                groupNg[i] = true;
    }
    if (imageSaveState[c][s] == 1 && noBudget)
        m_env.frames.keepRecentNg(c, s);
    return counted;
}

// Clamp and ejector are withheld already on an NG that will be re-checked, the alarm only on a
// final one. The pulse mode sets its outputs in pulseDecision instead.
void InspectionCycle::withholdForNg(int k)
{
    const bool noBudget = retryLeft[k] == 0;
    if (m_p->okNgPulses)
        return;
    if (multiDetect()) {
        if (!(k == 0 && m_p->ngEjectorPulseNoAlarm))
            withhold(Alarm);
    } else if (k == 0) {
        if (!m_p->productNoEjectorControl && !m_p->ngEjectorPulseNoAlarm) {
            withhold(Ejector);
            if (!m_p->preCutClamp && !m_p->cutClampOnCavityAlarm)
                withhold(Clamp);
        }
        if (!m_p->ngEjectorPulseNoAlarm && noBudget)
            withhold(Alarm);
    } else if (k == 1) {
        // With a pre-cut the clamp is not withheld again while a re-check is left; the final NG
        // withholds it in any case.
        if (!(m_p->preCutClamp && retryLeft[1] != 0))
            withhold(Clamp);
        if (noBudget)
            withhold(Alarm);
    } else if (noBudget) {
        withhold(Alarm);
    }
}

void InspectionCycle::computeChainInput()
{
    chainTrigInput = nextChainInput(m_p->detectTrigInput, chainStep);
}

// Decides on the results the cameras hold now; it inspects nothing itself. An inspection of all
// cameras, a re-check and a re-detection all end here, and one camera still NG makes the whole
// detection NG.
void InspectionCycle::checkNG()
{
    if (m_env.screen.fromTrain())
        return;
    const int k = logical(curDetect);
    if (k < 0 || k > 7)
        return;
    const bool ng = blinkNgCameras();
    // Copied first, because lifting an alarm calls startDetect, which sets the budgets to zero
    // before the pictures are handled.
    const int budget = retryLeft[k];
    if (k == lastDetection())
        m_lastDecisionOk = !ng;
    // An NG that will be re-checked keeps its trigger source, so the final result is reported
    // under the input that started it.
    if (budget == 0 && trigSource != 0)
        reportRegions(ng);
    const bool pulseMode = m_p->okNgPulses || (k == 0 && m_p->ngEjectorPulseNoAlarm);
    if (ng)
        decideNg(k, budget);
    else
        decideOk(k);

    // Cleared after the decision, as giveBackOnOk needs it to tell a manual run from a chain step.
    cycleStarted = false;
    showResult(ng, pulseMode);
    cutEjectorAfterCavityOk(k, ng);
    startPulses(k, ng);
    resultImages(k, budget, pulseMode);
    // An NG that stops the machine keeps its pictures here, since the lift still adds to them.
    if (!ng || m_p->okNgPulses) {
        handOffImages();
        if (k == lastDetection() && !endOfCycle())
            return;
    }
    // The regions of an NG that waits for its re-check are kept: should no
    // re-check come, they are the regions of the NG that stands.
    if (m_p->cntNetEnable && !reCheckPending)
        m_env.link.clearRois();
}

bool InspectionCycle::blinkNgCameras()
{
    bool ng = false;
    for (int c = 0; c < m_cams; ++c)
        if (!m_env.cameras.cameraOk(c)) {
            m_env.cameras.blinkView(c);
            ng = true;
        }
    return ng;
}

void InspectionCycle::reportRegions(bool ng)
{
    if (m_env.link.linkConnected())
        m_env.link.statisticsOnce(ng, trigSource);
    // Zero blocks a second report, should checkNG run again on the same results.
    trigSource = 0;
    m_env.link.clearRois();
}

void InspectionCycle::decideOk(int k)
{
    if (m_p->okNgPulses) {
        pulseDecision(false);
        return;
    }
    giveBackOnOk(k);
    reCheckPending = 0;
    m_env.board.flashOut();
    // A product OK with ejector pulses lifts nothing: a product NG causes no stop in that mode, so
    // the stop belongs to another detection.
    if (showState == ShowState::AlarmStop && !(k == 0 && m_p->ngEjectorPulseNoAlarm))
        liftAlarm(k);
}

void InspectionCycle::giveBackOnOk(int k)
{
    if (multiDetect()) {
        // The output follows chainStep. After a manual run no input is carried over, so the chain
        // does not go on by itself.
        giveBack(slotOutput(chainStep, m_dn));
        if (cycleStarted)
            cycleStarted = false;
        else
            computeChainInput();
    } else if (k == 1) {
        // While the models wait to be rebuilt, the cavity's OK does not give the clamp.
        if (!reTrain)
            giveBack(Clamp);
    } else if (k == 0) {
        if (!m_p->productNoEjectorControl && !m_p->ngEjectorPulseNoAlarm)
            giveBack(Ejector);
    }
}

// Sets all three signals as one result. After clampPulse tenths, 5 being 500 ms,
// outTimerNotAllowClose gives them back; with zero they stay until the next decision.
void InspectionCycle::pulseDecision(bool ng)
{
    if (ng) {
        withhold(Clamp);
        giveBack(Ejector);
        withhold(Alarm);
    } else {
        giveBack(Clamp);
        withhold(Ejector);
        giveBack(Alarm);
    }
    m_env.board.flashOut();
    if (m_p->clampPulse > 0)
        m_env.pulses.startNotAllowCloseTimer(m_p->clampPulse * 100);
}

void InspectionCycle::decideNg(int k, int budget)
{
    // The messages go out before the stop, while the results and curDetect still belong to this
    // NG.
    if (budget == 0)
        announceFinalNg(k);
    if (m_p->okNgPulses) {
        pulseDecision(true);
        return;
    }
    // A product NG with ejector pulses, or an NG found during the alarm
    // stop, stops nothing.
    if ((k == 0 && m_p->ngEjectorPulseNoAlarm) || showState == ShowState::AlarmStop)
        return;
    if (budget > 0)
        reCheckLater();
    else
        alarmStop(k);
}

void InspectionCycle::announceFinalNg(int k)
{
    if (m_env.link.linkUsable() && m_env.link.linkConnected())
        reportFinalNg(k);
    // The sound repeats for an alarm that waits for the operator and plays once in pulse mode,
    // where nothing is waiting.
    if (m_p->screenSound)
        m_env.feedback.alarmSound(m_p->okNgPulses == 0);
}

void InspectionCycle::reportFinalNg(int k)
{
    netReportPending[k] = 0;
    if (m_p->recordNgVideo && m_p->videoType)
        m_env.link.saveNgVideo(1, 1);
    // The message carries the sum over the NG cameras: 2 and 3 regions are reported as 5.
    if (m_p->alarmSms) {
        int n = 0;
        for (int c = 0; c < m_cams; ++c)
            if (!m_env.cameras.cameraOk(c))
                n += m_env.cameras.ngRegionCount(c, k);
        m_env.link.telInfo(k, n);
    }
    for (int c = 0; c < m_cams; ++c)
        if (!m_env.cameras.cameraOk(c))
            m_env.link.statisticsItems(c, curDetect);
    m_env.link.statistics();
}

void InspectionCycle::reCheckLater()
{
    if (!multiDetect())
        reCheckPending = 1;
    // Marks the frames at the moment of the NG; reCheckStep needs a newer one from each camera
    // before it inspects again.
    m_env.frames.markFrames(allCameras());
    alarmTime = m_reCheckSince = m_env.clock.nowMs();
}

void InspectionCycle::showResult(bool ng, bool pulseMode)
{
    if ((ng && !pulseMode) || !(showState == ShowState::Live || showState == ShowState::Result)
        || m_env.screen.settingsVisible())
        return;
    showState = ShowState::Result;
    m_env.pulses.startShowTimer(2000);
    // timerShow moves curDetect on only if it still equals this value, so a detection that ran
    // meanwhile is not skipped.
    shownDetect = curDetect;
    m_env.screen.repaint();
    const bool ngLamp = m_p->okNgPulses && ng;
    m_env.feedback.lamp(6, ngLamp ? 0 : 1);
    m_env.feedback.lamp(7, ngLamp ? 1 : 0);
}

// Takes the ejector away once the cavity is found OK, so that it is not left given while the mould
// closes. The next product OK gives it back.
void InspectionCycle::cutEjectorAfterCavityOk(int k, bool ng)
{
    if (k == 1 && !ng && m_p->detectEnabled[0] && m_p->cutEjectorWhenClamp
        && !m_p->productNoEjectorControl && !m_p->ngEjectorPulseNoAlarm) {
        withhold(Ejector);
        m_env.board.flashOut();
    }
}

// Pulse settings count tenths, 20 giving 2000 ms. After an OK the timer ends the time for which
// the signal is given; zero starts no timer.
void InspectionCycle::startPulses(int k, bool ng)
{
    if (k == 0 && m_p->ngEjectorPulseNoAlarm) {
        if (ng)
            ejectNgGroups();
        else if (m_p->cutEjectorTimedAfterOk && m_p->ejectorPulse > 0)
            m_env.pulses.startNotAllowThimbleTimer(m_p->ejectorPulse * 100);
        return;
    }
    if (ng)
        return;
    if (m_p->cutClampTimedAfterOk && k == 1 && m_p->clampPulse > 0)
        m_env.pulses.startNotAllowCloseTimer(m_p->clampPulse * 100);
    if (m_p->cutEjectorTimedAfterOk && k == 0 && m_p->ejectorPulse > 0)
        m_env.pulses.startNotAllowThimbleTimer(m_p->ejectorPulse * 100);
}

// Signals the groups collected in this cycle; outTimerOutNG ends the pulse. As no alarm stop
// follows, the chain has to be carried on here just as after an OK.
void InspectionCycle::ejectNgGroups()
{
    for (int i = 0; i < 4; ++i)
        if (groupNg[i])
            withhold(Group1 + i);
    if (!m_p->productNoEjectorControl)
        withhold(Ejector);
    m_env.board.flashOut();
    if (m_p->ejectorPulse > 0)
        m_env.pulses.startOutNgTimer(m_p->ejectorPulse * 100);
    if (multiDetect())
        computeChainInput();
}

// Goes over all slots, not just the current one, so pictures kept from earlier detections of the
// cycle leave too. The state returns to 0, which prevents a second request; pictures waiting for a
// lift are left alone.
void InspectionCycle::handOffImages()
{
    for (int c = 0; c < m_cams; ++c)
        for (int d = 0; d < m_dn; ++d) {
            int& st = imageSaveState[c][d];
            if (st == 10)
                m_env.images.requestSavePair(c, d);
            else if (st == 2)
                m_env.images.requestSave(c, d, 1);
            else if (st == 9)
                m_env.images.requestSave(c, d, 0);
            if (st == 2 || st == 9 || st == 10)
                st = 0;
        }
}

// False means that the regions are already dropped for want of a relay, and checkNG has nothing
// more to do.
bool InspectionCycle::endOfCycle()
{
    if (!m_p->cntNetEnable)
        return true;
    if (!m_env.link.linkConnected()) {
        m_env.link.clearRois();
        return false;
    }
    m_env.link.statistics();
    return true;
}

// Moves each picture on from state 1: to 2 for an OK, 9 for an NG in pulse mode, 3 for one that
// waits, or 0 when the writer keeps none of that kind. With re-checks left it remains 1 and the
// next result decides.
void InspectionCycle::resultImages(int k, int budget, bool pulseMode)
{
    const int s = curDetect;
    if (s < 0 || s > 7)
        return;
    // The folder limits the writer keeps, taken at start-up: a changed
    // setting counts after the restart, for the writer and here alike.
    for (int c = 0; c < m_cams; ++c) {
        int& st = imageSaveState[c][s];
        const bool ok = m_env.cameras.cameraOk(c);
        if (st == 1 && ok) {
            if (m_env.images.keepsOkPictures() && (k > 0 || m_p->saveProductOkRecord)) {
                st = 2;
                m_env.images.saveFailImage(c, s, 1);
            } else {
                st = 0;
            }
        } else if (st == 1) {
            if (!m_env.images.keepsNgPictures()) {
                st = 0;
            } else if (budget == 0) {
                st = pulseMode ? 9 : 3;
                m_env.images.saveFailImage(c, s, 0);
                // Waiting for the operator: on disk now, so that an end
                // before the lift keeps it.
                if (st == 3)
                    m_env.images.keepWaiting(c, s);
            }
        }
        if (st == 4 || st == 5) {
            m_env.images.updateFailImage(c, s, 0);
        } else if (st == 7) {
            // An OK re-detection adds the mark to the NG picture and makes the OK picture beside
            // it. Another NG is waiting again, hence 3.
            if (ok) {
                m_env.images.updateFailImage(c, s, 0);
                m_env.images.saveFailImage(c, s, 1);
                m_env.images.updateFailImage(c, s, 1);
            } else {
                st = 3;
            }
        }
    }
}

void InspectionCycle::alarmStop(int)
{
    if (doorTrigger) {
        withhold(Clamp);
        m_env.board.flashOut();
    }
    m_env.feedback.wakeScreen();
    // Ends running count-downs first, so that no detection comes due behind the alarm screen.
    setStopDetect();
    // Frames the machine triggers from now on serve the stop's re-detection,
    // no cycle.
    trigImageMask = 0;
    // A new number makes any re-detection asked during an earlier stop void.
    ++m_alarmStops;
    showState = ShowState::AlarmStop;
    m_env.screen.enterAlarmStop();
    reCheckPending = 0;
    m_env.feedback.lamp(6, 0);
    m_env.feedback.lamp(7, 1);
    alarmRecord();
    alarmTime = m_env.clock.nowMs();
}

void InspectionCycle::alarmRecord()
{
    QString text;
    for (int c = 0; c < m_cams; ++c)
        if (!m_env.cameras.cameraOk(c))
            text += LanStr(151).arg(c + 1);
    // Takes off the last character of the joined camera texts; on an empty text it does nothing.
    text.chop(1);
    m_env.records.record(text + LanStr(152));
}

// Ends the stop after an OK. Chain and product alarms resume the interrupted cycle with its other
// outputs and owed cameras intact; a cavity alarm starts over through startDetect, as nothing is
// left to inspect.
void InspectionCycle::liftAlarm(int k)
{
    const int type = m_p->machineType;
    m_env.screen.leaveAlarmStop();
    // The next cycle starts on frames triggered after the lift.
    trigImageMask = 0;
    auto lift = [&](bool ejector) {
        giveBack(Alarm);
        if (ejector)
            giveBack(Ejector);
        m_env.board.flashOut();
        showState = ShowState::Live;
        resetRun();
        runState = RunState::Detecting;
        m_env.screen.detectingChanged(true);
    };
    if (type == MachineType::MultiDetect) {
        lift(false);
    } else if (k == 1) {
        startDetect(false); // the re-detection decided
    } else {
        lift(true);
        // The cavity detection of this opening is still owed, but the mould gives no new edge for
        // it. The simulated input makes the next scan run it, and forcedDetect lets it match
        // whatever its trigger is.
        if (!twoSided() && !m_p->semiAuto) {
            simInput = 1;
            forcedDetect = 1;
        }
    }
    if (m_env.link.linkUsable()) {
        m_env.link.addNgTimes(m_env.clock.nowMs() - alarmTime);
        if (m_env.link.linkConnected() && m_p->recordNgVideo && m_p->videoType)
            m_env.link.saveNgVideo(1, 0);
        m_env.link.cancel();
    }
    if (m_p->screenSound)
        m_env.feedback.stopSound();
}

void InspectionCycle::reCheck()
{
    const int last = lastDetection();
    const int k = logical(curDetect);
    if (k < 0 || k > 7)
        return;
    pendingCamMask[k] = 0;
    if (k == last && !(m_p->preCutClamp && retryLeft[k] != 0))
        withhold(Clamp);
    m_env.board.flashOut();
    // The regions of the NG before are replaced by this inspection's.
    m_env.link.clearRois();
    unsigned mask = 0;
    if (m_p->detectEnabled[curDetect])
        for (int c = 0; c < m_cams; ++c)
            mask |= 1u << c;
    pendingCamMask[k] |= mask;
    if (mask) {
        const int side = curSide;
        // Slot numbers of the two-sided types already carry the side.
        if (twoSided())
            curSide = curDetect >= 2 ? 0 : 1;
        runCameras(mask, curDetect);
        curSide = side;
    }
    checkNG();
}

void InspectionCycle::timerShow()
{
    if (showState != ShowState::AlarmStop) {
        m_env.feedback.lamp(6, 1);
        m_env.feedback.lamp(7, 1);
        // Points the view at the next detection, wrapping at the count: of 2, detection 1 leads to
        // 0, or on to 1 when the first one is switched off. An open re-check still needs curDetect
        // and blocks this.
        if (reCheckPending == 0 && shownDetect == curDetect) {
            curDetect = (curDetect + 1) % m_dn;
            if (m_p->machineType != MachineType::MultiDetect && curDetect % 2 == 0
                && !m_p->enableFirstDetect)
                curDetect = (curDetect + 1) % m_dn;
        }
        if (showState == ShowState::Result) {
            showState = ShowState::Live;
            m_env.screen.repaint();
        }
    }
    if (reTrain) {
        // A re-shape asked for meanwhile is taken at the next tick.
        reTrain = false;
        m_env.templates.retrain(-1);
    } else if (reShapeReq) {
        reShapeReq = false;
        m_env.templates.retrain(1);
    }
}

// ---- pulses, time-out, start and stop ----

void InspectionCycle::outTimerOutNG()
{
    // The counterpart of ejectNgGroups: all groups are given back, and the ejector under the same
    // condition as it was withheld.
    if (!m_p->productNoEjectorControl)
        giveBack(Ejector);
    for (int g = 0; g < 4; ++g)
        giveBack(Group1 + g);
    m_env.board.flashOut();
}

// The same timer ends opposite things: in pulse mode the NG or OK signal, after which everything
// is given, otherwise the time for which the clamp was allowed. A stopped cycle keeps the outputs
// of its stop.
void InspectionCycle::outTimerNotAllowClose()
{
    if (m_p->okNgPulses) {
        giveBack(Clamp);
        giveBack(Ejector);
        giveBack(Alarm);
        m_env.board.flashOut();
    } else if (runState != RunState::Stopped) {
        withhold(Clamp);
        m_env.board.flashOut();
    }
}

void InspectionCycle::outTimerNotAllowThimble()
{
    if (m_p->okNgPulses) {
        giveBack(Clamp);
        giveBack(Ejector);
        m_env.board.flashOut();
    } else if (runState != RunState::Stopped) {
        withhold(Ejector);
        m_env.board.flashOut();
    }
}

// Stops its own timer, so that one missing input warns once. warnShown makes the next cycle start
// close the box.
void InspectionCycle::inCheck()
{
    withhold(Clamp);
    m_env.board.flashOut();
    m_env.timers.stopInCheck();
    m_env.records.record(LanStr(335));
    m_env.feedback.showWarning(LanStr(335));
    warnShown = true;
}

void InspectionCycle::resetRun()
{
    for (int c = 0; c < m_cams; ++c)
        m_env.cameras.resetResults(c);
    for (int d = 0; d < m_dn; ++d)
        remainTenths[d] = 0;
    // -1 marks "no wait"; a time left here would make the next wait look overdue at its first
    // tick.
    std::fill(std::begin(m_frameWaitSince), std::end(m_frameWaitSince), -1);
}

void InspectionCycle::startDetect(bool inspectOpenMould)
{
    // Everything is reset first and then withheld selectively; in the other order the reset would
    // undo the open-mould hold.
    m_env.board.resetAllOut();
    if (m_p->cutEjectorWhenClamp)
        withhold(Ejector);
    openMouldHold = false;
    if (inspectOpenMould)
        holdOpenMould();
    // Frames triggered while stopped start no cycle.
    trigImageMask = 0;
    m_env.board.flashOut();
    showState = ShowState::Live;
    reCheckPending = 0;
    std::fill(std::begin(retryLeft), std::end(retryLeft), 0);
    resetRun();
    runState = RunState::Detecting;
    m_env.screen.detectingChanged(true);
}

void InspectionCycle::setStopDetect()
{
    const int type = m_p->machineType;
    if (type != MachineType::MultiDetect) {
        const int k = logical(curDetect);
        // Drops what the stopped detection owed and leaves the other one. After a product alarm
        // the cavity's cameras thus remain owed, which the forced run in liftAlarm relies on.
        pendingCamMask[k == 0 ? 0 : 1] = 0;
    }
    for (int d = 0; d < m_dn; ++d)
        if (m_env.timers.detectTimerRunning(d)) {
            m_env.timers.stopDetectTimer(d);
            remainTenths[d] = 0;
        }
    std::fill(std::begin(m_frameWaitSince), std::end(m_frameWaitSince), -1);
    openMouldHold = false;
    runState = RunState::Stopped;
}

void InspectionCycle::stopDetect()
{
    m_env.board.resetAllOut();
    if (m_p->stopClampWhenStopped == 1)
        withhold(Clamp);
    m_env.board.flashOut();
    if (m_p->machineType == MachineType::MultiDetect) {
        std::fill(std::begin(pendingCamMask), std::end(pendingCamMask), 0u);
        // Puts the chain back at rest, so that the next start searches from slot 0 again.
        curDetect = chainStep = m_dn - 1;
    }
    setStopDetect();
    m_env.screen.detectingChanged(false);
}

// The first camera with a code from 4 to 8 in the current slot speaks for all. Without one the
// state of camera 0, slot 0 is returned, whatever it holds.
int InspectionCycle::liftCode() const
{
    if (curDetect >= 0 && curDetect < 8)
        for (int c = 0; c < std::min(m_cams, 8); ++c) {
            const int code = imageSaveState[c][curDetect];
            if (code >= 4 && code <= 8)
                return code;
        }
    return imageSaveState[0][0];
}

void InspectionCycle::backTrain()
{
    const int type = m_p->machineType;
    if (!m_p->okNgPulses) {
        giveBack(Clamp);
        if (m_p->cutEjectorWhenClamp && m_p->detectEnabled[0] && !m_p->productNoEjectorControl
            && !m_p->ngEjectorPulseNoAlarm
            && (type == MachineType::Standard || type == MachineType::AutoParts))
            withhold(Ejector);
    }
    m_env.board.flashOut();
    runState = RunState::Detecting;
    checkNG();
    // Set after checkNG: set before, it would keep giveBackOnOk from giving the clamp. timerShow
    // then rebuilds the models.
    reTrain = true;
}

// Only notes the request; the next normal pass runs it. A later call before that replaces it, and
// a number out of range is ignored.
void InspectionCycle::manualTrigger(int d)
{
    if (d < 0 || d >= m_dn)
        return;
    manualTrigReq = d;
    clearNoDetectAll();
}

void InspectionCycle::startResample()
{
    showState = ShowState::Live;
    for (int c = 0; c < m_cams; ++c)
        m_env.cameras.resetResults(c);
    if (runState == RunState::Stopped) {
        startDetect(false);
        if (m_p->cutClampTimedAfterOk && m_p->clampPulse > 0) {
            withhold(Clamp);
            m_env.board.flashOut();
        }
        m_env.feedback.lamp(4, 1);
    }
    // Set last, because startDetect above leaves the state at Detecting.
    runState = RunState::Resampling;
}

// ---- the end of the poll ----

bool InspectionCycle::openingInspectedOk()
{
    int in[2];
    const int n = startInputs(in);
    // A start input's edge not taken yet is an opening no pass has seen.
    bool unseen = false;
    for (int i = 0; i < n; ++i)
        if (m_env.board.inTrigger(in[i]))
            unseen = true;
    // True only for an opening that is fully settled: still open, seen by a pass, last decided OK,
    // and nothing left to run. The chain type has no start input and never qualifies.
    return n > 0 && !unseen && m_lastDecisionOk && m_env.board.inputsKnown() && startInputActive() && !underWay();
}

// Leaves the board in a defined state when no further pass will come. Unless the open mould was
// inspected OK, the clamp is withheld, also when the inputs are unknown.
void InspectionCycle::endPoll()
{
    int in[2];
    const int n = startInputs(in);
    unsigned open = 0;
    for (int i = 0; i < n; ++i)
        open |= 1u << in[i];
    // Evaluated before the outputs change, then handed to the board with one bit per start input;
    // the chain type hands over an empty mask.
    const bool ok = openingInspectedOk();
    const bool known = m_env.board.inputsKnown();
    if (n > 0 && !ok && (!known || startInputActive())) {
        LOG(WARNING) << "cycle: the poll ends "
                     << (known ? "over an open mould not inspected OK" : "with the board's inputs not known")
                     << "; allow-clamp withheld";
        withhold(Clamp);
        m_env.board.flashOut();
    }
    m_env.board.pollEnded(open, ok);
}
