#pragma once
// OK/NG counters of one detection.

#include <cstdint>

struct CountDetect
{
    int32_t ng = 0; // inspections judged NG
    int32_t ok = 0; // inspections judged OK
};
