#pragma once
// The results of one inspection cycle, first index the camera, second the
// detection: done[c][d] when camera c performed detection d, ok[c][d] its
// result (true for OK, read only where done is set).

#include <cstring>

struct DetectResult
{
    bool done[8][8];
    bool ok[8][8];

    DetectResult() { clear(); }
    void clear()
    {
        std::memset(done, 0, sizeof done);
        std::memset(ok, 0, sizeof ok);
    }
};
