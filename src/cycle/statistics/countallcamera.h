#pragma once
// All production counters of a day: the whole (cycles with any NG camera and
// the others), one pair per detection over all cameras, one CountCamera per
// camera 0 to 7. After ResultsStatistics::initStuCountAllCamera both lists
// hold exactly 8 entries and keep them.

#include "cycle/statistics/countcamera.h"
#include "cycle/statistics/countdetect.h"

#include <QList>
#include <cstdint>

struct CountAllCamera
{
    int32_t ng = 0;
    int32_t ok = 0;
    QList<CountDetect> detect;
    QList<CountCamera> camera;
};
