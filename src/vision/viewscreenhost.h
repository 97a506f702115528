#pragma once
// The main screen as a camera view sees it: ShowState, RunState, the
// detection the cycle is at and the one edited in set-up, and the camera
// shown alone. The main window installs its implementation; the neutral
// default answers live screen, the cycle's run state, detection 0 and
// camera 0, and lays nothing out.

#include "vision/hostslot.h"

class ViewScreenHost : public HostSlot<ViewScreenHost>
{
public:
    virtual ~ViewScreenHost() = default;

    // ShowState, and RunState (the cycle's query until installed).
    virtual int showState() const;
    virtual int runState() const;
    // The detection the cycle is at (curDetect) and the one edited (editDetect).
    virtual int curDetect() const { return 0; }
    virtual int editDetect() const { return 0; }
    // Shown camera, numCamera while all views are tiled; changeCammer lays
    // the views out for it (MoJuWizard::ChangeCammer).
    virtual int showCammer() const { return 0; }
    virtual void setShowCammer(int camera) {}
    virtual void changeCammer() {}
    // A screen or box other than the set-up panel stands over the views:
    // presses on them do nothing.
    virtual bool viewsCovered() const { return false; }
};
