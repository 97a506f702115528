// mouldmon: the mould monitor. Runs in its working folder; every relative path
// of the system is relative to it.
//
// Options: "--init-folder DIR" lays out a working folder and ends;
// "--version" prints the version; "--quit-after MS" ends the event loop after
// a while (smoke tests).

#include "app/appwiring.h"
#include "app/shutdownsignals.h"
#include "app/touchfilter.h"
#include "app/workfolder.h"
#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/logging.h"
#include "base/programend.h"
#include "base/texttable.h"
#include "cycle/window/mojuwizard.h"
#include "io/controlport.h"
#include "link/network.h"
#include "link/storereports.h"
#include "platform/leddevice.h"
#include "store/wizardpara.h"
#include "ui/skin.h"
#include "vision/cammerwidget.h"
#include "vision/savefialimagethread.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <glog/logging.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* kVersion = "mouldmon 1.0.0";
// The main window's constructor has returned.
static bool windowBuilt = false;

// Ends every thread of the run before the objects it works on go away: the
// camera threads and the SDKs' frame deliveries, the result-picture writer
// and the alarm sound end with the window, then the IO board thread and the
// link's sender. After this only this thread runs; returning from main then
// destroys the program's static objects (the camera bus among them) safely.
static void endRun()
{
    delete gpWin; // the window clears gpWin
    gpWin = nullptr;
    delete gpSaveFialImageThread; // finishes the picture it is writing
    gpSaveFialImageThread = nullptr;
    delete gpControlIO;
    gpControlIO = nullptr;
    delete gpNet;
    gpNet = nullptr;
    LOG(INFO) << "threads ended";
}

// The cycle's poll ended (the board keeps the word its end leaves), then
// the databases closed (the last counters written first).
static void closeStores()
{
    gpWin->endPoll();
    gpWin->FLushAll();
    LOG(INFO) << "databases closed";
}

// The frame share and the relay client, once the link is on and its server open.
static void startLink()
{
    if (!gpWPara || !gpWPara->cntNetEnable || !gpNet || !gpNet->serverOpen)
        return;
    gpNet->CNT_FirstInit();
    CNT_Net::CNT_ReStart();
    LOG(INFO) << "(start init) 'NetClinet' will restart...";
}

// "--init-folder DIR" and "--version": answered at once, the program then
// ends with `rc`. False for a run.
static bool oneShotOption(int& argc, char* argv[], int& rc)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--init-folder") == 0 && i + 1 < argc) {
            // The skin pictures are drawn with fonts: a GUI application,
            // without a screen.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            InitLogging(argv[0]);
            rc = WorkFolder::init(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kVersion);
            rc = 0;
            return true;
        }
    }
    return false;
}

// "--quit-after MS": end after a while (smoke tests), counted from here, so
// that a question of the start-up does not hold an unattended run.
static void armQuitAfter(QApplication& app, int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc)
            QTimer::singleShot(std::atoi(argv[i + 1]), &app, [] {
                LOG(INFO) << "--quit-after: ending";
                ProgramEnd::request();
                if (gpWin && windowBuilt)
                    closeStores();
                QCoreApplication::exit(0);
            });
}

// The program's shared state before the window: the locks, the texts and
// the skin, the link server (it reads its own switch from "PARAM.db"; what
// the stores save goes to it) and the screens' factory.
static void prepareGlobals()
{
    CreateGlobalMutexes();
    for (bool& f : isImageFill)
        f = false;
    FillTextTable();
    Skin::loadSkin();
    if (!gpNet)
        gpNet = new CNT_Net;
    static StoreReports storeReports;
    StoreHost::install(&storeReports);
    // The main window builds everything else, its screens through the factory.
    AppWiring::install();
}

// The link server opened after the start (PARAM.db was held then).
static bool serverOpenedLate = false;

static void offerViews()
{
    for (CammerWidget* view : gpWin->cammerWidget)
        if (view)
            view->OfferSharedFrame();
}

// A server that opens late starts the relay and the frame share then.
static void followLateServer(QApplication& app)
{
    QObject::connect(gpNet, &CNT_Net::serverOpened, &app, [] {
        serverOpenedLate = true;
        if (!gpWin || !windowBuilt)
            return; // the views and the relay follow once the window is built
        offerViews();
        startLink();
    });
}

int main(int argc, char* argv[])
{
    int rc = 0;
    if (oneShotOption(argc, argv, rc))
        return rc;

    // SIGTERM/SIGINT end cleanly from the first moment, also during the
    // start-up: a question waiting ends at once, and the program ends as
    // soon as the window is built.
    ShutdownSignals::arm();
    // The lamps and backlight device, kept open for the run.
    const bool lamps = LedDevice::open();
    // Qt 6 decodes plain strings, the locale and translations as UTF-8.
    QApplication app(argc, argv);
    TouchFilter touch;
    app.installEventFilter(&touch);
    InitLogging(argv[0]);
    ShutdownSignals::install([](int) {
        if (gpWin && windowBuilt)
            closeStores();
    });
    armQuitAfter(app, argc, argv);
    LOG(INFO) << kVersion << " release";
    LOG(INFO) << "working folder " << QDir::currentPath().toStdString();
    if (!lamps)
        LOG(INFO) << "no lamp device " << LedDevice::path().toStdString() << ": lamps and backlight are only listed";

    prepareGlobals();
    followLateServer(app);
    gpWin = new MoJuWizard;
    windowBuilt = true;
    // Told to end while the window was being built (a question included).
    if (ProgramEnd::requested() || ShutdownSignals::requested()) {
        ShutdownSignals::hearPending();
        LOG(INFO) << "ending before the window is shown";
        closeStores();
        endRun();
        return 0;
    }

    if (serverOpenedLate)
        offerViews();
    startLink();
    gpWin->showMaximized();

    rc = app.exec();
    LOG(INFO) << "event loop ended (" << rc << ")";
    endRun();
    return rc;
}
