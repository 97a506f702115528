#pragma once
// The timers of the result side of the inspection cycle: the end of the
// result display and the three output pulses. Durations in milliseconds.

class CyclePulses
{
public:
    virtual ~CyclePulses() = default;

    virtual void startShowTimer(int ms) = 0;
    virtual void startOutNgTimer(int ms) = 0;
    virtual void startNotAllowCloseTimer(int ms) = 0;
    virtual void startNotAllowThimbleTimer(int ms) = 0;
};
