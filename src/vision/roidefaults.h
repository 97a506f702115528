#pragma once
// The ROI functions as the parameter panel shows them: default parameters
// per function, the function of a detection's first ROI, cycling over the
// enabled functions, and the three sliders of each function.

#include <cstdint>

class WizardPara;

class RoiDefaults
{
public:
    // A function code outside 0..7 is shown and treated as Defect.
    static int shownFunction(int code);
    // The eight enable switches of the settings, by function code.
    static void enabledFunctions(const WizardPara& wp, bool enabled[8]);
    static int enabledCount(const bool enabled[8]);
    // First enabled function after `current`, wrapping from 7 to 0 (a code
    // outside 0..7 starts at 0); `current` itself when none other is enabled.
    static int nextFunction(int current, const bool enabled[8]);
    // Function of a detection's first ROI: the first enabled of Spot, Black
    // area, White area, Similarity, White count, else Defect.
    static int firstFunction(const bool enabled[8]);

    // Parameters written by a function change; those without a default keep
    // their value.
    static void forFunctionChange(int function, int filterSize, int alarmArea, int32_t* p1, int32_t* p2, int32_t* p3);
    // Parameters of a detection's first ROI (polygon: a polygon or free-hand outline).
    static void forFirstRoi(int function, bool polygon, int filterSize, int alarmArea, int32_t* p1, int32_t* p2,
                            int32_t* p3);

    // One slider of a function (which 1..3): reloaded or left as it is, its
    // range and the text-table entry of its caption.
    struct Slider {
        bool reload = false;
        int min = 0;
        int max = 0;
        int caption = 16;
    };
    static Slider slider(int function, int which);
    // Text-table entry of the function button's caption.
    static int functionText(int function);

    // Spot: parameter 1 packs the minimum gray (bits 0..7) and the maximum
    // gray (bits 8..15).
    static int spotGray(int32_t p1, bool maximum);
    static int32_t withSpotGray(int32_t p1, bool maximum, int gray);
};
