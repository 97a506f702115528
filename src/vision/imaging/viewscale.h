#pragma once
// The two pixel spaces of the ROI shapes: view pixels of the full-size camera
// view (what the user draws and what the ROI store keeps) and image pixels of
// the frame. The picture in view pixels is the frame scaled by the display
// scales gShowAW, gShowAH.

class ViewScale
{
public:
    // Display scales; a scale that is not a positive finite number counts as 1.
    static double sx();
    static double sy();
    // Explicit scales, with the same fallback.
    static double valid(double scale);

    // Size of the picture in view pixels (at least 0).
    static int pictureWidth();
    static int pictureHeight();
    static int pictureWidth(double scaleX);
    static int pictureHeight(double scaleY);

    // A view coordinate as image pixel, rounded to the nearest and held inside
    // the frame (0 when the frame has no size).
    static int toImageX(double viewX);
    static int toImageY(double viewY);
};
