#pragma once
// End of set-up, without widgets: whether a camera's edit copy differs from
// its applied ROI store, the operation-record lines that describe the
// difference, and the commit copy. The set-up panel calls these and does the
// asking, masks, saving and training itself.

#include <QString>
#include <QStringList>

class CammerSingleton;

class ChangeRecord
{
public:
    struct Lines
    {
        QStringList lines;        // full record lines, prefix included, in order
        bool positioning = false; // a positioning ROI took part: rebuild the models
    };

    // Every stored value of all 8 detections, except the shapes' selected flag
    // (a selection is no edit).
    static bool SameStores(const CammerSingleton& a, const CammerSingleton& b);
    // The applied store takes the whole edit copy; no shape stays selected in it.
    static void Commit(CammerSingleton& applied, const CammerSingleton& edit);

    // Lines for detections 0..detections-1 of camera `camera` (0-based), old =
    // applied store before the commit, neu = edit copy. Texts in the current
    // language.
    static Lines Build(int camera, const CammerSingleton& old, const CammerSingleton& neu, int detections,
                       int machineType);

    static QString DetectionName(int machineType, int d);
    static QString ShapeName(int kind);
    static QString FunctionName(int function);
};
