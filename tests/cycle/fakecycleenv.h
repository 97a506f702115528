#pragma once
// A recording machine around the inspection cycle: an output word with a log
// of every published change and its time, inputs driven on a timetable,
// timers on a settable millisecond clock, cameras whose results the test
// sets. run() plays the main window's event loop: due timers first, then
// the poll pass when it is due.

#include "cycle/inspection/cyclemachine.h"
#include "cycle/inspection/inspectioncycle.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

class FakeCycleEnv : public CycleMachine
{
public:
    static constexpr qint64 kNever = -1;
    InspectionCycle* cycle = nullptr;

    // Outputs.
    int word = 0;
    int published = -1;
    QList<QPair<qint64, int>> flashes; // (ms, word) each time a different word is published
    void setOut(int out, int on) override
    {
        if (out < 0 || out > 15)
            return;
        word = on ? (word | (1 << out)) : (word & ~(1 << out));
    }
    void resetAllOut() override { word = 0; }
    void flashOut() override
    {
        if (word != published)
            flashes.append({t, word});
        published = word;
    }
    bool out(int n) const { return published >= 0 && (published >> n) & 1; }
    // The first time output n was published as `on` at or after `from` (-1 never).
    qint64 firstTime(int n, bool on, qint64 from = 0) const
    {
        for (const auto& f : flashes)
            if (f.first >= from && bool((f.second >> n) & 1) == on)
                return f.first;
        return -1;
    }

    // Inputs: level per input; an edge is reported once per rise.
    bool level[16] = {};
    bool seen[16] = {};
    std::multimap<qint64, QPair<int, bool>> timetable;
    void at(qint64 ms, int input, bool on) { timetable.insert({ms, {input, on}}); }
    void pulse(qint64 ms, int input, qint64 length = 300)
    {
        at(ms, input, true);
        at(ms + length, input, false);
    }
    // False: the board has not reported its inputs yet (they read inactive).
    bool known = true;
    bool inTrigger(int n) override
    {
        if (!known)
            return false;
        const bool edge = level[n] && !seen[n];
        seen[n] = level[n];
        return edge;
    }
    bool inState(int n) override { return known && level[n]; }
    bool inLevel(int n) override { return known && level[n]; }
    bool inputsKnown() const override { return known; }
    void rearmInput(int n) override { seen[n] = false; }
    void clearDoorOpened() override {}
    // The poll's end: the inputs that are an open mould, and whether the
    // one open then was inspected OK (-1: the poll has not ended).
    unsigned endOpen = 0;
    int endOk = -1;
    void pollEnded(unsigned openInputs, bool openingOk) override
    {
        endOpen = openInputs;
        endOk = openingOk ? 1 : 0;
    }
    // The published words since `from` ms, hexadecimal: "1 3 1 0".
    QString words(qint64 from = 0) const
    {
        QStringList w;
        for (const auto& f : flashes)
            if (f.first >= from)
                w << QString::number(f.second, 16);
        return w.join(QLatin1Char(' '));
    }

    // Clock.
    qint64 t = 0;
    qint64 epochMs = 1'800'000'000'000LL;
    qint64 nowTenths() const override { return (epochMs + t) / 100; }
    qint64 nowMs() const override { return epochMs + t; }

    // Timers: next due time, or kNever.
    qint64 detectDue[8] = {kNever, kNever, kNever, kNever, kNever, kNever, kNever, kNever};
    qint64 debounceDue[16];
    qint64 inCheckDue = kNever, showDue = kNever, outNgDue = kNever, closeDue = kNever,
           thimbleDue = kNever, passDue = 0;
    FakeCycleEnv()
    {
        for (auto& d : debounceDue)
            d = kNever;
    }
    void startDetectTimer(int d) override { detectDue[d] = t + 100; }
    void stopDetectTimer(int d) override { detectDue[d] = kNever; }
    bool detectTimerRunning(int d) const override { return detectDue[d] != kNever; }
    void startDebounce(int n, int ms) override { debounceDue[n] = t + ms; }
    void stopDebounce(int n) override { debounceDue[n] = kNever; }
    qint64 inCheckMs = 0;
    void startInCheck(qint64 ms) override
    {
        inCheckMs = ms;
        inCheckDue = t + ms;
    }
    void stopInCheck() override { inCheckDue = kNever; }
    void startShowTimer(int ms) override { showDue = t + ms; }
    void startOutNgTimer(int ms) override { outNgDue = t + ms; }
    void startNotAllowCloseTimer(int ms) override { closeDue = t + ms; }
    void startNotAllowThimbleTimer(int ms) override { thimbleDue = t + ms; }

    // Cameras: what each camera sees (its result when evaluated); `plan`
    // overrides it for the next evaluations of a camera (front first). The
    // result stands until the next evaluation or reset.
    bool ok[8] = {true, true, true, true, true, true, true, true};
    bool result[8] = {true, true, true, true, true, true, true, true};
    QList<bool> plan[8];
    int groups[8] = {};
    QList<QPair<qint64, int>> evaluations; // (ms, slot)
    QList<unsigned> evaluatedCameras;      // the camera mask of each evaluation
    QStringList events;
    void evaluate(unsigned mask, int s, int) override
    {
        evaluations.append({t, s});
        evaluatedCameras.append(mask);
        for (int c = 0; c < 8; ++c) {
            if (!(mask & (1u << c)))
                continue;
            if (!plan[c].isEmpty())
                ok[c] = plan[c].takeFirst();
            result[c] = ok[c];
        }
    }
    bool cameraOk(int c) const override { return result[c]; }
    int ngGroups(int c, int) const override { return result[c] ? 0 : groups[c]; }
    int ngRegionCount(int c, int) const override { return result[c] ? 0 : 1; }
    bool skip[8][8] = {}; // noDetect per camera and detection
    bool noDetect(int c, int d) const override { return skip[c][d]; }
    void clearNoDetect(int c, int d) override { skip[c][d] = false; }
    void resetResults(int c) override { result[c] = true; }
    void keepRecentNg(int c, int s) override { events << QStringLiteral("recentNg %1 %2").arg(c).arg(s); }
    void blinkView(int) override {}
    bool resample[8][8] = {};
    bool resamplePending(int c, int s) const override { return resample[c][s]; }
    void takeResample(int c, int s, bool save) override
    {
        resample[c][s] = false;
        result[c] = true;
        if (save)
            events << QStringLiteral("baseTemplate %1 %2").arg(c).arg(s);
    }
    void saveReTrainImage(int c, int s) override { events << QStringLiteral("retrainImage %1 %2").arg(c).arg(s); }
    void frameShown(int) override {}
    void saveFailImage(int c, int s, int okImage) override
    {
        events << QStringLiteral("image %1 %2 %3").arg(c).arg(s).arg(okImage);
    }
    void updateFailImage(int c, int s, int okImage) override
    {
        events << QStringLiteral("update %1 %2 %3").arg(c).arg(s).arg(okImage);
    }
    void requestSave(int c, int d, int which) override
    {
        events << QStringLiteral("write %1 %2 %3").arg(c).arg(d).arg(which);
    }
    void keepWaiting(int c, int s) override { events << QStringLiteral("waiting %1 %2").arg(c).arg(s); }
    // The writer's folder limits as the start-up took them from the settings.
    int keptOk = 10, keptNg = 10;
    bool keepsOkPictures() const override { return keptOk > 0; }
    bool keepsNgPictures() const override { return keptNg > 0; }
    int lamps[8] = {};
    void lamp(int n, int on) override { lamps[n] = on; }
    QStringList records;
    void record(const QString& text) override { records << text; }
    QList<bool> sounds;
    void alarmSound(bool loop) override { sounds << loop; }
    int soundStops = 0;
    void stopSound() override { ++soundStops; }
    void wakeScreen() override {}
    void enterAlarmStop() override { events << QStringLiteral("alarmStop"); }
    void leaveAlarmStop() override { events << QStringLiteral("alarmLifted"); }
    // The poll's re-detection as the set-up panel takes it up: after the
    // pass, once no box is open (`box`), when it is still due.
    int reDetects = 0;
    bool clicked = false;
    bool box = false;
    void clickReDetect() override
    {
        ++reDetects;
        clicked = true;
    }
    bool boxOpen() const override { return box; }
    int decided = 0; // re-detections decided
    void reDetected() override { ++decided; }
    void openSetupAfterResample() override { events << QStringLiteral("setupAfterResample"); }
    bool warning = false;
    void showWarning(const QString&) override { warning = true; }
    void hideWarning() override { warning = false; }
    void repaint() override {}
    void repaintCountDown() override {}
    bool settingsVisible() const override { return false; }
    bool fromTrain() const override { return false; }
    // The counters and what "count.txt" holds of them (at its last write).
    int shots[8] = {}, ngs[8] = {}, countWrites = 0, writtenShots[8] = {}, writtenNgs[8] = {};
    void countShot(int c) override { ++shots[c]; }
    void countNg(int c) override { ++ngs[c]; }
    void countWrite() override
    {
        ++countWrites;
        std::copy(std::begin(shots), std::end(shots), writtenShots);
        std::copy(std::begin(ngs), std::end(ngs), writtenNgs);
    }
    QList<int> done;
    void detectionDone(int d, bool) override { done << d; }
    void retrain(int d) override { events << QStringLiteral("retrain %1").arg(d); }
    bool detecting = true;
    void detectingChanged(bool on) override { detecting = on; }
    bool usable = false, connected = false;
    bool linkUsable() const override { return usable; }
    bool linkConnected() const override { return connected; }
    // The link's messages by name, in order ("ClearRois" is not kept).
    QStringList link;
    void statisticsOnce(bool, int) override { link << QStringLiteral("StatisticsOnce"); }
    void clearRois() override {}
    void saveNgVideo(int, int) override { link << QStringLiteral("SaveNgVideo"); }
    void telInfo(int, int) override { link << QStringLiteral("TelInfo"); }
    void statisticsItems(int, int) override { link << QStringLiteral("StatisticsItems"); }
    void statistics() override { link << QStringLiteral("Statistics"); }
    void addNgTimes(qint64) override { link << QStringLiteral("AddNgTimes"); }
    void cancel() override { link << QStringLiteral("Cancel"); }

    // Frames: whether every camera has a frame newer than the last mark, and
    // whether the cameras are ready for a decision.
    bool framesNew = true;
    bool ready = true;
    int marks = 0;
    void markFrames(unsigned) override { ++marks; }
    bool framesAfterMark(unsigned) const override { return framesNew; }
    bool camerasReady(int) const override { return ready; }
    QList<qint64> noFresh; // the waits reported as too long, ms
    void noFreshFrames(qint64 ms) override { noFresh << ms; }

    // Plays the event loop up to `until` ms.
    void run(qint64 until)
    {
        for (; t <= until; ++t) {
            for (auto it = timetable.begin(); it != timetable.end() && it->first <= t;) {
                level[it->second.first] = it->second.second;
                it = timetable.erase(it);
            }
            for (int n = 0; n < 16; ++n)
                if (debounceDue[n] == t) {
                    debounceDue[n] = kNever;
                    cycle->debounceElapsed(n);
                }
            for (int d = 0; d < 8; ++d)
                if (detectDue[d] == t) {
                    detectDue[d] = t + 100;
                    cycle->timerUp(d);
                }
            fire(inCheckDue, [this] { cycle->inCheck(); });
            fire(showDue, [this] { cycle->timerShow(); });
            fire(outNgDue, [this] { cycle->outTimerOutNG(); });
            fire(closeDue, [this] { cycle->outTimerNotAllowClose(); });
            fire(thimbleDue, [this] { cycle->outTimerNotAllowThimble(); });
            if (t == passDue)
                passDue = t + cycle->pass(lost);
            if (clicked && !box) {
                clicked = false;
                if (cycle->doorReDetectDue())
                    cycle->askReDetect();
            }
        }
    }
    bool lost = false;

private:
    void fire(qint64& due, const std::function<void()>& slot)
    {
        if (due == t) {
            due = kNever;
            slot();
        }
    }
};
