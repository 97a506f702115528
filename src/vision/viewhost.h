#pragma once
// What a camera view needs of the main window and of the set-up panel above
// it: the state of the main screen, the editor's tool state, the count-down
// and counters of the status lines, the side panel and the draw-hint timer.
// The main window installs its implementation once it exists; until then
// (and in tests of the view alone) the neutral default answers: live screen,
// side panel shown, no tool, detection 0, nothing counted, nothing to do.

#include <QImage>
#include <QString>

class CammerWidget;

// The editor's drawing tool (the main window's drawTool).
namespace DrawTool {
enum : int { None = 0, Rect = 1, Polygon = 2, Circle = 4 };
}

class ViewHost
{
public:
    virtual ~ViewHost() = default;

    // The installed host, or the neutral default.
    static ViewHost& instance();
    // Installs `host` (not owned); null restores the neutral default.
    static void install(ViewHost* host);

    // Main screen: ShowState, RunState (the cycle's query until installed),
    // the detection the cycle is at and the one edited in set-up.
    virtual int showState() const;
    virtual int runState() const;
    virtual int curDetect() const { return 0; }
    virtual int editDetect() const { return 0; }
    // Shown camera, numCamera while all views are tiled; changeCammer lays
    // the views out for it (MoJuWizard::ChangeCammer).
    virtual int showCammer() const { return 0; }
    virtual void setShowCammer(int camera) {}
    virtual void changeCammer() {}

    // Editor tools, written by the set-up panel: DrawTool, free-hand line
    // with the polygon tool, copy tool armed.
    virtual int drawTool() const { return DrawTool::None; }
    virtual void setDrawTool(int tool) {}
    virtual bool freeHand() const { return false; }
    virtual bool copyArea() const { return false; }
    virtual void setCopyArea(bool on) {}

    // Seconds left of the first detection whose delay count-down runs, or a
    // negative number when none runs.
    virtual double runningDelay() const { return -1.0; }
    // Per camera: frames per second, cycles inspected (gAllNum), NG cycles (gFailNum).
    virtual int cameraFps(int camera) const { return 0; }
    virtual int shotCount(int camera) const { return 0; }
    virtual int ngCount(int camera) const { return 0; }

    // Side panel (IndexButton): restart its auto-hide timer, whether it is
    // shown (GetShowFlag), show it (SetShowFlag(true) and ShowHide(1)).
    virtual void restartSidePanelTimer(int ms) {}
    virtual bool sidePanelShown() const { return true; }
    virtual void showSidePanel() {}
    // Restarts the main window's 3000 ms draw-hint timer.
    virtual void restartDrawHint() {}

    // The set-up panel's polygon button (a press near the first point of a
    // polygon finishes it the same way); the default stores the polygon.
    virtual void drawPolygonButton(CammerWidget* view);
    // The set-up panel's camera choice (a camera picked during an alarm stop).
    virtual void chooseSetupCamera(int camera) {}

    // The result picture the set-up panel browses (OK and NG record sources).
    struct RecordPicture {
        QImage picture;
        QString name;
        int camera = 0;
        int count = 0; // pictures found; 0 draws only the title line
        int index = 0;
    };
    virtual RecordPicture recordPicture() const { return {}; }

    // The result-picture state of a camera's detection (imageSaveState) and
    // whether the detection being evaluated was started by the safety door.
    virtual int imageSaveState(int camera, int detection) const { return 0; }
    virtual void setImageSaveState(int camera, int detection, int state) {}
    virtual bool doorTrigger() const { return false; }
};
