#pragma once
// The main window's side panel (IndexButton) and draw-hint timer, as touches
// and edits on a view restart or show them. The neutral default: the panel
// counts as shown and nothing is restarted.

#include "vision/hostslot.h"

class ViewSidePanelHost : public HostSlot<ViewSidePanelHost>
{
public:
    virtual ~ViewSidePanelHost() = default;

    // Restarts the panel's auto-hide timer with `ms`.
    virtual void restartSidePanelTimer(int ms) {}
    // The panel is shown (GetShowFlag); showSidePanel shows it
    // (SetShowFlag(true) and ShowHide(1)).
    virtual bool sidePanelShown() const { return true; }
    virtual void showSidePanel() {}
    // Restarts the main window's 3000 ms draw-hint timer.
    virtual void restartDrawHint() {}
};
