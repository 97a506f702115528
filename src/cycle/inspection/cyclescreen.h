#pragma once
// The main window's screens as the inspection cycle sees them: the alarm
// stop's views and set-up panel, repaints, what is open (boxes, settings),
// and the start/stop button.

class CycleScreen
{
public:
    virtual ~CycleScreen() = default;

    virtual void enterAlarmStop() = 0; // all views, screens hidden, set-up panel on the live image
    virtual void leaveAlarmStop() = 0; // set-up panel closed, live view
    // The set-up panel's re-detection of the alarm, asked by the poll (the
    // safety door, the ejector-back input): the panel takes it up once the
    // pass is over and no box is open, asks first whether to save its edits
    // and then asks InspectionCycle::askReDetect.
    virtual void clickReDetect() = 0;
    // A box waits for its answer (whatever would ask now waits for its turn).
    virtual bool boxOpen() const { return false; }
    // A re-detection decided; the alarm stop may have ended.
    virtual void reDetected() {}
    virtual void openSetupAfterResample() = 0;
    virtual void repaint() = 0;
    virtual void repaintCountDown() = 0;
    virtual bool settingsVisible() const = 0;
    virtual bool fromTrain() const = 0;
    virtual void detectingChanged(bool detecting) = 0; // start/stop button text
};
