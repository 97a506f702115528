#pragma once
// What the toolkit needs of the main window: the entry field being typed
// into (its current edit), a repaint after a keypad closed, the user level
// that the password box sets, and waking a dark screen when a warning shows.
// The user level lives in the main window (gpWin->userLevel) and is kept here
// only while no main window exists (tests of the toolkit alone).

#include <functional>

class Edit;

namespace UiHost {
// The Edit that last got the focus; null until the first one did, and null
// again when that field was destroyed.
Edit* currentEdit();
void setCurrentEdit(Edit* edit);
// Repaints the main window (when there is one).
void repaintMainWindow();
// The user level (UserLevel::) of the device.
int userLevel();
void setUserLevel(int level);
// Run by the warning box every time it shows. The main window installs the
// function that switches a dark screen on and restarts its screen-off timer.
void setScreenWaker(std::function<void()> waker);
void wakeScreen();
}
