#pragma once
// A real main window with the set-up panel, started in a fresh working
// folder laid out by the program, with simulated cameras. Every modal box is
// answered by `answer` (or by `answers`, front first, while it holds any) and
// noted; the panel is reached as `panel()`.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/window/screenfactory.h"
#include "cycle/windowrig.h"
#include "platform/leddevice.h"
#include "platform/simcamera.h"
#include "setup/drawroiwidget.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/skin.h"
#include "store/cammersingleton.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QList>
#include <QRect>
#include <QTest>

#include <functional>
#include <memory>

namespace PanelRig {

// The application's way of building and opening the panel.
class Screens : public ScreenFactory
{
public:
    QWidget* setupPanel(MoJuWizard* window) override { return new DrawROIWidget(window); }
    void resetSetupPanel(QWidget* panel, bool page) override
    {
        if (auto* p = qobject_cast<DrawROIWidget*>(panel))
            p->Reset(page);
    }
};

inline QByteArray cameras(int n, int w = 640, int h = 480)
{
    QByteArray ini = "[bus]\nsdk = mindvision\n";
    for (int i = 1; i <= n; ++i)
        ini += QStringLiteral("[camera%1]\nserial = MV000000%1\nwidth = %2\nheight = %3\nfps = 25\n")
                   .arg(i).arg(w).arg(h).toLatin1();
    return ini;
}

struct Window {
    TestFolder tf;
    Screens screens;
    std::unique_ptr<MoJuWizard> win;
    int answer = 1;
    QList<int> answers;

    explicit Window(int cameraCount = 2)
    {
        StoreTemplates::layOut(tf.path());
        CycleAssets::layOut(tf.path());
        Skin::writeSkinImages(tf.file(QStringLiteral("images")));
        if (cameraCount > 0)
            tf.write("cameras.ini", cameras(cameraCount));
        SimCamera::instance().reset();
        SetCameraPause([](int) {});
        SystemActions::clearRecorded();
        LedDevice::clearRequests();
        ScreenFactory::install(&screens);
    }
    // Stored parameters changed through the store before the window starts.
    void parameters(const std::function<void(WizardPara&)>& edit) { WindowRig::editParameters(edit); }
    MoJuWizard& run()
    {
        BoxHook::setAnswer([this](QDialog*, const QString&) { return answers.isEmpty() ? answer : answers.takeFirst(); });
        win = std::make_unique<MoJuWizard>();
        BoxHook::clear();
        BoxHook::setAnswer([this](QDialog*, const QString&) { return answers.isEmpty() ? answer : answers.takeFirst(); });
        return *win;
    }
    CammerWidget& view(int c) const { return *win->cammerWidget[c]; }
    // A rectangle on the edit copy of camera c, detection d, with its mask.
    int addRect(int c, int d, const QRect& r, int function, int p1, int p2, int p3) const
    {
        CammerWidget& v = view(c);
        CammerSingleton& s = *v.pSingletonEdit;
        const int j = s.roiCount[d];
        s.roiRect[d][j].rect = r;
        s.roiKind[d][j] = RoiKind::Rect;
        s.roiFunction[d][j] = function;
        s.roiParam1[d][j] = p1;
        s.roiParam2[d][j] = p2;
        s.roiParam3[d][j] = p3;
        v.roiMaskEdit[d][j] = s.BuildMask(d, j);
        s.roiCount[d] = j + 1;
        return j;
    }
    // Every gray value counts as a spot and any area is NG: the camera is NG
    // on detection d whatever it sees, until okSpots().
    void ngSpots(int c, int d) const { addRect(c, d, QRect(100, 100, 200, 150), RoiFunc::Spot, 0xFF00, 0, 0); }
    // The spots of ngSpots() pass in both stores.
    void okSpots(int c, int d) const
    {
        view(c).pSingleton->roiParam3[d][0] = 100000000;
        view(c).pSingletonEdit->roiParam3[d][0] = 100000000;
    }
    // Set-up opened, the edits of `edit` made and committed with End Set.
    void commit(const std::function<void()>& edit)
    {
        win->SlotAdjustArea();
        edit();
        const int was = answer;
        answer = 1;
        panel().SlotReturn();
        answer = was;
    }
    // A manual trigger of detection d that ends in the alarm stop.
    bool alarm(int d)
    {
        win->SlotManualTrig(d);
        return QTest::qWaitFor([this] { return win->cycle().state().showState == ShowState::AlarmStop; }, 10000);
    }
    // The re-detection asked (by the panel's buttons or the door) decided:
    // it inspects frames taken after it was asked.
    bool reDetected()
    {
        return QTest::qWaitFor([this] { return !win->cycle().reDetectWaiting(); }, 10000);
    }
    DrawROIWidget& panel() const { return *qobject_cast<DrawROIWidget*>(win->drawROIWidget); }
    QStringList boxes() const { return BoxHook::messages(); }
    ~Window()
    {
        WindowRig::release(win);
        ScreenFactory::install(nullptr);
        gSource = ImageSource::None;
        gFromTrain = 0;
    }
};

} // namespace PanelRig
