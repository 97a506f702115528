#pragma once
// The inspection cycle's files in a new working folder: the empty statistics
// templates "ResStatisticsNULL.db" and "RunTimeNULL.db" and the empty operation record
// "RECORDNULL.db" with their live copies "ResStatistics.db", "RunTime.db" and
// "RECORD.db", and the sounds "alarm.wav" and
// "volume.wav", generated here. Files that exist are left alone.

#include <QString>

namespace CycleAssets {
bool layOut(const QString& dir);
}
