#pragma once
// The inspection cycle's state (names as the main window has them). The
// cycle alone writes it; everyone else reads it through
// InspectionCycle::state() and changes it through the cycle's calls.

#include "base/types.h"

#include <QtGlobal>

struct CycleState {
    static constexpr int kInputs = 9; // board inputs 1..9 can trigger (0-based 0..8)

    int runState = RunState::Detecting;
    int showState = ShowState::Live;
    int curDetect = 0;
    int curSide = 1;
    int chainStep = 0;
    int chainTrigInput = -1;
    int forcedDetect = -1;
    int simInput = -1;
    int manualTrigReq = 2;
    int trigSource = 0;
    int reCheckPending = 0;
    bool cycleStarted = false;
    bool doorTrigger = false;
    bool warnShown = false;
    bool reTrain = false;    // gisReTrain
    bool reShapeReq = false; // gisReShape
    bool inputConfirmed[kInputs] = {};
    bool groupNg[4] = {};
    unsigned pendingCamMask[8] = {};
    int retryLeft[8] = {};
    int remainTenths[8] = {}; // count-down per detection, whole tenths
    // Per camera and detection: the result picture's state; 3 holds the NG
    // picture of an alarm stop, which the lifting of the alarm marks (4
    // "don't detect", 5 a template added, 7 re-detected).
    int imageSaveState[8][8] = {};
    bool shotCountPending[8] = {};
    bool ngCountPending[8] = {};
    // Per detection: the link's NG messages of this cycle are still to be
    // sent; set when a trigger runs the detection, cleared when a final NG's
    // messages went out to a connected relay (every final NG sends them).
    int netReportPending[8] = {};
    int shownDetect = 0;
    qint64 cycleTime = 0;       // tenths between the last two cycle starts
    qint64 lastTrigTime = 0;    // tenths since 1970
    qint64 alarmTime = 0;       // ms since 1970
    // External-trigger mode: the cameras that delivered a frame since the
    // last alarm stop began, was lifted, or detection started.
    unsigned trigImageMask = 0;
    int lastDelay = 0;
    bool framesForgotten = false; // a zero-delay detection ran in this pass
    // Allow-clamp is withheld for an open mould found at a start (or when
    // the board's inputs are known again after a time without), until a
    // cycle starts on it or the mould is found closed.
    bool openMouldHold = false;
};
