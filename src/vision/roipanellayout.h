#pragma once
// Places of the camera view's ROI parameter panel, in view pixels of the
// full-size view: the rows next to the selected ROI, the fixed bottom row of
// move buttons and the row of cavity boxes. Small layout: screens up to 1024
// pixels wide.

#include <QRect>

class RoiPanelLayout
{
public:
    // Rows next to the ROI whose image box has the given left, top and bottom
    // (image pixels, converted with the display scales).
    struct Rows {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        int pitch = 0;
        int panelHeight = 0;
        QRect slider2, slider3, slider1; // slider3 and slider1 only with showAllParams
        QRect funcLabel, funcButton, grayButton, groupCombo, roiSwitch, handleButton;
        QRect nudge[4];
    };
    static Rows rows(int screenW, int screenH, int left, int top, int bottom, double scaleX, double scaleY,
                     bool showAllParams);

    // Move buttons 0..3 and the move-mode button (index 4), bottom row.
    static QRect moveButton(int screenW, int screenH, int index);
    // Cavity boxes "1#".."8#".
    static QRect cavityBox(int screenW, int screenH, int index);
};
