/*
 * Works out pixel rectangles from the screen size and, for the parameter rows, the selected ROI's
 * box; nothing is stored, so equal input gives equal places. One width test picks the small or
 * large constants in each function. The small layout's cavity boxes are placed from the move-mode
 * button and follow it when it moves.
 */
#include "vision/roipanellayout.h"

#include <algorithm>

namespace {
bool small(int screenW)
{
    return screenW <= 1024;
}
} // namespace

RoiPanelLayout::Rows RoiPanelLayout::rows(int screenW, int screenH, int left, int top, int bottom, double scaleX,
                                          double scaleY, bool showAllParams)
{
    const bool s = small(screenW);
    Rows r;
    r.rowHeight = s ? 40 : 45;
    r.pitch = r.rowHeight + 5;
    const int sliderWidth = s ? 600 : screenW / 2 + 25;
    const int bottomMargin = s ? 50 : 70;
    // Leaves a few pixels under the last row: four 45 px rows end at 3 * 50 + 45 = 195 of 204.
    r.panelHeight = showAllParams ? 4 * r.rowHeight + 24 : 2 * r.rowHeight + 12;

    if (s) {
        r.x = int(left * scaleX);
        if (r.x + 600 >= screenW - 160)
            r.x = screenW - 160 - 600;
    } else {
        r.x = 400;
    }
    // The ROI's bottom is inclusive, hence + 1. Below the ROI is tried first, then above; failing
    // both, the panel rests on the bottom margin and may cover the ROI.
    const int b = int((bottom + 1) * scaleY), t = int(top * scaleY);
    if (b + r.panelHeight < screenH - bottomMargin)
        r.y = b + 5;
    else if (t > r.panelHeight)
        r.y = t - r.panelHeight;
    else
        r.y = screenH - bottomMargin - r.panelHeight;

    int y = r.y;
    auto row = [&] {
        const QRect q(r.x, y, sliderWidth, r.rowHeight);
        y += r.pitch;
        return q;
    };
    r.slider2 = row();
    if (showAllParams) {
        r.slider3 = row();
        r.slider1 = row();
    }
    // Unlike row(), this leaves y alone, so the buttons share the row after the last slider.
    auto at = [&](int offSmall, int offLarge, int wSmall, int wLarge) {
        return QRect(r.x + (s ? offSmall : offLarge), y, s ? wSmall : wLarge, r.rowHeight);
    };
    r.funcLabel = at(0, 0, 40, 80);
    r.funcButton = at(43, 83, 70, 120);
    r.grayButton = at(116, 206, 70, 120);
    r.groupCombo = at(189, 329, 44, 55);
    r.roiSwitch = at(236, 387, 70, 120);
    r.handleButton = at(309, 510, 56, 93);
    static const int nudgeSmall[4] = {368, 427, 486, 545};
    static const int nudgeLarge[4] = {606, 702, 798, 894};
    for (int k = 0; k < 4; ++k)
        r.nudge[k] = at(nudgeSmall[k], nudgeLarge[k], 56, 93);
    return r;
}

QRect RoiPanelLayout::moveButton(int screenW, int screenH, int index)
{
    const bool s = small(screenW);
    const int x0 = s ? 380 : 300, w = s ? 50 : 200, h = s ? 30 : 75, gap = s ? 5 : 10;
    const int x = x0 + index * (w + gap);
    return QRect(x, screenH - h - 5, index == 4 ? w + 20 : w, h);
}

QRect RoiPanelLayout::cavityBox(int screenW, int screenH, int index)
{
    if (small(screenW)) {
        // The bottom row has no room left for eight boxes after the move-mode
        // button: they form a row of their own just above it, ending at the
        // screen's right edge.
        const QRect mode = moveButton(screenW, screenH, 4);
        // Eight boxes with their gaps need 435 px: at width 1024, min(600, 589) puts the last
        // box's end at 1024.
        const int x0 = std::min(mode.x(), screenW - 8 * 55 + 5);
        return QRect(x0 + index * 55, mode.y() - mode.height() - 5, 50, 30);
    }
    return QRect(450 + index * 155, 35, 120, 75);
}
