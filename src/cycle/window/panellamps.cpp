/*
 * Turns backlight and lamp calls into single request codes for LedDevice, and keeps the lamp mask
 * between calls because each lamp request carries all eight bits.
 */
#include "cycle/window/panellamps.h"

#include "platform/leddevice.h"

#include <utility>

namespace {
unsigned char gMask = 0xFF;
std::function<void(bool)> gBacklightFollower;
}

void LCDOnOff(int on)
{
    LedDevice::request(on ? kBacklightOn : kBacklightOff);
    if (gBacklightFollower)
        gBacklightFollower(on != 0);
}

void FollowBacklight(std::function<void(bool on)> follower)
{
    gBacklightFollower = std::move(follower);
}

void LEDOnOff(int bit, int on)
{
    if (bit < 0 || bit > 7)
        return;
    // Only the lowest bit of `on` counts, so 2 clears the lamp. Clearing bit 4 of 0xFF sends
    // 0x5A0180EF.
    if (on & 1)
        gMask = static_cast<unsigned char>(gMask | (1u << bit));
    else
        gMask = static_cast<unsigned char>(gMask & ~(1u << bit));
    LedDevice::request(kLampMask | gMask);
}

void ResetLampMask()
{
    gMask = 0xFF;
}
