#pragma once
// What a touch on a view asks of the set-up panel: its polygon button (a
// press near the first point of a polygon finishes it the same way) and its
// camera choice (a camera picked during an alarm stop). The neutral default
// stores the polygon and chooses nothing.

#include "vision/hostslot.h"

class CammerWidget;

class ViewSetupHost : public HostSlot<ViewSetupHost>
{
public:
    virtual ~ViewSetupHost() = default;

    virtual void drawPolygonButton(CammerWidget* view);
    virtual void chooseSetupCamera(int camera) {}
};
