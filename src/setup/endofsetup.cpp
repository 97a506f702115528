/*
 * Ends a set-up session by comparing each camera's edited store with its applied one and, if the
 * user agrees, recording, committing and saving the differences. Retraining is a separate pass
 * driven by the caller's retrainPending flags, which the commit sets but which may also be set
 * beforehand. That pass therefore runs even when nothing differs or the user declines, and the
 * result tells only whether changes were committed.
 */
#include "setup/endofsetup.h"

#include "base/types.h"
#include "setup/changerecord.h"
#include "store/cammersingleton.h"

#include <algorithm>

bool EndOfSetup::SharesPairedParameters(const Settings& s)
{
    if (!s.cavityFollowsProduct)
        return false;
    switch (s.machineType) {
    case MachineType::TwoColor:
    case MachineType::Turntable:
        return true;
    case MachineType::Standard:
    case MachineType::AutoParts:
        return s.detectEnabled[0];
    default:
        return false;
    }
}

bool EndOfSetup::Run(const std::vector<SetupCamera*>& cameras, bool* retrainPending, const Settings& settings,
                     const std::function<bool()>& ask, const std::function<void(const QString&)>& record)
{
    if (cameras.empty())
        return false;
    const int detections = std::clamp(settings.detections, 0, CammerSingleton::kDetections);
    auto enabled = [&](int d) { return settings.detectEnabled[d]; };
    auto pendingOf = [&](SetupCamera* c) -> bool* {
        const int n = c->number();
        return n >= 0 && n < CammerSingleton::kDetections ? &retrainPending[n] : nullptr;
    };

    // All cameras are compared first, so one question covers them all and none is asked when
    // nothing differs.
    std::vector<bool> differs;
    bool any = false;
    for (SetupCamera* c : cameras) {
        differs.push_back(!ChangeRecord::SameStores(c->applied(), c->edit()));
        any = any || differs.back();
    }

    const bool committed = any && ask();
    if (committed) {
        for (size_t k = 0; k < cameras.size(); ++k) {
            if (!differs[k])
                continue;
            SetupCamera* c = cameras[k];
            // The lines are built before Commit, while the two stores still differ.
            const ChangeRecord::Lines lines =
                ChangeRecord::Build(c->number(), c->applied(), c->edit(), detections, settings.machineType);
            for (const QString& line : lines.lines)
                record(line);
            ChangeRecord::Commit(c->applied(), c->edit());
            c->restoreMask();
            if (SharesPairedParameters(settings)) {
                c->copyPara();
                // The edit store is copied again after copyPara, so the next run does not take the
                // shared parameters for new edits.
                c->edit() = c->applied();
                c->backMask();
            }
            c->save();
            if (bool* p = pendingOf(c))
                *p = true;
            if (lines.positioning)
                for (int d = 0; d < detections; ++d)
                    if (enabled(d))
                        c->createShape(d);
        }
    }

    for (SetupCamera* c : cameras) {
        bool* p = pendingOf(c);
        if (!p || !*p)
            continue;
        *p = false;
        for (int d = 0; d < detections; ++d)
            if (enabled(d))
                c->varTrain(d);
    }
    return committed;
}
