#pragma once
// What the camera layer asks of the screens above it: the cycle's run state
// (the main window) and whether the settings screen is shown. The main window
// installs its host; until then detection counts as running and the settings
// screen as hidden. Both questions come from the GUI thread and from the
// camera threads, so a host answers them without waiting.

#include "base/types.h"

class VisionHost
{
public:
    virtual ~VisionHost() = default;

    // The cycle's run state (RunState).
    virtual int cycleRunState() const { return RunState::Detecting; }
    // The settings screen is shown: camera setters then read gpWParaBak.
    virtual bool settingsScreenVisible() const { return false; }

    // The installed host, or the neutral one above.
    static const VisionHost& instance();
    // Installs `host` (not owned); null puts the neutral one back.
    static void install(const VisionHost* host);
};
