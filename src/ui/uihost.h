#pragma once
// What the toolkit needs of the main window: a repaint after a keypad closed
// and waking a dark screen when a warning shows. The main window installs its
// host; until then (tests of the toolkit alone) both do nothing.
//
// The toolkit itself keeps the entry field being typed into (its current
// edit) and the user level that the password box sets; the main window reads
// and sets the level here.

class Edit;

class UiHost
{
public:
    virtual ~UiHost() = default;

    // Repaints the main window.
    virtual void repaintMainWindow() {}
    // Run by the warning box every time it shows: switches a dark screen on
    // and restarts the screen-off timer.
    virtual void wakeScreen() {}

    // The installed host, or one that does nothing.
    static UiHost& instance();
    // Installs `host` (not owned); null puts the neutral one back.
    static void install(UiHost* host);

    // The Edit that last got the focus; null until the first one did, and null
    // again when that field was destroyed.
    static Edit* currentEdit();
    static void setCurrentEdit(Edit* edit);
    // The user level (UserLevel::) of the device.
    static int userLevel();
    static void setUserLevel(int level);
    // Where the level is kept (the main window's userLevel refers to it).
    static int& userLevelStorage();
};
