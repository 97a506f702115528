#pragma once
// What the status lines of a view show besides the view's own state: the
// delay count-down and the camera's counters. The neutral default: no
// count-down, nothing counted.

#include "vision/hostslot.h"

class ViewStatusHost : public HostSlot<ViewStatusHost>
{
public:
    virtual ~ViewStatusHost() = default;

    // Seconds left of the first detection whose delay count-down runs, or a
    // negative number when none runs.
    virtual double runningDelay() const { return -1.0; }
    // Per camera: frames per second, cycles inspected (gAllNum), NG cycles (gFailNum).
    virtual int cameraFps(int camera) const { return 0; }
    virtual int shotCount(int camera) const { return 0; }
    virtual int ngCount(int camera) const { return 0; }
};
