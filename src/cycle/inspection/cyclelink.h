#pragma once
// The data-system link as the inspection cycle sees it: whether it is there,
// and one call per message of a result or an alarm.

#include <QtGlobal>

class CycleLink
{
public:
    virtual ~CycleLink() = default;

    // Usable = enabled and listening, connected = a relay is there.
    virtual bool linkUsable() const = 0;
    virtual bool linkConnected() const = 0;

    // The per-region results of the detection, with the trigger of the
    // running detection (input + 1, or -(d + 1) for a manual trigger).
    virtual void statisticsOnce(bool ng, int trigSource) = 0;
    // Forget the per-region results collected so far.
    virtual void clearRois() = 0;
    // The video of an NG (isNg 1) or of its lifting (isNg 0).
    virtual void saveNgVideo(int camera, int isNg) = 0;
    // The alarm message of detection `check` with `count` NG regions.
    virtual void telInfo(int check, int count) = 0;
    // The NG regions of camera c in slot s into the statistics.
    virtual void statisticsItems(int camera, int slot) = 0;
    virtual void statistics() = 0;
    virtual void addNgTimes(qint64 ms) = 0; // how long the alarm stood
    virtual void cancel() = 0;
};
