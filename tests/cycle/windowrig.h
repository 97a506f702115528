#pragma once
// What the tests that build a whole main window share: reading the operation
// record back, and releasing the window together with the process-wide state
// it set, so that the next test starts from nothing.

#include "base/globals.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "store/storetemplates.h"
#include "ui/skin.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "cycle/records/recordwriter.h"
#include "platform/simcamera.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "vision/cameraglobals.h"

#include "io/iothread.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

namespace WindowRig {

// The texts of the operation record in "RECORD.db", oldest first.
inline QStringList records()
{
    // The window's lines written first (they are written off the GUI thread).
    if (gpWin)
        gpWin->flushRecords();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName("RECORD.db");
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("select remarks from RECORD");
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("peek");
    return out;
}

// A working folder as the program lays it out: the stores' templates, the
// cycle's assets and the skin.
inline bool layOutFolder(const TestFolder& folder)
{
    return StoreTemplates::layOut(folder.path()) && CycleAssets::layOut(folder.path()) &&
           Skin::writeSkinImages(folder.file("images"));
}

// Lays out a fresh working folder for a whole main window, with `cameras`
// simulated MindVision cameras (640 x 480, serials MV0000001...).
inline bool layOut(TestFolder& folder, int cameras)
{
    if (!layOutFolder(folder))
        return false;
    QByteArray ini = "[bus]\nsdk = mindvision\n";
    for (int i = 1; i <= cameras; ++i)
        ini += QStringLiteral("[camera%1]\nserial = MV000000%1\nwidth = 640\nheight = 480\nfps = 25\n").arg(i).toLatin1();
    folder.write("cameras.ini", ini);
    SimCamera::instance().reset();
    SetCameraPause([](int) {});
    return true;
}

// The board times a word when it arrives: on a loaded computer the earlier
// word of a gap may arrive up to this much late, so a gap the board measures
// may be this much shorter than the one the program kept.
constexpr double kLineDelayMs = 200;

// Waits (up to `ms`) until the window could see board input `j` (0-based)
// at `on`: the IO thread has published it and a cycle pass began since. An
// input a test changes is held until then, as a machine holds its signals
// longer than the monitor takes to look, however loaded the computer is.
inline bool inputSeen(MoJuWizard& w, int j, bool on, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    auto published = [&] {
        QMutexLocker lock(pMutexIO);
        return ((gDataIn >> j) & 1) == (on ? 1 : 0);
    };
    while (!published() && t.elapsed() < ms)
        QTest::qWait(2);
    if (!published() || !w.runTimer)
        return false;
    QSignalSpy passes(w.runTimer, &QTimer::timeout);
    while (passes.isEmpty() && t.elapsed() < ms)
        QTest::qWait(2);
    return !passes.isEmpty();
}

// Stored parameters changed through the store, before a window starts.
inline void editParameters(const std::function<void(WizardPara&)>& edit)
{
    StartupStores::openDatabases();
    StartupStores::loadParameters();
    edit(*gpWPara);
    gpWPara->SaveDatatoFile();
    StartupStores::closeDatabases();
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;
}

// Deletes the window and puts back what its start-up set process-wide.
inline void release(std::unique_ptr<MoJuWizard>& win)
{
    win.reset();
    BoxHook::clear();
    OperationRecord::close();
    StartupStores::closeDatabases();
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;
    for (int i = 0; i < 8; ++i) {
        gCameraOpen[i] = false;
        isImageFill[i] = false;
        std::strcpy(gSerialNB[i], "0");
    }
    numCamera = 0;
    gisLost = 0;
    SimCamera::instance().reset();
}

} // namespace WindowRig
