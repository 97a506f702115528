#pragma once
// The cameras' frames as the inspection cycle sees them: how fresh they are,
// where an inspected frame goes (the view, the raw test images, the
// recent-NG ring).

#include <QtGlobal>

class CycleFrames
{
public:
    virtual ~CycleFrames() = default;

    // Freshness: markFrames remembers the newest frame of the listed
    // cameras; framesAfterMark is true once each of them delivered a newer
    // one. camerasReady(d) is false while a camera is lost, until it has
    // delivered a frame again, and while a camera's newest frame is too old
    // to show the mould now. A machine without frame tracking (or without
    // cameras: it inspects its stored images) is always fresh and ready.
    // noFreshFrames: a detection waited `waitedMs` for cameras that are not
    // ready; one that sent nothing is handled as lost.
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
    virtual void noFreshFrames(qint64 waitedMs) { Q_UNUSED(waitedMs); }

    virtual void frameShown(int c) = 0; // the view shows the inspected frame
    // The working frame of camera c for slot s is kept as a raw test image
    // when the window asks for that.
    virtual void saveOriginal(int c, int s)
    {
        Q_UNUSED(c);
        Q_UNUSED(s);
    }
    virtual void keepRecentNg(int c, int s) = 0;
};
