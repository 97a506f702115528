#pragma once
// Rules of the set-up panel that need no widget: which of its buttons and
// combos a source, page and alarm state show, which detection is edited when
// set-up opens, and whether the product detection is off.

class WizardPara;

class SetupRules
{
public:
    // The panel's items, one bit each, top to bottom.
    enum Item : unsigned {
        DispSwitch = 1u << 0,
        SourceCombo = 1u << 1,
        CameraCombo = 1u << 2,
        DetectCombo = 1u << 3,
        EndSet = 1u << 4,
        PageButton = 1u << 5,
        DrawRect = 1u << 6,
        DrawCircle = 1u << 7,
        DrawPolygon = 1u << 8,
        DrawHand = 1u << 9,
        Copy = 1u << 10,
        DeleteRoi = 1u << 11,
        DeleteAll = 1u << 12,
        PrevPicture = 1u << 13,
        NextPicture = 1u << 14,
        DeleteTemp = 1u << 15,
        NoDetect = 1u << 16,
        AddTemp = 1u << 17,
        Help = 1u << 18,
        LiveTemp = 1u << 19,
        ReCheck = 1u << 20,
        NotCheckStop = 1u << 21,
        IgnoreAlarm = 1u << 22,
        DeleteIgnore = 1u << 23,
    };

    // Items shown for `source` (ImageSource), `page` of the Template source
    // (0 templates, 1 ROI editing) and an alarm stop; the camera combo only
    // with more than one camera.
    static unsigned Visible(int source, int page, bool alarmStop, int numCamera);
    // Text entry of the page button: the page it leads to.
    static int PageCaption(int page);

    // The one rule for "the product detection is off" (the setting that the
    // product detection is performed), used on opening and on switching.
    static bool ProductDetectionOff(const WizardPara& para);
    // Detection d is a product detection (two-sided types: every even one).
    static bool IsProductDetection(int machineType, int d);

    // Detection edited when set-up opens outside an alarm stop.
    static int EditDetectOnOpen(int machineType, int curDetect, int moldSide, bool cavityFollowsProduct,
                                bool productOff, int detections);
    // Note (text entry) shown once per run when a detection whose parameters
    // follow another is chosen on the Template source; 0 none.
    static int SharedParameterNote(int machineType, int d, bool productOff, bool cavityFollowsProduct, int source);
};
