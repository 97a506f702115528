#pragma once
// What the application-wide touch filter drives in the main window: a press
// restarts the idle timers and, on a dark screen, switches it on and is
// swallowed (true); a release ends a calibration hold. The main window
// installs itself from the first step of its start-up on; while none is
// installed the filter lets every event through.

#include "vision/hostslot.h"

class TouchTarget : public HostSlot<TouchTarget>
{
public:
    virtual ~TouchTarget() = default;

    virtual bool touchPress() { return false; }
    virtual void touchRelease() {}
};
