#pragma once
// The inspection cycle's machine inside the main window, in every role of
// CycleEnv: the IO board through gpControlIO, the window's timers, the
// camera views and their engines, lamps, sound, records and the data-system
// link (the CNT_ senders of gpNet). The engines of
// one detection run in parallel, one worker per camera; what a worker would
// write to shared lists (record lines, per-region link records) is collected
// per camera and handed on in camera order, so the result is the one of
// running them one after another.

#include "cycle/inspection/cyclemachine.h"
#include "cycle/window/cyclewindow.h"

#include <QtGlobal>

#include <memory>

class OriginalImages;
class QTimer;

class WindowCycleEnv : public CycleMachine
{
public:
    // `window` (not owned) outlives the machine.
    explicit WindowCycleEnv(CycleWindow& window);
    ~WindowCycleEnv() override;

    // The input time-out is due (the timer re-arms itself for time-outs
    // longer than one timer interval); false while it is not yet.
    bool inCheckDue();
    // A camera was found lost: no detection decides before every camera has
    // delivered a frame again.
    void cameraLost();
    // Camera c's newest frame was taken over now.
    void frameTaken(int c);
    // The oldest frame a decision is made on: three frame periods at the
    // camera's measured rate, held to 250..1000 ms (250 before a rate is
    // known). An older frame shows the mould of some time ago.
    static qint64 maxFrameAgeMs(int fps);

    // CycleBoard
    void setOut(int out, int on) override;
    void resetAllOut() override;
    void flashOut() override;
    bool inTrigger(int input) override;
    bool inState(int input) override;
    bool inLevel(int input) override;
    bool inputsKnown() const override;
    void rearmInput(int input) override;
    void clearDoorOpened() override;
    void pollEnded(unsigned openInputs, bool openingOk) override;
    // CycleClock
    qint64 nowTenths() const override;
    qint64 nowMs() const override;
    // CycleTimers
    void startDetectTimer(int d) override;
    void stopDetectTimer(int d) override;
    bool detectTimerRunning(int d) const override;
    void startDebounce(int input, int ms) override;
    void stopDebounce(int input) override;
    void startInCheck(qint64 ms) override;
    void stopInCheck() override;
    // CyclePulses
    void startShowTimer(int ms) override;
    void startOutNgTimer(int ms) override;
    void startNotAllowCloseTimer(int ms) override;
    void startNotAllowThimbleTimer(int ms) override;
    // CycleCameras
    void evaluate(unsigned cameraMask, int s, int trigSource) override;
    bool cameraOk(int c) const override;
    int ngGroups(int c, int s) const override;
    int ngRegionCount(int c, int s) const override;
    bool noDetect(int c, int d) const override;
    void clearNoDetect(int c, int d) override;
    void resetResults(int c) override;
    void blinkView(int c) override;
    // CycleFrames
    void markFrames(unsigned cameraMask) override;
    bool framesAfterMark(unsigned cameraMask) const override;
    bool camerasReady(int d) const override;
    void noFreshFrames(qint64 waitedMs) override;
    void frameShown(int c) override;
    void saveOriginal(int c, int s) override;
    void keepRecentNg(int c, int s) override;
    // CycleTemplates
    bool resamplePending(int c, int s) const override;
    void takeResample(int c, int s, bool save) override;
    void saveReTrainImage(int c, int s) override;
    void retrain(int d) override;
    // CycleImages
    void saveFailImage(int c, int s, int ok) override;
    void updateFailImage(int c, int s, int ok) override;
    void requestSave(int c, int d, int which) override;
    void requestSavePair(int c, int d) override;
    void keepWaiting(int c, int s) override;
    bool keepsOkPictures() const override;
    bool keepsNgPictures() const override;
    // CycleFeedback
    void lamp(int n, int on) override;
    void alarmSound(bool loop) override;
    void stopSound() override;
    void wakeScreen() override;
    void showWarning(const QString& text) override;
    void hideWarning() override;
    // CycleScreen
    void enterAlarmStop() override;
    void leaveAlarmStop() override;
    void clickReDetect() override;
    bool boxOpen() const override;
    void reDetected() override;
    void openSetupAfterResample() override;
    void repaint() override;
    void repaintCountDown() override;
    bool settingsVisible() const override;
    bool fromTrain() const override;
    void detectingChanged(bool detecting) override;
    // CycleRecords
    void record(const QString& text) override;
    void countShot(int c) override;
    void countNg(int c) override;
    void countWrite() override;
    void detectionDone(int d, bool last) override;
    // CycleLink
    bool linkUsable() const override;
    bool linkConnected() const override;
    void statisticsOnce(bool ng, int trigSource) override;
    void clearRois() override;
    void saveNgVideo(int camera, int isNg) override;
    void telInfo(int check, int count) override;
    void statisticsItems(int camera, int slot) override;
    void statistics() override;
    void addNgTimes(qint64 ms) override;
    void cancel() override;

private:
    class CammerWidget* view(int c) const;
    QTimer* timer(CycleWindow::Timer which, int index = 0) const;
    static bool noCameras(); // no camera SDK: the stored test images are inspected
    bool cameraReady(int c, qint64 now) const;
    CycleWindow& w;
    qint64 m_inCheckDeadline = -1; // ms since 1970, -1 off
    int m_frameMark[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // frameCount at markFrames
    int m_lostMark[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // frameCount when a loss was found
    std::unique_ptr<OriginalImages> m_originals; // made at the first raw frame kept
    qint64 m_frameMs[8] = {};                                // ms since 1970 of each camera's newest frame

};
