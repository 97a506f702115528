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
    // Every camera on the detection evaluated last, then the combination.
    virtual void reDetect() {}
};
