#pragma once
// Rules of the alarm actions of the set-up panel, without widgets: where a
// detection stands in the cycle's chain, which signal a re-detection
// withholds, which cameras it inspects again, which camera is shown after it,
// and the password and door checks that "Don't Detect" and "Not check and
// stop" share.

#include <vector>

class WizardPara;

class AlarmRules
{
public:
    struct Chain
    {
        int position = 0; // k: index into pendingCamMask
        int last = 1;     // L: the chain's last position
    };
    static Chain ChainOf(int machineType, int d, int detections);

    // Output a re-detection withholds (OutputIndex::Clamp or Ejector), -1 none.
    static int WithheldOutput(const Chain& chain, const WizardPara& para);

    // Cameras 0..cameras-1 inspected again for detection d (bit c = camera c):
    // none when the detection is off, else every camera not marked "don't detect".
    static int ReCheckMask(int cameras, const std::vector<bool>& noDetect, bool detectionEnabled);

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
