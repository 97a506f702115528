/*
 * Puts the global state a camera view reads into a known condition and lets a test play the main
 * window. ViewRig sets language, sizes and parameters, installs its TestViewHost in five roles,
 * and only then builds the camera and its view. A test adds regions to the edited settings, picks
 * one with select(), drives the view by slots or mouse events, and reads the outcome from the
 * view, from edit() or from the host's fields. Because the state is global, only one rig should
 * exist at a time.
 */
#pragma once
// A camera view under test: a fresh working folder, a frame of the screen's
// size (display scale 1 unless asked otherwise), one view in use showing the
// template source, and a small main-window host whose state the test sets
// (the roles the view's display and editor drive; the set-up panel's and the
// result pictures' keep their neutral defaults).

#include "tst_camerarig.h"

#include "base/texttable.h"
#include "store/cammersingleton.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/slider.h"
#include "ui/warnbox.h"
#include "vision/roislot.h"
#include "vision/viewpicturehost.h"
#include "vision/viewscreenhost.h"
#include "vision/viewsidepanelhost.h"
#include "vision/viewstatushost.h"
#include "vision/viewtoolhost.h"

#include <QApplication>
#include <QMouseEvent>

// Queries are answered from plain fields the test may change at any moment. Requests from the view
// are stored in the same fields or just counted, so a test can check that they were made.
class TestViewHost : public ViewScreenHost,
                     public ViewToolHost,
                     public ViewStatusHost,
                     public ViewSidePanelHost,
                     public ViewPictureHost
{
public:
    int show = ShowState::Setup;
    int run = RunState::Detecting;
    int cur = 0;
    int edit = 0;
    int shown = 0;
    int tool = DrawTool::None;
    bool free = false;
    bool copy = false;
    bool panelShown = true;
    double delay = -1.0;
    int sidePanelShows = 0;
    int hideTimerStarts = 0;
    int lastHideTimer = 0;
    int hints = 0;
    int layouts = 0;
    RecordPicture record;

    int showState() const override { return show; }
    int runState() const override { return run; }
    int curDetect() const override { return cur; }
    int editDetect() const override { return edit; }
    int showCammer() const override { return shown; }
    void setShowCammer(int camera) override { shown = camera; }
    void changeCammer() override { ++layouts; }
    int drawTool() const override { return tool; }
    void setDrawTool(int t) override { tool = t; }
    bool freeHand() const override { return free; }
    bool copyArea() const override { return copy; }
    void setCopyArea(bool on) override { copy = on; }
    double runningDelay() const override { return delay; }
    // Fixed numbers, so the status texts do not vary from run to run.
    int cameraFps(int) const override { return 25; }
    int shotCount(int) const override { return 120; }
    int ngCount(int) const override { return 3; }
    // No timer is started. The call is counted and its interval kept, so a test can check it
    // without waiting.
    void restartSidePanelTimer(int ms) override
    {
        ++hideTimerStarts;
        lastHideTimer = ms;
    }
    bool sidePanelShown() const override { return panelShown; }
    void showSidePanel() override
    {
        ++sidePanelShows;
        panelShown = true;
    }
    void restartDrawHint() override { ++hints; }
    RecordPicture recordPicture() const override { return record; }
};

class ViewRig
{
public:
    // Screen w x h; the frame is the screen divided by `scale`.
    explicit ViewRig(int w = 1024, int h = 768, int scale = 1, bool colour = false, int lan = 1) : rig({})
    {
        // Text table and language are set before the view is built, so captions fetched while
        // building are already in the language asked for.
        FillTextTable();
        gLan = lan;
        gShowW = w;
        gShowH = h;
        CameraRig::setGeometry(w / scale, h / scale, colour);
        // Has to follow setGeometry, since it divides by the frame size. A 1920 wide screen at
        // scale 2 has a 960 wide frame, which gives 2.0.
        gShowAW = float(gShowW) / float(gImageW);
        gShowAH = float(gShowH) / float(gImageH);
        gDNum = 2;
        gTempNum = 1;
        gpWPara->filterSize = 3;
        gpWPara->alarmArea = 100;
        gpWPara->enableDefectAlgo = 1;
        // The host takes all its roles before the camera is built, so the view can already ask it
        // while being set up.
        ViewScreenHost::install(&host);
        ViewToolHost::install(&host);
        ViewStatusHost::install(&host);
        ViewSidePanelHost::install(&host);
        ViewPictureHost::install(&host);
        rig.build(1);
        numCamera = 1;
        gSource = ImageSource::Template;
        v = rig.view(0);
        v->setGeometry(0, 0, w, h);
        // The boxes are global and created once. Later rigs in the same program use them again, so
        // the destructor leaves them alone.
        if (!gpWarnBox)
            gpWarnBox = new WarnBox;
        if (!gpChooseBox)
            gpChooseBox = new ChooseBox;
        BoxHook::setAnswer(1);
    }
    ~ViewRig()
    {
        BoxHook::clear();
        // The members are destroyed after this body, the host before the camera rig. Giving up the
        // roles here keeps them from pointing to a host that is gone while the view still exists.
        ViewScreenHost::release(&host);
        ViewToolHost::release(&host);
        ViewStatusHost::release(&host);
        ViewSidePanelHost::release(&host);
        ViewPictureHost::release(&host);
        gSource = ImageSource::None;
    }

    CammerSingleton& edit() { return *v->pSingletonEdit; }
    int count(int d = 0) { return edit().roiCount[d]; }

    // Real mouse events through the application's event delivery.
    void send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), v->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent returns after the view has handled the event, so a test can check the result
        // at once.
        QApplication::sendEvent(v, &e);
    }
    void press(QPoint p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void move(QPoint p) { send(QEvent::MouseMove, p, Qt::LeftButton); }
    void release(QPoint p) { send(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    void drag(QPoint from, QPoint to)
    {
        press(from);
        // The stop halfway gives the view a real movement before the end point: from (100, 100) to
        // (200, 300) it passes (150, 200).
        move(from + (to - from) / 2);
        move(to);
        release(to);
    }

    // A rectangle ROI j of detection d (view pixels, corners inclusive) with its mask.
    void addRect(int d, QRect r, int function = RoiFunc::Defect)
    {
        CammerSingleton& s = edit();
        const int j = s.roiCount[d];
        s.roiRect[d][j].rect = r;
        s.roiKind[d][j] = RoiKind::Rect;
        s.roiFunction[d][j] = function;
        // The mask is made from the stored slot, so shape and kind must be written first. The
        // count is raised last, when the slot is complete.
        v->roiMaskEdit[d][j] = s.BuildMask(d, j);
        s.roiCount[d] = j + 1;
    }
    void addCircle(int d, QPoint c, int outer, int inner = 0)
    {
        CammerSingleton& s = edit();
        const int j = s.roiCount[d];
        Circle& k = s.roiCircle[d][j];
        k.cx = c.x();
        k.cy = c.y();
        k.outerR = outer;
        k.innerR = inner;
        // The circle's derived rectangle is brought up to date after centre and radii are set and
        // before the mask is built.
        k.UpdateRect();
        s.roiKind[d][j] = RoiKind::Circle;
        v->roiMaskEdit[d][j] = s.BuildMask(d, j);
        s.roiCount[d] = j + 1;
    }
    void addPolygon(int d, const QVector<QPoint>& pts)
    {
        CammerSingleton& s = edit();
        const int j = s.roiCount[d];
        // As with circles, the function is left as the slot has it. A test that needs a certain
        // one writes roiFunction afterwards.
        s.roiPolygon[d][j] = RePolygon(pts.size(), pts.data());
        s.roiKind[d][j] = RoiKind::Polygon;
        v->roiMaskEdit[d][j] = s.BuildMask(d, j);
        s.roiCount[d] = j + 1;
    }
    void select(int j)
    {
        // The old selection is cleared before the new one is set, and the panel is laid out last,
        // when index, handle and flag agree. The ROI is taken from the detection in host.edit, so
        // call this again after changing that.
        v->DeselectROI();
        v->selectedRoi = j;
        v->sizeHandle = 0;
        RoiSlot(edit(), host.edit, j).setSelected(true);
        v->ShowHideROIPara();
    }

    CameraRig rig;
    TestViewHost host;
    CammerWidget* v = nullptr;
};
