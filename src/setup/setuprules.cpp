/*
 * Decides from plain numbers which items the set-up panel shows and which detection it edits,
 * without storing anything. Visible collects item bits on top of DispSwitch, which stays for every
 * source. The detection rules turn on the machine type: TwoColor and Turntable work in pairs whose
 * even member is the product detection, while for the other types only detection 0 is one.
 */
#include "setup/setuprules.h"

#include "base/types.h"
#include "store/wizardpara.h"

unsigned SetupRules::Visible(int source, int page, bool alarmStop, int numCamera)
{
    unsigned v = DispSwitch;
    const unsigned camera = numCamera > 1 ? unsigned(CameraCombo) : 0u;
    switch (source) {
    case ImageSource::Template:
        v |= SourceCombo | camera | DetectCombo | EndSet | PageButton;
        if (page == 0)
            v |= PrevPicture | NextPicture | DeleteTemp | (alarmStop ? unsigned(LiveTemp) : 0u);
        else
            v |= DrawRect | DrawCircle | DrawPolygon | DrawHand | Copy | DeleteRoi | DeleteAll;
        break;
    case ImageSource::Live:
        v |= SourceCombo | camera;
        // During an alarm stop the template and alarm buttons take the place of EndSet; the two
        // groups are not shown together on this source.
        v |= alarmStop ? unsigned(AddTemp | NoDetect | Help | LiveTemp | ReCheck | NotCheckStop | IgnoreAlarm
                                  | DeleteIgnore)
                       : unsigned(EndSet);
        break;
    case ImageSource::RecentNg:
        v |= SourceCombo | camera | DetectCombo | EndSet | PrevPicture | NextPicture | AddTemp;
        break;
    case ImageSource::OkRecord:
    case ImageSource::NgRecord:
        v |= SourceCombo | camera | DetectCombo | EndSet | PrevPicture | NextPicture;
        break;
    default:
        break;
    }
    return v;
}

int SetupRules::PageCaption(int page) { return page == 0 ? 50 : 52; }

bool SetupRules::ProductDetectionOff(const WizardPara& para) { return para.enableFirstDetect == 0; }

bool SetupRules::IsProductDetection(int machineType, int d)
{
    if (machineType == MachineType::TwoColor || machineType == MachineType::Turntable)
        return d % 2 == 0;
    return d == 0;
}

// For the two-sided types the order of the steps matters: first the side is matched to moldSide,
// then a product detection that is off is left, and last the range is checked.
int SetupRules::EditDetectOnOpen(int machineType, int curDetect, int moldSide, bool cavityFollowsProduct,
                                 bool productOff, int detections)
{
    int d = curDetect;
    switch (machineType) {
    case MachineType::Standard:
    case MachineType::AutoParts:
        if (productOff)
            d = 1;
        else if (cavityFollowsProduct)
            d = 0;
        break;
    case MachineType::TwoColor:
    case MachineType::Turntable:
        // Detections 0, 1 are the left mould, 2, 3 the right one.
        if (d <= 1 && moldSide == 1) {
            d = 2;
        } else if (d > 1 && cavityFollowsProduct) {
            // With moldSide 1 both 2 and 3 end as 2 (3 - 2 = 1, which is on the wrong side, so 2).
            // With moldSide 0 they end as 0 and 1.
            d -= 2;
            if (moldSide == 0 && d > 1)
                d -= 2;
            else if (moldSide == 1 && d <= 1)
                d = 2;
        } else if (d > 1 && moldSide == 0) {
            d -= 2;
        }
        // The next odd detection is on the same side: 0 becomes 1 and 2 becomes 3.
        if (productOff && d % 2 == 0)
            d += 1;
        // The steps above can leave the range: with 2 detections, moldSide 1 turns 0 into 2, which
        // falls back to 0 here.
        if (d < 0 || d >= detections)
            d = 0;
        break;
    case MachineType::MultiDetect:
        if (d == 0 && productOff)
            d = 1;
        break;
    default:
        break;
    }
    return d;
}

int SetupRules::SharedParameterNote(int machineType, int d, bool productOff, bool cavityFollowsProduct, int source)
{
    if (!cavityFollowsProduct || source != ImageSource::Template)
        return 0;
    switch (machineType) {
    case MachineType::Standard:
    case MachineType::AutoParts:
        // The note needs a product detection that is on: for Standard, d = 1 gives 119 then and 0
        // when it is off.
        return !productOff && !IsProductDetection(machineType, d) ? 119 : 0;
    case MachineType::TwoColor:
    case MachineType::Turntable:
        return d == 2 || d == 3 ? 371 : 0;
    default:
        return 0;
    }
}
