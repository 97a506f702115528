#pragma once
// What the carrydriver program decides and records, shared with the test
// that checks the files afterwards: cycle k of a run and record line k.

#include "cycle/statistics/detectresult.h"

#include <QDateTime>
#include <QString>

namespace CarryRun {

constexpr int kCameras = 2;
inline const QString kDay = QStringLiteral("2026-12-24");

// Cycle k: cameras and detections OK or NG by a fixed pattern.
inline DetectResult cycle(int k)
{
    DetectResult r;
    for (int c = 0; c < kCameras; ++c)
        for (int d = 0; d < 1 + k % 3; ++d) {
            r.done[c][d] = true;
            r.ok[c][d] = (k * 7 + c * 3 + d) % 5 != 0;
        }
    return r;
}

inline QString lineText(int k)
{
    return QStringLiteral("line %1").arg(k);
}

inline QDateTime lineTime(int k)
{
    return QDateTime(QDate(2026, 12, 24), QTime(12, 0, 0)).addSecs(k);
}

} // namespace CarryRun
