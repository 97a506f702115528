#pragma once
// What the inspection cycle needs of the machine around it, one role each:
// the IO board, the clock, the trigger-side timers, the result-side timers,
// the cameras' engines, their frames, their templates, the result images,
// the operator's lamps, sound and warning, the window's screens, records and
// counters, and the data-system link. The main window plays every role over
// the real objects (WindowCycleEnv, a CycleMachine); tests play them with a
// recording fake, or fill in only the roles they drive.

#include "cycle/inspection/cycleboard.h"
#include "cycle/inspection/cyclecameras.h"
#include "cycle/inspection/cycleclock.h"
#include "cycle/inspection/cyclefeedback.h"
#include "cycle/inspection/cycleframes.h"
#include "cycle/inspection/cycleimages.h"
#include "cycle/inspection/cyclelink.h"
#include "cycle/inspection/cyclepulses.h"
#include "cycle/inspection/cyclerecords.h"
#include "cycle/inspection/cyclescreen.h"
#include "cycle/inspection/cycletemplates.h"
#include "cycle/inspection/cycletimers.h"

struct CycleEnv {
    CycleBoard& board;
    CycleClock& clock;
    CycleTimers& timers;
    CyclePulses& pulses;
    CycleCameras& cameras;
    CycleFrames& frames;
    CycleTemplates& templates;
    CycleImages& images;
    CycleFeedback& feedback;
    CycleScreen& screen;
    CycleRecords& records;
    CycleLink& link;
};
