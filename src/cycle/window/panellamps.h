#pragma once
// The panel's backlight and lamps on "/dev/led" (LedDevice).
//
// LCDOnOff: backlight on (non-zero) or off; the follower (the main
// window's screenDark) is told in every case, so the screen counts as dark
// even without the device. LEDOnOff: lamp `bit` (0..7, other bits are ignored) takes the
// lowest bit of `on` in the lamp mask (all lamps 1 at start), and the whole
// mask is sent. Lamp 4: detection started or stopped; 5: heartbeat; 6 and
// 7: result lamps.

constexpr unsigned long kBacklightOn = 0x5A018B00;
constexpr unsigned long kBacklightOff = 0x5A018A00;
constexpr unsigned long kLampMask = 0x5A018000;

#include <functional>

void LCDOnOff(int on);
// Told of every LCDOnOff (true: on); an empty one removes it.
void FollowBacklight(std::function<void(bool on)> follower);
void LEDOnOff(int bit, int on);
// Every lamp on again, as at start (tests).
void ResetLampMask();
