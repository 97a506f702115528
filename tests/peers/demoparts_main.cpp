// demoparts: sets a demo working folder up for inspection, as a setter would
// have done it on the machine: pictures of the open mould for the simulated
// cameras (a clean one and one with a part left in a cavity), the clean one
// as the base template of the mould-cavity detection, a positioning region
// and one defect region per cavity, and the parameters of the demo machine.
//
//   demoparts DIR [--cameras N] [--sensor WxH] [--screen WxH]
//
// DIR must have been laid out by "mouldmon --init-folder". --cameras (1..8,
// default 2) is the number of simulated cameras of DIR/cameras.ini, --sensor
// their sensor size (default 1280x1024), --screen the size the monitor will
// show on (default 1920x1080): regions are kept in view pixels of the full
// screen, as the set-up panel stores what the setter drew.
// Writes DIR/parts/cameraN-ok.bmp and cameraN-ng.bmp, DIR/cammerN2/template0.bmp
// and table cammerN-1 of DIR/PARAM.db, and prints the frame size.

#include "base/globals.h"
#include "base/types.h"
#include "demoscene.h"
#include "store/cammersingleton.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "vision/cameracheck.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCavityDetection = 1;

bool parseSize(const QString& s, int* w, int* h)
{
    const QStringList p = s.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    if (p.size() == 2) {
        *w = p[0].toInt(&okW);
        *h = p[1].toInt(&okH);
    }
    return okW && okH && *w >= 64 && *h >= 64 && *w <= 8192 && *h <= 8192;
}

// Camera 1 looks at a mould of 2 x 2 cavities, the others at a row of three;
// the mould lies clear of the panels on the right and the IO strip at the
// bottom of the screen, so that an alarm shows the whole part.
DemoScene::Layout layoutOf(int camera, int visibleWidth, int visibleHeight)
{
    return camera == 0 ? DemoScene::Layout{2, 2, visibleWidth, visibleHeight}
                       : DemoScene::Layout{3, 1, visibleWidth, visibleHeight};
}

} // namespace

int main(int argc, char** argv)
{
    QString dir;
    int cameras = 2, sensorW = 1280, sensorH = 1024, screenW = 1920, screenH = 1080;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        auto next = [&]() { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        bool ok = true;
        if (a == "--cameras") {
            cameras = next().toInt(&ok);
            ok = ok && cameras >= 1 && cameras <= 8;
        } else if (a == "--sensor") {
            ok = parseSize(next(), &sensorW, &sensorH);
        } else if (a == "--screen") {
            ok = parseSize(next(), &screenW, &screenH);
        } else if (dir.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            dir = a;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "usage: %s DIR [--cameras N] [--sensor WxH] [--screen WxH]\n", argv[0]);
            return 2;
        }
    }
    if (dir.isEmpty() || !QDir::setCurrent(dir) || !QFile::exists(QStringLiteral("PARAM.db"))) {
        std::fprintf(stderr, "demoparts: %s is not a working folder (mouldmon --init-folder)\n", qPrintable(dir));
        return 1;
    }

    // The demo machine: standard type, the mould-cavity detection 2 s after
    // the mould opened, one automatic re-check, NG pictures kept, the link on.
    StartupStores::openDatabases();
    StartupStores::loadParameters();
    WizardPara& p = *gpWPara;
    p.machineType = p.machineTypePending = MachineType::Standard;
    p.enableFirstDetect = 0;
    p.trigInDelay[kCavityDetection] = 20;
    p.recheckCount = 1;
    p.debounceTime = 0;
    p.inputTimeout = 0;
    p.cntNetEnable = 1;
    p.ngRecordCount = 100; // NG pictures kept for the alarm records
    p.SaveDatatoFile();
    StartupStores::applyStartOptions();
    const FrameSize frame = MindVisionFrameSize(sensorW, sensorH, gisCut != 0, sensorW, sensorH);
    const int w = frame.width, h = frame.height;
    const double sx = double(screenW) / w, sy = double(screenH) / h;

    QDir().mkpath(QStringLiteral("parts"));
    for (int c = 0; c < cameras; ++c) {
        const DemoScene::Layout layout
            = layoutOf(c, DemoScene::visibleWidth(w, screenW), DemoScene::visibleHeight(h, screenW, screenH));
        const cv::Mat clean = DemoScene::mould(layout, w, h, c);
        const cv::Mat defect = DemoScene::mould(layout, w, h, c, c == 0 ? 2 : 3);
        const QString folder = QStringLiteral("cammer%1%2").arg(c + 1).arg(kCavityDetection + 1);
        QDir().mkpath(folder);
        if (!DemoScene::saveGray(clean, QStringLiteral("parts/camera%1-ok.bmp").arg(c + 1))
            || !DemoScene::saveGray(defect, QStringLiteral("parts/camera%1-ng.bmp").arg(c + 1))
            || !DemoScene::saveGray(clean, folder + QStringLiteral("/template0.bmp"))) {
            std::fprintf(stderr, "demoparts: cannot write the pictures of camera %d\n", c + 1);
            return 1;
        }
        std::unique_ptr<CammerSingleton> s(new CammerSingleton(c));
        s->LoadDatafromFile(static_cast<void*>(nullptr));
        DemoScene::setRegions(*s, kCavityDetection, layout, w, h, sx, sy, p.filterSize, p.alarmArea);
        s->SaveDatatoFile();
    }
    StartupStores::closeDatabases();
    std::printf("frame: %dx%d\n", w, h);
    return 0;
}
