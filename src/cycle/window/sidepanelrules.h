#pragma once
// What the side panel shows, as rules without widgets: the command buttons
// and the panel by display mode, and the manual-trigger controls by the
// options.

namespace SidePanelRules {

// -1 leaves the visibility as it is.
struct ModeEffect {
    int panel = -1;     // the panel itself
    int commands = -1;  // the logo and the six command buttons
};
// Mode 0: commands shown, panel hidden; mode 1: the panel follows
// `showFlag`; mode 2: the commands follow `showFlag`; others: neither.
ModeEffect mode(int mode, bool showFlag);

struct Triggers {
    bool productSnapshot = false;  // "Pro snapshot" (detection 0)
    bool mouldSnapshot = false;    // "Mold snapshot" (detection 1)
    bool multiSnapshot = false;    // "Snapshot" with the detection combo
};
// The manual-trigger controls offered by the options (every mode).
Triggers triggers(bool showManualSnapshot, bool enableFirstDetect, int machineType);

}
