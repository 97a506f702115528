#pragma once
// The cameras' templates as the inspection cycle sees them: re-sampling and
// the rebuilding of the models.

class CycleTemplates
{
public:
    virtual ~CycleTemplates() = default;

    virtual bool resamplePending(int c, int s) const = 0;
    // Clears the flag and sets the result OK; with `save` the frame becomes
    // the base template.
    virtual void takeResample(int c, int s, bool save) = 0;
    virtual void saveReTrainImage(int c, int s) = 0;
    // Rebuild the models of detection d of every camera (-1 = every enabled detection).
    virtual void retrain(int d) = 0;
};
