#pragma once
// What the operator sees and hears of the inspection cycle besides the views:
// the lamps, the alarm sound, the backlight and the warning box.

class QString;

class CycleFeedback
{
public:
    virtual ~CycleFeedback() = default;

    virtual void lamp(int n, int on) = 0;
    virtual void alarmSound(bool loop) = 0;
    virtual void stopSound() = 0;
    virtual void wakeScreen() = 0;
    virtual void showWarning(const QString& text) = 0; // not modal
    virtual void hideWarning() = 0;
};
