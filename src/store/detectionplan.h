#pragma once
// The detection plan: how many detections a cycle has, which of them run,
// which input starts each one and, in the two-sided machine types, which side
// is active. Derived from the system parameters at start-up and again by the
// settings screen when it applies a changed machine type or changed
// multi-detection tables; one routine serves both.
//
// Stored values used here as table indices (trigger rows, physical inputs)
// are range-checked: a value out of range disables the detection, it is
// never used to index a table.

#include <cstdint>

class WizardPara;

// Board input number (1-based) of physical input k of the multi-detection
// type; board input 2 is the safety door and is not assignable.
extern const int TriginNo[8];
// Board output number (1-based) of each detection column of the
// multi-detection type.
extern const int OutputNo[8];

namespace DetectionPlan {

constexpr int kEitherSideInput = 255;  // detectTrigInput: either of the two side inputs
constexpr int kSideUnchanged = -1;

struct Outcome {
    int detections = 2;             // detections per cycle (gDNum)
    int side = kSideUnchanged;      // two-sided types: 1 left mould, 0 right mould
};

// Sets detectSlots, detectEnabled, detectTrigInput, detectRowCopy (and, in
// the standard and auto-parts types, outInitState[4..7]; in the two-sided
// types a moldSide out of 0..3 becomes 0) from p.machineType. Entries a type
// does not name keep their values. A machine type out of 0..4 is planned as
// the standard type.
Outcome derive(WizardPara& p);

// Multi-detection: the 0-based board input that starts trigger row `row`,
// or -1 when the row or its stored physical input is out of range.
int rowTriggerBoardInput(const WizardPara& p, int row);

}
