/*
 * Turns the machine type and its settings into slot enables and trigger inputs, written straight
 * into the WizardPara passed in. derive picks one of three planners by machine type; each returns
 * the number of detections and, for a single active mould, the side. The multi-detection planner
 * goes from slot to trigger row to physical input to board input, and a bad index on that path
 * gives -1, which switches the slot off.
 */
#include "store/detectionplan.h"

#include "base/types.h"
#include "store/wizardpara.h"

const int TriginNo[8] = {1, 3, 4, 5, 6, 7, 8, 9};
const int OutputNo[8] = {2, 4, 5, 6, 7, 8, 9, 1};

namespace {

using DetectionPlan::Outcome;

Outcome planStandard(WizardPara& p)
{
    // Four slots are set up but two detections are reported; the enables and inputs of slots 2 and
    // 3 are left as they were.
    p.detectSlots = 4;
    p.detectEnabled[0] = p.enableFirstDetect;
    p.detectEnabled[1] = 1;
    p.detectTrigInput[0] = InputIndex::MouldOpen;
    p.detectTrigInput[1] = p.semiAuto ? InputIndex::EjectorBack : InputIndex::MouldOpen;
    for (int i = 4; i <= 7; ++i)
        p.outInitState[i] = p.ngEjectorPulseNoAlarm ? 0 : 1;
    return {2, DetectionPlan::kSideUnchanged};
}

// Two-colour and turntable: slots 0 and 1 are the left mould, 2 and 3 the
// right mould. Input 2 is the left-mould input, input 3 the right one.
Outcome planTwoSided(WizardPara& p, bool turntable)
{
    p.detectSlots = 4;
    if (p.moldSide < 0 || p.moldSide > 3)
        p.moldSide = 0;
    const int e = p.enableFirstDetect ? 1 : 0;
    Outcome out{4, DetectionPlan::kSideUnchanged};
    int first = 0, second = 0;
    // Only inputs 0 and 1 are chosen here, also when slots 2 and 3 run. Example: a turntable with
    // moldSide 1 and semiAuto off gets input 3 for both and side 0; with semiAuto on the second
    // becomes 2.
    switch (p.moldSide) {
    case 0:
        p.detectEnabled[0] = e, p.detectEnabled[1] = 1, p.detectEnabled[2] = 0, p.detectEnabled[3] = 0;
        out.side = 1;
        first = 0;
        second = turntable ? (p.semiAuto ? 2 : 0) : 2;
        break;
    case 1:
        p.detectEnabled[0] = 0, p.detectEnabled[1] = 0, p.detectEnabled[2] = e, p.detectEnabled[3] = 1;
        out.side = 0;
        first = turntable ? 3 : 0;
        second = turntable ? (p.semiAuto ? 2 : 3) : 3;
        break;
    default: // 2 or 3: both moulds
        p.detectEnabled[0] = e, p.detectEnabled[1] = 1, p.detectEnabled[2] = e, p.detectEnabled[3] = 1;
        first = turntable ? DetectionPlan::kEitherSideInput : 0;
        second = turntable ? (p.semiAuto ? 2 : DetectionPlan::kEitherSideInput)
                           : DetectionPlan::kEitherSideInput;
        break;
    }
    p.detectTrigInput[0] = first;
    p.detectTrigInput[1] = second;
    return out;
}

Outcome planMulti(WizardPara& p)
{
    // The loader keeps the count in 2..8; an edit copy out of range must not
    // become a loop bound over the eight detections.
    const int n = (p.multiDetectCount >= 2 && p.multiDetectCount <= 8) ? p.multiDetectCount : 2;
    p.detectSlots = n;
    for (int d = 0; d < 8; ++d) {
        if (d >= n) {
            p.detectEnabled[d] = 0;
            p.detectTrigInput[d] = -1;
            continue;
        }
        const int row = p.detectRow[d];
        const bool rowValid = row >= 0 && row < 8;
        p.detectRowCopy[d] = rowValid ? row : -1;
        const int input = rowValid ? DetectionPlan::rowTriggerBoardInput(p, row) : -1;
        // Slot 0 also obeys enableFirstDetect. Its row copy is already stored above, so switching
        // it off this way does not lose the row.
        if (input < 0 || (d == 0 && !p.enableFirstDetect)) {
            p.detectEnabled[d] = 0;
            p.detectTrigInput[d] = -1;
        } else {
            p.detectEnabled[d] = 1;
            p.detectTrigInput[d] = input;
        }
    }
    return {n, DetectionPlan::kSideUnchanged};
}

} // namespace

int DetectionPlan::rowTriggerBoardInput(const WizardPara& p, int row)
{
    if (row < 0 || row >= 8)
        return -1;
    const int physical = p.rowTriggerInput[row];
    if (physical < 0 || physical >= 8)
        return -1;
    // The table is 1-based, the result 0-based: physical input 0 gives 0, physical input 1 gives 3
    // - 1 = 2, so index 1 never comes out.
    return TriginNo[physical] - 1;
}

Outcome DetectionPlan::derive(WizardPara& p)
{
    switch (p.machineType) {
    case MachineType::TwoColor:
        return planTwoSided(p, false);
    case MachineType::Turntable:
        return planTwoSided(p, true);
    case MachineType::MultiDetect:
        return planMulti(p);
    default:
        return planStandard(p);
    }
}
