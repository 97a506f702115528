#pragma once
// End Set without widgets: finds the cameras whose edit copy differs from the
// applied store, asks once, writes the change record, commits, saves, rebuilds
// the positioning models and retrains. The set-up panel hands in each camera
// view through SetupCamera and the question and the record as functions.

#include <QString>
#include <functional>
#include <vector>

class CammerSingleton;

// What End Set needs of one camera view.
class SetupCamera
{
public:
    virtual ~SetupCamera() = default;
    virtual int number() const = 0; // camera number, 0-based
    virtual CammerSingleton& applied() = 0;
    virtual CammerSingleton& edit() = 0;
    virtual void restoreMask() = 0; // edit masks into the applied masks
    virtual void copyPara() = 0;    // paired detections of the applied store share their ROIs
    virtual void backMask() = 0;    // applied masks into the edit masks
    virtual void save() = 0;        // the applied store into its table (and the link)
    virtual void createShape(int d) = 0;
    virtual void varTrain(int d) = 0;
};

class EndOfSetup
{
public:
    struct Settings
    {
        int machineType = 0;
        bool cavityFollowsProduct = false;
        bool detectEnabled[8] = {};
        int detections = 2; // gDNum
    };

    // The paired detections of the applied store take each other's ROIs after
    // a commit.
    static bool SharesPairedParameters(const Settings& s);

    // `cameras` are the views in use in camera order; `retrainPending` has an
    // entry per camera number (8), set for every committed camera and cleared
    // after its retraining. `ask` is the question "save?" (true = YES).
    // True when a camera's changes were committed.
    static bool Run(const std::vector<SetupCamera*>& cameras, bool* retrainPending, const Settings& settings,
                    const std::function<bool()>& ask, const std::function<void(const QString&)>& record);
};
