#pragma once
// The panel's "/dev/led" driver: backlight and lamp requests by ioctl, the
// value travelling in the request number. The device is looked up under the
// device settings' system root; the newest requests (kKeptRequests) are
// also kept in a list that tests read. Without the device (here, in tests, in
// the demo) requests are only listed.

#include <QList>
#include <QMutex>
#include <QString>

extern int gfLED; // descriptor of "/dev/led", negative when it is not open

class LedDevice
{
public:
    // Opens the device read-write into gfLED (kept for the run); a failure
    // leaves it negative (false). Opening again closes the previous one.
    static bool open();
    static void close();
    // Issues `request` (no argument) when the device is open; always listed.
    static void request(unsigned long request);
    // The newest requests, oldest first: the list is bounded, since the
    // lamps change every cycle for as long as the program runs.
    static constexpr int kKeptRequests = 256;
    static QList<unsigned long> requests();
    static void clearRequests();
    // The device path under the system root.
    static QString path();
};
