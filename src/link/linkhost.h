#pragma once
// What the link reads of the main window and its camera views. The main
// window installs its host when it is built; until then the link reports
// detection running, no lift code, zero counts and no ROI store.

#include "base/types.h"

#include <QImage>

class CammerSingleton;

class LinkHost
{
public:
    virtual ~LinkHost() = default;

    // RunState of detection.
    virtual int runState() const { return RunState::Detecting; }
    // Result-image state of camera 0, detection 0.
    virtual int liftCode() const { return 0; }
    // Cycles inspected by the camera, and its NG cycles.
    virtual int allNum(int camera) const { return 0; }
    virtual int failNum(int camera) const { return 0; }
    // The current cycle time in tenths of a second.
    virtual int cycleTime() const { return 0; }
    // The main window as it shows now (the shared screen frame).
    virtual QImage grabScreen() const { return {}; }
    // The camera view's applied ROI store (null when there is none).
    virtual const CammerSingleton* appliedStore(int camera) const { return nullptr; }

    // The installed host, or the neutral one above.
    static const LinkHost& instance();
    // Installs `host` (not owned); null puts the neutral one back.
    static void install(const LinkHost* host);
};
