#include "setup/alarmrules.h"

#include "base/types.h"
#include "store/wizardpara.h"

AlarmRules::Chain AlarmRules::ChainOf(int machineType, int d, int detections)
{
    Chain c;
    switch (machineType) {
    case MachineType::TwoColor:
    case MachineType::Turntable:
        c.position = d % 2;
        c.last = 1;
        break;
    case MachineType::MultiDetect:
        c.position = d;
        c.last = detections - 1;
        break;
    default:
        c.position = d;
        c.last = 1;
        break;
    }
    return c;
}

int AlarmRules::WithheldOutput(const Chain& chain, const WizardPara& para)
{
    if (chain.position == chain.last && !para.cutClampOnCavityAlarm)
        return OutputIndex::Clamp;
    if (chain.position == 0 && !para.productNoEjectorControl && !para.ngEjectorPulseNoAlarm
        && !para.cutEjectorOnProductAlarm)
        return OutputIndex::Ejector;
    return -1;
}

int AlarmRules::ReCheckMask(int cameras, const std::vector<bool>& noDetect, bool detectionEnabled)
{
    int mask = 0;
    if (!detectionEnabled)
        return mask;
    for (int c = 0; c < cameras && c < 8; ++c)
        if (c >= int(noDetect.size()) || !noDetect[size_t(c)])
            mask |= 1 << c;
    return mask;
}

int AlarmRules::NextNgCamera(int shown, const std::vector<bool>& resultOk)
{
    const int n = int(resultOk.size());
    if (shown < 0 || shown >= n)
        return shown;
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
