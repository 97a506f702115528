#pragma once
// What the main window and the cycle need of the set-up panel above them
// (opening it goes through ScreenFactory::resetSetupPanel): closing it, its
// re-detection of an alarm and what follows it, emptying the
// template libraries before re-sampling, the detection list of the
// multi-detection type, and what the camera views ask of it (the polygon
// button, the camera chosen during an alarm stop, the result picture being
// browsed). The panel installs itself once it is built; until then the
// neutral default hides the window's set-up screen, re-detects
// through the window (both through SetupWindow) and leaves everything else
// alone.

#include "vision/viewpicturehost.h"

class CammerWidget;

class SetupPanelHost
{
public:
    virtual ~SetupPanelHost() = default;

    static SetupPanelHost& instance();
    // Installs `host` (not owned); null restores the neutral default.
    static void install(SetupPanelHost* host);

    // Ends set-up and hides the panel (DrawROIWidget::Restart).
    virtual void restart();
    // The re-detection the cycle's poll asks for on the door's (or the
    // ejector-back input's) edge, called in its pass: the panel takes it up
    // once the pass is over and no box is open.
    virtual void clickReCheck();
    // A re-detection decided: the panel shows what it left NG, or closes
    // with the alarm stop.
    virtual void reDetected() {}
    // Only the base templates stay (before re-sampling).
    virtual void tempDeleteAll() {}
    // The detection list of the multi-detection type, n detections.
    virtual void changeDetectNum(int n) {}

    // The views' calls (the main window's ViewSetupHost and ViewPictureHost forward them here).
    virtual void polygonButton(CammerWidget* view);
    virtual void chooseSetupCamera(int camera) {}
    virtual ViewPictureHost::RecordPicture browsedPicture() const { return {}; }
};
