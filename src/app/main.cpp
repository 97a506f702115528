// mouldmon: the mould monitor. Runs in its working folder; every relative path
// of the system is relative to it.
//
// Options: "--init-folder DIR" lays out a working folder and ends;
// "--version" prints the version; "--quit-after MS" ends the event loop after
// a while (smoke tests).

#include "app/workfolder.h"
#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/logging.h"
#include "base/texttable.h"
#include "cycle/mojuwizard.h"
#include "link/network.h"
#include "link/storereports.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "ui/skin.h"
#include "ui/warnbox.h"
#include "vision/cameracheck.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <glog/logging.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* kVersion = "mouldmon 1.0.0";

int main(int argc, char* argv[])
{
    // "--init-folder DIR": lay out a working folder and end.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--init-folder") == 0 && i + 1 < argc) {
            // The skin pictures are drawn with fonts: a GUI application,
            // without a screen.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            InitLogging(argv[0]);
            return WorkFolder::init(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kVersion);
            return 0;
        }
    }

    // Qt 6 decodes plain strings, the locale and translations as UTF-8.
    QApplication app(argc, argv);
    InitLogging(argv[0]);
    LOG(INFO) << kVersion << " release";
    LOG(INFO) << "working folder " << QDir::currentPath().toStdString();
    DeviceSettings::instance();

    CreateGlobalMutexes();
    for (bool& f : isImageFill)
        f = false;
    FillTextTable();
    Skin::loadSkin();

    // The link server reads its own switch from "PARAM.db"; what the stores
    // save goes to it.
    if (!gpNet)
        gpNet = new CNT_Net;
    static StoreReports storeReports;
    StoreHost::install(&storeReports);

    // Until the main window takes this over: the stores and the parameters.
    StartupStores::openDatabases([](const QString& text) {
        if (gpWarnBox) {
            gpWarnBox->setText(text);
            gpWarnBox->exec();
        }
    });
    StartupStores::loadParameters();
    StartupStores::applyStartOptions();
    LOG(INFO) << StartupStores::loadedSummary().toStdString();

    // Until the main window takes this over: the cameras and the eight camera
    // views, built on the frame geometry the detection chose.
    CheckCameraID();
    gImageLen = gImageW * gImageH;
    gColorLen = gisColor ? 4 * gImageLen : gImageLen;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        gShowW = screen->size().width();
        gShowH = screen->size().height();
    }
    gShowAW = float(gShowW) / float(gImageW > 0 ? gImageW : 1);
    gShowAH = float(gShowH) / float(gImageH > 0 ? gImageH : 1);
    gpWin = new MoJuWizard;
    numCamera = 0;
    for (int c = 0; c < 8; ++c)
        new CammerWidget(gpWin, c);
    if (gCameraID == CameraKind::None)
        numCamera = kNoCameraViews;
    LOG(INFO) << "cameras: kind " << gCameraID << ", found " << gFindCamera << ", in use " << numCamera
              << ", frame " << gImageW << "x" << gImageH << (gisColor ? " colour" : " mono");
    // One look at the frame buffers once the cameras stream.
    QTimer::singleShot(1500, [] {
        int fresh = 0;
        {
            QMutexLocker lock(pMutex);
            for (int c = 0; c < numCamera && c < 8; ++c)
                fresh += isImageFill[c] ? 1 : 0;
        }
        LOG(INFO) << "cameras with a new frame: " << fresh << " of " << numCamera;
    });

    if (gpWPara->cntNetEnable && gpNet->serverOpen) {
        gpNet->CNT_FirstInit();
        CNT_Net::CNT_ReStart();
        LOG(INFO) << "(start init) 'NetClinet' will restart...";
    }

    // "--quit-after MS": end after a while (used by the smoke test).
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc)
            QTimer::singleShot(std::atoi(argv[i + 1]), &app, &QApplication::quit);
    return app.exec();
}
