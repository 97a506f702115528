/*
 * Picks the camera to show after a re-detection and decides whether an alarm action may go ahead,
 * testing the password before the door.
 */
#include "setup/alarmrules.h"

#include "store/wizardpara.h"

int AlarmRules::NextNgCamera(int shown, const std::vector<bool>& resultOk)
{
    const int n = int(resultOk.size());
    if (shown < 0 || shown >= n)
        return shown;
    // Starts at shown itself and wraps: shown 2 of 4 tries 2, 3, 0, 1.
    for (int k = 0; k < n; ++k) {
        const int c = (shown + k) % n;
        if (!resultOk[size_t(c)])
            return c;
    }
    return shown;
}

bool AlarmRules::NeedsPassword(const WizardPara& para) { return para.pswNoDetect != 0; }

AlarmRules::Gate AlarmRules::Check(const WizardPara& para, int password, bool doorOpened)
{
    if (NeedsPassword(para) && password == 0)
        return PasswordRefused;
    if (para.doorClearsAlarm && !doorOpened)
        return DoorNotOpened;
    return Allowed;
}
