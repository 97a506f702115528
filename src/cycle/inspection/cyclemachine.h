#pragma once
// A machine that plays every role of the inspection cycle's surroundings
// (the main window's, a test's fake).

#include "cycle/inspection/cycleenv.h"

class CycleMachine : public CycleBoard,
                     public CycleClock,
                     public CycleTimers,
                     public CyclePulses,
                     public CycleCameras,
                     public CycleFrames,
                     public CycleTemplates,
                     public CycleImages,
                     public CycleFeedback,
                     public CycleScreen,
                     public CycleRecords,
                     public CycleLink
{
public:
    // This machine in each role, for the cycle.
    CycleEnv roles() { return {*this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this}; }
};
