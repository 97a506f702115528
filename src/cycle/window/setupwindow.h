#pragma once
// What the set-up panel's neutral stand-in (SetupPanelHost before the panel
// installs itself) does through the main window: hiding the window's set-up
// screen and re-detecting an alarm. The main window installs itself; until
// then both do nothing.

#include "vision/hostslot.h"

class SetupWindow : public HostSlot<SetupWindow>
{
public:
    virtual ~SetupWindow() = default;

    virtual void hideSetupScreen() {}
    // The door's re-detection of the alarm stop, asked of the cycle.
    virtual void reDetect() {}
};
