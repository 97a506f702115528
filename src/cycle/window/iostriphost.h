#pragma once
// What the IO strip along the bottom edge asks of the main window, which
// hands it over when it builds the strip: whether a screen or box stands
// over the main screen (a touch on the strip then does nothing), and the
// last cycle time the strip shows.

#include <QtGlobal>

class IoStripHost
{
public:
    virtual ~IoStripHost() = default;

    virtual bool viewsCovered() const = 0;
    // Tenths of a second between the last two cycle starts.
    virtual qint64 cycleTenths() const = 0;
};
