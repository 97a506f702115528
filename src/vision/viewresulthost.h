#pragma once
// The result-picture state of a camera's detection (the main window's
// imageSaveState), which stamping a result picture advances, and whether
// the detection being evaluated was started by the safety door. The neutral
// default: state 0, not the door.

#include "vision/hostslot.h"

class ViewResultHost : public HostSlot<ViewResultHost>
{
public:
    virtual ~ViewResultHost() = default;

    virtual int imageSaveState(int camera, int detection) const { return 0; }
    virtual void setImageSaveState(int camera, int detection, int state) {}
    virtual bool doorTrigger() const { return false; }
};
