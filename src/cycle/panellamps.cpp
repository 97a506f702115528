/*
 * Turns backlight and lamp calls into LedDevice requests. The lamps are sent as one mask, so gMask
 * remembers the others while one bit changes.
 */
#include "cycle/panellamps.h"

#include "cycle/mojuwizard.h"
#include "platform/leddevice.h"

namespace {
unsigned char gMask = 0xFF;
}

void LCDOnOff(int on)
{
    LedDevice::request(on ? kBacklightOn : kBacklightOff);
    if (gpWin)
        gpWin->screenDark = on ? 0 : 1;
}

void LEDOnOff(int bit, int on)
{
    if (bit < 0 || bit > 7)
        return;
    // Only the lowest bit of on counts: 2 switches off, and bit 3 off turns 0xFF into 0xF7.
    if (on & 1)
        gMask = static_cast<unsigned char>(gMask | (1u << bit));
    else
        gMask = static_cast<unsigned char>(gMask & ~(1u << bit));
    LedDevice::request(kLampMask | gMask);
}

unsigned LampMask()
{
    return gMask;
}

void ResetLampMask()
{
    gMask = 0xFF;
}
