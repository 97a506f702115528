#pragma once
// What the inspection cycle needs of the machine around it, one role each:
// the IO board, the clock, the trigger-side timers, the result-side timers,
// the cameras' engines, their frames, their templates, the result images,
// the operator's lamps, sound and warning, the window's screens, records and
// counters, and the data-system link. The main window plays every role over
// the real objects (WindowCycleEnv, a CycleMachine); tests play them with a
// recording fake, or fill in only the roles they drive.

#include "cycle/cycleboard.h"
#include "cycle/cyclecameras.h"
#include "cycle/cycleclock.h"
#include "cycle/cyclefeedback.h"
#include "cycle/cycleframes.h"
#include "cycle/cycleimages.h"
#include "cycle/cyclelink.h"
#include "cycle/cyclepulses.h"
#include "cycle/cyclerecords.h"
#include "cycle/cyclescreen.h"
#include "cycle/cycletemplates.h"
#include "cycle/cycletimers.h"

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
