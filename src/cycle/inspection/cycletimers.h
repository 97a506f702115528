#pragma once
// The timers of the trigger side of the inspection cycle: each detection's
// delay count-down, the debounce of each input and the input time-out.
// Durations in milliseconds.

#include <QtGlobal>

class CycleTimers
{
public:
    virtual ~CycleTimers() = default;

    virtual void startDetectTimer(int d) = 0; // 100 ms ticks
    virtual void stopDetectTimer(int d) = 0;
    virtual bool detectTimerRunning(int d) const = 0;
    virtual void startDebounce(int input, int ms) = 0;
    virtual void stopDebounce(int input) = 0;
    virtual void startInCheck(qint64 ms) = 0;
    virtual void stopInCheck() = 0;
};
