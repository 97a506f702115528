#pragma once
// The inspection cycle's clock: tenths of a second and milliseconds since 1970.

#include <QtGlobal>

class CycleClock
{
public:
    virtual ~CycleClock() = default;

    virtual qint64 nowTenths() const = 0;
    virtual qint64 nowMs() const = 0;
};
