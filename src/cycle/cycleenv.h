#pragma once
// What the inspection cycle needs of the machine around it: the IO board's
// shadow output word and inputs, the clock, the timers of the main window,
// the cameras' engines and views, and the consequences of a result (lamps,
// sound, screen, records, result images, link). The main window implements
// it over the real objects; tests implement it with a recording fake.

#include <QString>
#include <QtGlobal>

class CycleEnv
{
public:
    virtual ~CycleEnv() = default;

    // IO board (ControlPort).
    virtual void setOut(int out, int on) = 0;
    virtual void resetAllOut() = 0;
    virtual void flashOut() = 0;
    virtual bool inTrigger(int input) = 0; // true once per active edge
    virtual bool inState(int input) = 0;   // level after inversion
    // The level of `input` as the board reports it now, without taking an
    // edge; false while the inputs are not known.
    virtual bool inLevel(int input) { return inState(input); }
    // The board has reported its inputs (or there is no board whose
    // outputs could matter).
    virtual bool inputsKnown() const { return true; }
    // The next inTrigger(input) reports an edge when the input is active
    // then, as if it had only just become active.
    virtual void rearmInput(int input) { Q_UNUSED(input); }

    // Clock: tenths of a second and milliseconds since 1970.
    virtual qint64 nowTenths() const = 0;
    virtual qint64 nowMs() const = 0;

    // Timers of the main window. Durations in milliseconds.
    virtual void startDetectTimer(int d) = 0; // 100 ms ticks
    virtual void stopDetectTimer(int d) = 0;
    virtual bool detectTimerRunning(int d) const = 0;
    virtual void startDebounce(int input, int ms) = 0;
    virtual void stopDebounce(int input) = 0;
    virtual void startInCheck(qint64 ms) = 0;
    virtual void stopInCheck() = 0;
    virtual void startShowTimer(int ms) = 0;
    virtual void startOutNgTimer(int ms) = 0;
    virtual void startNotAllowCloseTimer(int ms) = 0;
    virtual void startNotAllowThimbleTimer(int ms) = 0;

    // Cameras. evaluate runs every listed camera's engine on its newest
    // frame for slot s (positioning, then every region); cameras are
    // independent, so the implementation may run them in parallel.
    virtual void evaluate(unsigned cameraMask, int s) = 0;
    virtual bool cameraOk(int c) const = 0;
    // Output groups (bits 0..3) of the NG regions of camera c in slot s.
    virtual int ngGroups(int c, int s) const = 0;
    virtual int ngRegionCount(int c, int s) const = 0;
    virtual void clearNoDetect(int c, int d) = 0;
    virtual void resetResults(int c) = 0;      // resultOk, roiOk and measures of the detections in use
    virtual void keepRecentNg(int c, int s) = 0;
    virtual void blinkView(int c) = 0;
    virtual bool resamplePending(int c, int s) const = 0;
    // Clears the flag and sets the result OK; with `save` the frame becomes
    // the base template.
    virtual void takeResample(int c, int s, bool save) = 0;
    virtual void saveReTrainImage(int c, int s) = 0;
    virtual void frameShown(int c) = 0;          // the view shows the inspected frame
    // The working frame of camera c for slot s is kept as a raw test image
    // when the window asks for that.
    virtual void saveOriginal(int c, int s)
    {
        Q_UNUSED(c);
        Q_UNUSED(s);
    }
    // Frame freshness: markFrames remembers the newest frame of the listed
    // cameras; framesAfterMark is true once each of them delivered a newer
    // one. camerasReady(d) is false while a camera is lost, until it has
    // delivered a frame again, and while a camera's newest frame is too old
    // to show the mould now. A machine without frame tracking is always fresh
    // and ready.
    virtual void markFrames(unsigned cameraMask) { Q_UNUSED(cameraMask); }
    virtual bool framesAfterMark(unsigned cameraMask) const
    {
        Q_UNUSED(cameraMask);
        return true;
    }
    virtual bool camerasReady(int d) const
    {
        Q_UNUSED(d);
        return true;
    }

    // Result images.
    virtual void saveFailImage(int c, int s, int ok) = 0;
    virtual void updateFailImage(int c, int s, int ok) = 0;
    virtual void requestSave(int c, int d, int which) = 0; // 0 NG, 1 OK image to the writer
    // Both images of one camera and detection to the writer in one request.
    virtual void requestSavePair(int c, int d)
    {
        requestSave(c, d, 0);
        requestSave(c, d, 1);
    }

    // Screen, lamps, sound, records.
    virtual void lamp(int n, int on) = 0;
    virtual void record(const QString& text) = 0;
    virtual void alarmSound(bool loop) = 0;
    virtual void stopSound() = 0;
    virtual void wakeScreen() = 0;
    virtual void enterAlarmStop() = 0;  // all views, screens hidden, set-up panel on the live image
    virtual void leaveAlarmStop() = 0;  // set-up panel closed, live view
    virtual void clickReDetect() = 0;   // the set-up panel's re-detection of the alarm
    virtual void openSetupAfterResample() = 0;
    virtual void showWarning(const QString& text) = 0; // not modal
    virtual void hideWarning() = 0;
    virtual void repaint() = 0;
    virtual void repaintCountDown() = 0;
    virtual bool settingsVisible() const = 0;
    virtual bool fromTrain() const = 0;

    // Counters and statistics.
    virtual void countShot(int c) = 0;  // gAllNum
    virtual void countNg(int c) = 0;    // gFailNum
    virtual void countWrite() = 0;      // "count.txt"
    // Detection d was evaluated (per-camera results of the cycle); `last` =
    // the cycle's last detection, whose end saves the statistics.
    virtual void detectionDone(int d, bool last) = 0;
    // Rebuild the models of detection d of every camera (-1 = every enabled detection).
    virtual void retrain(int d) = 0;
    virtual void detectingChanged(bool detecting) = 0; // start/stop button text

    // Data-system link; usable = enabled and listening, connected = a relay is there.
    virtual bool linkUsable() const = 0;
    virtual bool linkConnected() const = 0;
    // One link call: "StatisticsOnce <ng> <trigSource>", "ClearRois",
    // "SaveNgVideo <a> <b>", "TelInfo <k> <n>", "StatisticsItems <c> <s>",
    // "Statistics", "AddNgTimes <ms>", "Cancel", "ManualStop".
    virtual void linkEvent(const QString& what) = 0;
};
