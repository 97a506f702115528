/*
 * Maps the display mode and the options to visibility values, depending on the arguments alone.
 */
#include "cycle/window/sidepanelrules.h"

#include "base/types.h"

SidePanelRules::ModeEffect SidePanelRules::mode(int mode, bool showFlag)
{
    ModeEffect e;
    switch (mode) {
    case 0:
        e.commands = 1;
        e.panel = 0;
        break;
    case 1:
        // The commands stay at -1 here: mode(1, false) gives panel 0 and commands -1.
        e.panel = showFlag ? 1 : 0;
        break;
    case 2:
        e.commands = showFlag ? 1 : 0;
        break;
    default:
        break;
    }
    return e;
}

SidePanelRules::Triggers SidePanelRules::triggers(bool showManualSnapshot, bool enableFirstDetect, int machineType)
{
    const bool multi = machineType == MachineType::MultiDetect;
    Triggers t;
    // The multi-detection type swaps both single triggers for the multi one, so the two kinds are
    // not offered together.
    t.productSnapshot = showManualSnapshot && enableFirstDetect && !multi;
    t.mouldSnapshot = showManualSnapshot && !multi;
    t.multiSnapshot = showManualSnapshot && multi;
    return t;
}
