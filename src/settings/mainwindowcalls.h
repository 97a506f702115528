#pragma once
// What the settings screen uses of the main window, in one place: the login
// level and the administrator check, the operation record, the sound player,
// the raw-image flag, the camera layout of the main window and the camera
// views.

#include <QString>
#include <QtGlobal>

class ALSATools;
class CammerWidget;

namespace MainWindowCalls {

int userLevel();
void setUserLevel(int level);
// True at level Advanced; below it the main window asks for the code first.
bool checkRoot();
void insertRecord(const QString& text);
// The sound player; null while there is none.
ALSATools* soundPlayer();
// Every inspected frame is also saved as a raw image.
bool saveOriginals();
void setSaveOriginals(bool on);
// Shows camera `camera` alone on the main window.
void showCameraAlone(int camera);
void repaintMainWindow();
// The camera view of camera number `camera`; null when none was built.
CammerWidget* cameraView(int camera);

} // namespace MainWindowCalls

namespace MainWindowCalls {

// The detection count of the multi-detection type changed to `n` at run
// time: the set-up panel's detection list, the per-detection cycle state of
// every camera in use, and the detection being edited follow.
void detectionCountChanged(int n);
// Refreshes the side panel's manual-trigger buttons (mode 3) and its
// manual-trigger choice.
void refreshManualTriggers();
void refreshManualTriggerChoice();
// Closes the main window's databases before the program leaves (also the
// flush before the settings' reboots and power-offs, which the application
// installs into Maintenance).
void flushAll();
// Writes "count.txt" with the counters as they are now, through the main
// window's writer, so that no copy of older counters it still holds comes
// after; without a main window at once.
void countWrite();

} // namespace MainWindowCalls

namespace MainWindowCalls {

// The side of a two-sided machine type the cycle is at (1 left, 0 right).
void setCurrentSide(int side);
// Ends the program after a one-second pause with status `code`; in record
// mode (tests, demo) the exit is recorded as a system action instead.
void exitProgram(int code);

} // namespace MainWindowCalls

class QSqlDatabase;
class QWidget;

namespace MainWindowCalls {

// The main window's IO function dialog, camera renumbering dialog and link
// settings dialog; null when there is none.
QWidget* ioNamesDialog();
QWidget* cameraRenumberingDialog();
QWidget* linkSettingsDialog();
// The live operation record and the folder of its daily archives.
QSqlDatabase recordDatabase();
QString recordArchiveDir();

} // namespace MainWindowCalls

namespace MainWindowCalls {

// Alarm stops the cycle began since the start (0 without a main window):
// a question of the settings screen acts only while no alarm stop began
// since it was asked (an alarm stop hides the screen).
quint64 alarmStops();

} // namespace MainWindowCalls
