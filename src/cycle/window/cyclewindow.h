#pragma once
// What the cycle's machine in the main window (WindowCycleEnv) needs of the
// window itself: the camera views and their frame counts, the cycle's
// timers, the record, the alarm sound, the screens an alarm stop or a
// re-sampling switches, and the day's counters. The window hands it over
// when it makes the machine.

class ALSATools;
class CammerWidget;
class QString;
class QTimer;

class CycleWindow
{
public:
    enum class Timer { Detect, Debounce, InCheck, Show, OutNg, NotAllowClose, NotAllowThimble };

    virtual ~CycleWindow() = default;

    // Camera c's view (null when there is none).
    virtual CammerWidget* view(int c) const = 0;
    // The frames taken over from camera c so far, and its measured rate.
    virtual int frameCount(int c) const = 0;
    virtual int cameraFps(int c) const = 0;
    // Raw frames are kept beside the result pictures.
    virtual bool savesOriginals() const = 0;
    // One of the cycle's timers (`index`: the detection or the input);
    // null before it is made.
    virtual QTimer* timer(Timer which, int index = 0) const = 0;
    virtual void record(const QString& text) = 0;
    virtual ALSATools* sound() const = 0;
    // An alarm stop begins: every view shown, the side panel down, the
    // set-up panel on the alarm.
    virtual void showAlarmScreens() = 0;
    // The set-up panel after a re-sampling: the decision waits from the call
    // on; the panel and its password come once the pass is over and no box
    // is open.
    virtual void openSetup() = 0;
    virtual void repaint() = 0;
    virtual bool settingsVisible() const = 0;
    virtual void countWrite() = 0;
    // Detection d of every view decided; with `last` the cycle's counters
    // are saved.
    virtual void countDetection(int d, bool last) = 0;
    // The start/stop button names what it does now.
    virtual void detectingChanged(bool detecting) = 0;
};
