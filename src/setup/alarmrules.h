#pragma once
// Rules of the alarm actions of the set-up panel, without widgets: which
// camera is shown after a re-detection (the re-detection itself is the
// cycle's, InspectionCycle::askReDetect), and the password and door checks
// that "Don't Detect" and "Not check and stop" share.

#include <vector>

class WizardPara;

class AlarmRules
{
public:
    // Camera shown after a re-detection that is still NG: `shown` when it is NG,
    // else the next NG camera (wrapping); `shown` when none is.
    static int NextNgCamera(int shown, const std::vector<bool>& resultOk);

    // The checks before excluding cameras from a mould: the password when
    // `pswNoDetect` is on (`password` = CheckPassword's level, asked only
    // then), then the door rule.
    enum Gate { Allowed, PasswordRefused, DoorNotOpened };
    static bool NeedsPassword(const WizardPara& para);
    static Gate Check(const WizardPara& para, int password, bool doorOpened);
};
