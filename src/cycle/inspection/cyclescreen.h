#pragma once
// The main window's screens as the inspection cycle sees them: the alarm
// stop's views and set-up panel, repaints, what is open, and the start/stop
// button.

class CycleScreen
{
public:
    virtual ~CycleScreen() = default;

    virtual void enterAlarmStop() = 0; // all views, screens hidden, set-up panel on the live image
    virtual void leaveAlarmStop() = 0; // set-up panel closed, live view
    virtual void clickReDetect() = 0;  // the set-up panel's re-detection of the alarm
    virtual void openSetupAfterResample() = 0;
    virtual void repaint() = 0;
    virtual void repaintCountDown() = 0;
    virtual bool settingsVisible() const = 0;
    virtual bool fromTrain() const = 0;
    virtual void detectingChanged(bool detecting) = 0; // start/stop button text
};
