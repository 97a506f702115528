#pragma once
// Counters of one camera: cycles in which it was NG in any detection, the
// other cycles counted for it, and one pair per detection 0 to 7.

#include "cycle/statistics/countdetect.h"

#include <QList>
#include <cstdint>

struct CountCamera
{
    int32_t ng = 0;
    int32_t ok = 0;
    QList<CountDetect> detect;
};
