#pragma once
// What the stores report upward after saving: the link sends the saved
// parameters and ROI detections to the data system. The link's side installs
// its host at start-up; until then a save reports to no one.

class StoreHost
{
public:
    virtual ~StoreHost() = default;

    // The system parameters were written (WizardPara::SaveDatatoFile).
    virtual void parametersSaved() {}
    // The rows of one detection of a camera's ROI store were written
    // (CammerSingleton::SaveDatatoFile, once per detection).
    virtual void roiDetectionSaved(int camera, int detect) {}

    // The installed host, or one that does nothing.
    static StoreHost& instance();
    // Installs `host` (not owned); null puts the neutral one back.
    static void install(StoreHost* host);
};
