#pragma once
// The cameras' engines and their results as the inspection cycle sees them.

class CycleCameras
{
public:
    virtual ~CycleCameras() = default;

    // Runs every listed camera's engine on its newest frame for slot s
    // (positioning, then every region); cameras are independent, so the
    // implementation may run them in parallel. `trigSource` is what started
    // the detection (the cycle's trigSource), for the engines' records.
    virtual void evaluate(unsigned cameraMask, int s, int trigSource) = 0;
    virtual bool cameraOk(int c) const = 0;
    // Output groups (bits 0..3) of the NG regions of camera c in slot s.
    virtual int ngGroups(int c, int s) const = 0;
    virtual int ngRegionCount(int c, int s) const = 0;
    // Camera c lets detection d's mould pass ("don't detect"), until cleared.
    virtual bool noDetect(int c, int d) const = 0;
    virtual void clearNoDetect(int c, int d) = 0;
    virtual void resetResults(int c) = 0; // resultOk, roiOk and measures of the detections in use
    virtual void blinkView(int c) = 0;
};
