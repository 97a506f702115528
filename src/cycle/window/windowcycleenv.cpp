/*
 * Carries out what the cycle asks for: IO board access, frame freshness, window timers, engine
 * runs, camera results, pictures, sound, counters and the network link. With the board, a view or
 * the link missing, a call does nothing or gives a neutral answer. Freshness rests on marks kept
 * here: markFrames and cameraLost store frame counts, frameTaken stores times, and framesAfterMark
 * and cameraReady compare against them. The in-check time-out also keeps its deadline here,
 * because it can outlast one timer run.
 */
#include "cycle/window/windowcycleenv.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/sound/alsatools.h"
#include "cycle/statistics/countfile.h"
#include "cycle/inspection/cyclestate.h"
#include "cycle/window/cyclewindow.h"
#include "cycle/engines/engineworkers.h"
#include "cycle/files/originalimages.h"
#include "cycle/window/panellamps.h"
#include "cycle/window/setuppanelhost.h"
#include "io/controlport.h"
#include "link/network.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/boxturn.h"
#include "ui/colorbutton.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"
#include "vision/cameracheck.h"
#include "vision/cameraglobals.h"
#include "vision/cammerrecongnize.h"
#include "vision/cammerwidget.h"
#include "vision/savefialimagethread.h"

#include <QDateTime>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {
// With numCamera 3, cameras 0 to 2 are in use; a count above 8 is cut to 8, the limit of the
// camera loops here.
bool inUse(int c)
{
    return c >= 0 && c < std::min(numCamera, 8);
}
} // namespace

WindowCycleEnv::WindowCycleEnv(CycleWindow& window) : w(window) {}

// The raw-frame writer finishes what it was given.
WindowCycleEnv::~WindowCycleEnv() = default;

// Null for a bad index as well as for a missing view, so callers need just one null check.
CammerWidget* WindowCycleEnv::view(int c) const
{
    return inUse(c) ? w.view(c) : nullptr;
}

// ---- IO board ----

void WindowCycleEnv::setOut(int out, int on)
{
    // A negative output number is skipped; an upper limit is not checked here.
    if (gpControlIO && out >= 0)
        gpControlIO->IOSetOut(out, on);
}

void WindowCycleEnv::resetAllOut()
{
    if (gpControlIO)
        gpControlIO->IOResetAllOut();
}

void WindowCycleEnv::flashOut()
{
    if (gpControlIO)
        gpControlIO->IOFlashOut();
}

// While the board's inputs are not known (its device missing, held or
// lost), the last word it reported is no input: no edge, no level.
bool WindowCycleEnv::inTrigger(int input)
{
    // inputsKnown is tested first, so the board is not even asked for an edge while its inputs are
    // unknown.
    return inputsKnown() && gpControlIO && input >= 0 && input < 16 && gpControlIO->IOInTrigger(input) != 0;
}

bool WindowCycleEnv::inState(int input)
{
    return gpControlIO && input >= 0 && input < 16 && gpControlIO->IOState(0, input) != 0;
}

bool WindowCycleEnv::inLevel(int input)
{
    return inputsKnown() && gpControlIO && input >= 0 && input < 16 && gpControlIO->IOLevel(input) != 0;
}

bool WindowCycleEnv::inputsKnown() const
{
    // No board counts as known, which is why inTrigger and inLevel still test the pointer
    // themselves and answer false without one.
    return !gpControlIO || gpControlIO->IOInputsKnown();
}

void WindowCycleEnv::rearmInput(int input)
{
    if (gpControlIO)
        gpControlIO->IORearm(input);
}

void WindowCycleEnv::clearDoorOpened()
{
    gisSafeDoorOpen = false;
}

void WindowCycleEnv::pollEnded(unsigned openInputs, bool openingOk)
{
    if (gpControlIO)
        gpControlIO->pollEnded(openInputs, openingOk);
}

qint64 WindowCycleEnv::nowTenths() const
{
    // Integer division drops the rest: 12,345 ms gives 123 tenths.
    return QDateTime::currentMSecsSinceEpoch() / 100;
}

qint64 WindowCycleEnv::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

// ---- frames ----

void WindowCycleEnv::saveOriginal(int c, int s)
{
    CammerWidget* v = view(c);
    if (!w.savesOriginals() || !v || !v->pWorkBuf || s < 0 || s > 7)
        return;
    // Made when the first frame has to be kept, not in the constructor.
    if (!m_originals)
        m_originals = std::make_unique<OriginalImages>();
    m_originals->keep(c, s, v->pWorkBuf, gImageW, gImageH, gisColor);
}

// Mask 0x05 marks cameras 0 and 2; the other cameras keep their older marks. To be called before
// the wait that framesAfterMark decides.
void WindowCycleEnv::markFrames(unsigned cameraMask)
{
    for (int c = 0; c < 8; ++c)
        if (cameraMask & (1u << c))
            m_frameMark[c] = w.frameCount(c);
}

bool WindowCycleEnv::noCameras()
{
    return gCameraID == CameraKind::None;
}

bool WindowCycleEnv::framesAfterMark(unsigned cameraMask) const
{
    if (noCameras())
        return true;
    // The count must have risen beyond the mark: marked at 120, a camera passes at 121. Cameras
    // without a view are skipped, otherwise they would hold up the wait for good.
    for (int c = 0; c < 8; ++c)
        if ((cameraMask & (1u << c)) && view(c) && w.frameCount(c) <= m_frameMark[c])
            return false;
    return true;
}

// Marks all eight cameras, not just one, so cameraReady refuses each camera in use until it has
// delivered a frame after the loss.
void WindowCycleEnv::cameraLost()
{
    for (int c = 0; c < 8; ++c)
        m_lostMark[c] = w.frameCount(c);
}

// Stamps the arrival time that cameraReady measures the frame's age from; without this call a
// camera soon counts as stale unless the machine triggers it.
void WindowCycleEnv::frameTaken(int c)
{
    if (c >= 0 && c < 8)
        m_frameMs[c] = nowMs();
}

qint64 WindowCycleEnv::maxFrameAgeMs(int fps)
{
    // Not measured yet (or nothing came in the last second): the shortest.
    return fps > 0 ? std::clamp<qint64>(3000 / fps, 250, 1000) : 250;
}

// Tests first for a frame since the last loss mark, then for its age. A camera without a view is
// ready, so it cannot block the cycle.
bool WindowCycleEnv::cameraReady(int c, qint64 now) const
{
    if (!view(c))
        return true;
    // Applies with the machine's trigger too; only the age test below is dropped there.
    if (w.frameCount(c) <= m_lostMark[c])
        return false;
    // With the machine's trigger a camera sends frames only when triggered.
    const bool aged = !(gpWPara && gpWPara->externalTrigger);
    return !aged || now - m_frameMs[c] <= maxFrameAgeMs(w.cameraFps(c));
}

bool WindowCycleEnv::camerasReady(int) const
{
    // Without cameras the cycle inspects the stored images in the working buffers.
    if (noCameras())
        return true;
    // While the loss flag is set no camera is ready, whatever its own count and age say.
    if (gisLost)
        return false;
    // Read once, so all cameras are judged against the same moment.
    const qint64 now = nowMs();
    for (int c = 0; c < std::min(numCamera, 8); ++c)
        if (!cameraReady(c, now))
            return false;
    return true;
}

void WindowCycleEnv::noFreshFrames(qint64 waitedMs)
{
    // A camera in trigger mode sends only when the machine triggers it, and
    // a lost one is already being restarted.
    if (noCameras() || gisLost || (gpWPara && gpWPara->externalTrigger))
        return;
    const qint64 now = nowMs();
    for (int c = 0; c < std::min(numCamera, 8); ++c)
        if (!cameraReady(c, now)) {
            LOG(WARNING) << "camera " << c + 1 << ": no fresh frame for " << waitedMs
                         << " ms while a detection waits; taken for lost";
            // Only the first camera that is not ready is handed on; the return leaves the others
            // to a later call. The log counts cameras from 1, the code from 0.
            CameraCheck(c);
            return;
        }
}

// ---- timers ----

QTimer* WindowCycleEnv::timer(CycleWindow::Timer which, int index) const
{
    return w.timer(which, index);
}

void WindowCycleEnv::startDetectTimer(int d)
{
    // Starting a QTimer that already runs restarts its interval, so a repeated call puts the next
    // time-out off by a full 100 ms.
    if (QTimer* t = d >= 0 && d < 8 ? timer(CycleWindow::Timer::Detect, d) : nullptr)
        t->start(100);
}

void WindowCycleEnv::stopDetectTimer(int d)
{
    if (QTimer* t = d >= 0 && d < 8 ? timer(CycleWindow::Timer::Detect, d) : nullptr)
        t->stop();
}

bool WindowCycleEnv::detectTimerRunning(int d) const
{
    const QTimer* t = d >= 0 && d < 8 ? timer(CycleWindow::Timer::Detect, d) : nullptr;
    return t && t->isActive();
}

void WindowCycleEnv::startDebounce(int input, int ms)
{
    // A negative delay becomes 0, with which the timer fires as soon as the event loop gets to it.
    if (QTimer* t = input >= 0 && input < CycleState::kInputs ? timer(CycleWindow::Timer::Debounce, input) : nullptr)
        t->start(std::max(ms, 0));
}

void WindowCycleEnv::stopDebounce(int input)
{
    if (QTimer* t = input >= 0 && input < CycleState::kInputs ? timer(CycleWindow::Timer::Debounce, input) : nullptr)
        t->stop();
}

namespace {
// A long time-out runs as a chain of timers of at most an hour each (a timer
// of the longest interval reports its remaining time wrongly).
int inCheckStep(qint64 ms)
{
    // A time-out of 9,000,000 ms runs as two steps of 3,600,000 and one of 1,800,000.
    return int(std::clamp<qint64>(ms, 0, 3600 * 1000));
}
} // namespace

void WindowCycleEnv::startInCheck(qint64 ms)
{
    // The deadline holds the full time while the timer gets only the first step; inCheckDue works
    // out the rest from it.
    m_inCheckDeadline = nowMs() + std::max<qint64>(ms, 0);
    if (QTimer* t = timer(CycleWindow::Timer::InCheck))
        t->start(inCheckStep(ms));
}

void WindowCycleEnv::stopInCheck()
{
    // -1 marks the time-out as stopped, so inCheckDue answers false even if a time-out is still
    // handled after this.
    m_inCheckDeadline = -1;
    if (QTimer* t = timer(CycleWindow::Timer::InCheck))
        t->stop();
}

// Tells whether the whole time-out is over, not just one step of it. With time left it starts the
// next step and answers false. Once due it stays due until stopInCheck or a new startInCheck
// changes the deadline.
bool WindowCycleEnv::inCheckDue()
{
    if (m_inCheckDeadline < 0)
        return false;
    const qint64 left = m_inCheckDeadline - nowMs();
    if (left > 0) {
        timer(CycleWindow::Timer::InCheck)->start(inCheckStep(left));
        return false;
    }
    return true;
}

void WindowCycleEnv::startShowTimer(int ms)
{
    timer(CycleWindow::Timer::Show)->start(ms);
}

void WindowCycleEnv::startOutNgTimer(int ms)
{
    timer(CycleWindow::Timer::OutNg)->start(ms);
}

void WindowCycleEnv::startNotAllowCloseTimer(int ms)
{
    timer(CycleWindow::Timer::NotAllowClose)->start(ms);
}

void WindowCycleEnv::startNotAllowThimbleTimer(int ms)
{
    timer(CycleWindow::Timer::NotAllowThimble)->start(ms);
}

// ---- cameras ----

void WindowCycleEnv::evaluate(unsigned cameraMask, int s, int trigSource)
{
    // Collects the engines of the chosen cameras that have a view, in camera order, and passes
    // them on in one run for slot `s`.
    std::vector<CammerRecong*> engines;
    for (int c = 0; c < 8; ++c)
        if ((cameraMask & (1u << c)) && view(c))
            engines.push_back(view(c)->pRecong);
    EngineWorkers::run(engines, s, trigSource, true);
}

bool WindowCycleEnv::cameraOk(int c) const
{
    // A camera without a view counts as good, so it cannot turn a result NG.
    return !view(c) || view(c)->resultOk;
}

// Builds a bit set of the cavities with a failed region: failures in cavities 0 and 2 give 1 | 4 =
// 5. A region with a cavity outside 0..3 sets no bit, so the result can be 0 although
// ngRegionCount is not.
int WindowCycleEnv::ngGroups(int c, int s) const
{
    CammerWidget* v = view(c);
    if (!v || !v->pSingleton || s < 0 || s > 7)
        return 0;
    int groups = 0;
    // The stored count is held to 0..50, so a damaged value cannot stretch the loop.
    const int n = std::clamp(int(v->pSingleton->roiCount[s]), 0, 50);
    for (int j = 0; j < n; ++j) {
        const int g = v->pSingleton->roiCavity[j];
        if (!v->roiOk[s][j] && g >= 0 && g <= 3)
            groups |= 1 << g;
    }
    return groups;
}

// Counts the failed regions over the same range as ngGroups, but whatever their cavity.
int WindowCycleEnv::ngRegionCount(int c, int s) const
{
    CammerWidget* v = view(c);
    if (!v || !v->pSingleton || s < 0 || s > 7)
        return 0;
    int count = 0;
    const int n = std::clamp(int(v->pSingleton->roiCount[s]), 0, 50);
    for (int j = 0; j < n; ++j)
        count += v->roiOk[s][j] ? 0 : 1;
    return count;
}

bool WindowCycleEnv::noDetect(int c, int d) const
{
    return view(c) && d >= 0 && d < 8 && view(c)->noDetect[d];
}

void WindowCycleEnv::clearNoDetect(int c, int d)
{
    if (view(c) && d >= 0 && d < 8)
        view(c)->noDetect[d] = false;
}

void WindowCycleEnv::resetResults(int c)
{
    CammerWidget* v = view(c);
    if (!v)
        return;
    v->resultOk = true;
    // Only the detections in use are reset, at most eight; with gDNum 2, slots 2 to 7 keep their
    // old region results.
    for (int d = 0; d < std::clamp(gDNum, 0, 8); ++d) {
        std::fill(std::begin(v->roiOk[d]), std::end(v->roiOk[d]), true);
        std::fill(std::begin(v->roiMeasure[d]), std::end(v->roiMeasure[d]), 0);
    }
}

void WindowCycleEnv::keepRecentNg(int c, int s)
{
    if (view(c) && view(c)->pAlignBuf)
        view(c)->PutRecentNg(s, view(c)->AlignedFrame());
}

void WindowCycleEnv::blinkView(int c)
{
    if (view(c) && view(c)->pAlarmTimer)
        view(c)->pAlarmTimer->start(1000);
}

bool WindowCycleEnv::resamplePending(int c, int s) const
{
    return view(c) && s >= 0 && s < 8 && view(c)->resamplePending[s];
}

// Settles a pending re-sample. Without `save` it is dropped and no picture is written, but in both
// cases the flag is cleared and the camera's result becomes good.
void WindowCycleEnv::takeResample(int c, int s, bool save)
{
    CammerWidget* v = view(c);
    if (!v || s < 0 || s > 7)
        return;
    if (save)
        saveReTrainImage(c, s);
    v->resamplePending[s] = false;
    v->resultOk = true;
}

void WindowCycleEnv::saveReTrainImage(int c, int s)
{
    if (view(c) && s >= 0 && s < 8)
        view(c)->SaveReTrainImage(s);
}

void WindowCycleEnv::saveFailImage(int c, int s, int ok)
{
    if (view(c) && s >= 0 && s < 8)
        view(c)->SaveFailImage(s, ok);
}

void WindowCycleEnv::updateFailImage(int c, int s, int ok)
{
    if (view(c) && s >= 0 && s < 8)
        view(c)->UpdateFailImage(s, ok);
}

bool WindowCycleEnv::keepsOkPictures() const
{
    return gPicNumOK > 0;
}

bool WindowCycleEnv::keepsNgPictures() const
{
    return gPicNumNG > 0;
}

void WindowCycleEnv::requestSave(int c, int d, int which)
{
    // These requests do not go through view(), so the ranges are checked here; the camera need
    // only be 0..7, not in use.
    if (c < 0 || c > 7 || d < 0 || d > 7 || which < 0 || which > 1)
        return;
    SaveFialImageThread::RequestSave(c, d, which);
}

void WindowCycleEnv::requestSavePair(int c, int d)
{
    if (c < 0 || c > 7 || d < 0 || d > 7)
        return;
    SaveFialImageThread::RequestSavePair(c, d);
}

void WindowCycleEnv::keepWaiting(int c, int s)
{
    if (c < 0 || c > 7 || s < 0 || s > 7)
        return;
    SaveFialImageThread::RequestWaiting(c, s);
}

void WindowCycleEnv::frameShown(int c)
{
    CammerWidget* v = view(c);
    if (!v)
        return;
    // Copies gColorLen bytes, so both buffers must be at least that long. The copy comes before
    // update() so that the repaint finds the new frame.
    if (v->pViewBuf && v->pWorkBuf && v->HoldsViewBuffers())
        std::memcpy(v->pViewBuf, v->pWorkBuf, size_t(gColorLen));
    // With any other image source the buffer is still refreshed, but no repaint is asked for.
    if (gSource == ImageSource::None || gSource == ImageSource::Live)
        v->update();
}

// ---- screen, lamps, sound, records ----

void WindowCycleEnv::lamp(int n, int on)
{
    LEDOnOff(n, on);
}

void WindowCycleEnv::record(const QString& text)
{
    w.record(text);
}

void WindowCycleEnv::alarmSound(bool loop)
{
    ALSATools* sound = w.sound();
    if (!sound)
        return;
    // stopSound may have left the request set; it is cleared before the start so that it does not
    // carry over to the new sound.
    sound->stopRequest = false;
    sound->loopPlay = loop;
    sound->RunAudio(QStringLiteral("alarm.wav"));
}

void WindowCycleEnv::stopSound()
{
    ALSATools* sound = w.sound();
    // Only sets a request and does not wait, so the sound may still be playing on return. An idle
    // player is left untouched.
    if (sound && sound->isRunning())
        sound->stopRequest = true;
}

void WindowCycleEnv::wakeScreen()
{
    UiHost::instance().wakeScreen();
}

void WindowCycleEnv::enterAlarmStop()
{
    w.showAlarmScreens();
}

void WindowCycleEnv::leaveAlarmStop()
{
    SetupPanelHost::instance().restart();
    // Set after restart(), so the source ends as Live whatever the host's restart put there.
    gSource = ImageSource::Live;
}

void WindowCycleEnv::clickReDetect()
{
    SetupPanelHost::instance().clickReCheck();
}

bool WindowCycleEnv::boxOpen() const
{
    return BoxTurn::busy();
}

void WindowCycleEnv::reDetected()
{
    SetupPanelHost::instance().reDetected();
}

void WindowCycleEnv::openSetupAfterResample()
{
    w.openSetup();
}

void WindowCycleEnv::showWarning(const QString& text)
{
    WarnBox::notice(text);
}

void WindowCycleEnv::hideWarning()
{
    WarnBox::endNotice();
}

void WindowCycleEnv::repaint()
{
    w.repaint();
}

// Repaints just the count-down's small area in each view instead of the whole picture. The
// position follows the view's scale but the size is fixed: on a wide screen, scales of 0.5 give x
// 260 and y 2 with 130 x 36 pixels.
void WindowCycleEnv::repaintCountDown()
{
    for (int c = 0; c < std::min(numCamera, 8); ++c) {
        CammerWidget* v = w.view(c);
        if (!v)
            continue;
        if (gShowW <= 1023)
            v->update(int(270 * v->winScaleX), int(5 * v->winScaleY), 40, 18);
        else
            v->update(int(520 * v->winScaleX), int(5 * v->winScaleY), 130, 36);
    }
}

bool WindowCycleEnv::settingsVisible() const
{
    return w.settingsVisible();
}

bool WindowCycleEnv::fromTrain() const
{
    return gFromTrain != 0;
}

// ---- counters ----

void WindowCycleEnv::countShot(int c)
{
    // Raises the count in memory only; countWrite is the separate step that writes the counters
    // out.
    if (c >= 0 && c < 8)
        ++gAllNum[c];
}

void WindowCycleEnv::countNg(int c)
{
    if (c >= 0 && c < 8)
        ++gFailNum[c];
}

void WindowCycleEnv::countWrite()
{
    w.countWrite();
}

void WindowCycleEnv::detectionDone(int d, bool last)
{
    w.countDetection(d, last);
}

// A negative `d` retrains each enabled detection, while 0 or more retrains that one even if it is
// not enabled. Detections from gDNum on are out of reach: with gDNum 2, `d` = 5 does nothing.
void WindowCycleEnv::retrain(int d)
{
    for (int c = 0; c < std::min(numCamera, 8); ++c) {
        CammerWidget* v = w.view(c);
        if (!v || !v->pRecong || !gpWPara)
            continue;
        for (int e = 0; e < std::clamp(gDNum, 0, 8); ++e)
            if ((d < 0 && gpWPara->detectEnabled[e]) || e == d) {
                v->pRecong->CreateShape(e);
                v->pRecong->VarTrain(e);
            }
    }
}

void WindowCycleEnv::detectingChanged(bool detecting)
{
    w.detectingChanged(detecting);
}

// ---- link ----

bool WindowCycleEnv::linkUsable() const
{
    // Needs the option switched on, the network object and an open server together.
    return gpWPara && gpWPara->cntNetEnable && gpNet && gpNet->serverOpen;
}

bool WindowCycleEnv::linkConnected() const
{
    // linkUsable has already checked gpNet, so it can be used here. A connection does not count
    // while the option is off.
    return linkUsable() && gpNet->connected;
}

void WindowCycleEnv::statisticsOnce(bool ng, int trigSource)
{
    // Sends the region list as it stands and does not empty it; clearRois does that, so it must
    // not run before this call.
    if (gpNet)
        gpNet->CNT_SendStatistics_Once(g_listParamROI, ng, trigSource);
}

void WindowCycleEnv::clearRois()
{
    g_listParamROI.clear();
}

void WindowCycleEnv::saveNgVideo(int camera, int isNg)
{
    if (gpNet)
        gpNet->CNT_SendSaveNgVideo(camera, isNg);
}

void WindowCycleEnv::telInfo(int check, int count)
{
    if (gpNet)
        gpNet->CNT_SendTelInfo(check, count);
}

void WindowCycleEnv::statisticsItems(int camera, int slot)
{
    CammerWidget* v = view(camera);
    if (!gpNet || !v || !v->pSingleton || slot < 0 || slot > 7)
        return;
    // Reports the failed regions only, one call for each, over the same 0..50 range as
    // ngRegionCount.
    for (int j = 0; j < std::clamp(int(v->pSingleton->roiCount[slot]), 0, 50); ++j)
        if (!v->roiOk[slot][j])
            gpNet->ChkandAddStaticticsItem(camera, slot, j);
}

void WindowCycleEnv::statistics()
{
    // The argument is the four-letter text, not a null QString.
    if (gpNet)
        gpNet->CNT_SendStatistics(QStringLiteral("null"));
}

void WindowCycleEnv::addNgTimes(qint64 ms)
{
    // Limited before the cast to int: 3,000,000,000 ms becomes 2,147,483,647 instead of wrapping,
    // and a negative time becomes 0.
    if (gpNet)
        gpNet->CNT_AddNgTimes(int(std::clamp<qint64>(ms, 0, INT_MAX)));
}

void WindowCycleEnv::cancel()
{
    if (gpNet)
        gpNet->CNT_SendCancle();
}
