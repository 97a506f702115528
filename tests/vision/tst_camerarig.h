#pragma once
// A test rig for the camera layer: a fresh working folder with a camera
// description, the simulated bus loaded from it, the frame geometry and
// parameters set, and the camera views built over it.

#include "base/globals.h"
#include "base/types.h"
#include "common/recordlines.h"
#include "common/testfolder.h"
#include "platform/simcamera.h"
#include "store/wizardpara.h"
#include "vision/cameracheck.h"
#include "vision/cameraglobals.h"
#include "vision/camerathread.h"
#include "vision/cammerwidget.h"
#include "vision/visionhost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// The screens above the camera layer as it sees them: run state and
// settings screen set by the test.
struct TestScreens : VisionHost {
    TestScreens() { VisionHost::install(this); }
    ~TestScreens() override { VisionHost::install(nullptr); }
    int cycleRunState() const override { return runState; }
    bool settingsScreenVisible() const override { return settingsShown; }
    std::atomic<int> runState{RunState::Detecting};
    std::atomic<bool> settingsShown{false};
};

// Writes a w x h BMP of one value: 8-bit indexed with the gray table, or
// any other format filled with that gray.
inline void writeImage(const QString& file, int w, int h, QImage::Format format, int value)
{
    QDir().mkpath(QFileInfo(file).path());
    QImage img(w, h, format);
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> gray(256);
        for (int i = 0; i < 256; ++i)
            gray[i] = qRgb(i, i, i);
        img.setColorTable(gray);
        img.fill(uint(value));
    } else {
        img.fill(QColor(value, value, value));
    }
    QVERIFY(img.save(file, "BMP"));
}

class CameraRig
{
public:
    // `ini`: the cameras.ini text (empty: no description file).
    explicit CameraRig(const QByteArray& ini)
    {
        if (!ini.isEmpty())
            folder.write(QStringLiteral("cameras.ini"), ini);
        SimCamera::instance().load(QStringLiteral("cameras.ini"));
        CreateGlobalMutexes();
        if (!gpWPara)
            gpWPara = new WizardPara;
        if (!gpWParaBak)
            gpWParaBak = new WizardPara;
        *gpWPara = WizardPara();
        *gpWParaBak = WizardPara();
        SetCameraPause([](int) {});
        win = std::make_unique<QWidget>();
        for (int i = 0; i < 8; ++i) {
            std::strcpy(gSerialNB[i], "0");
            gCameraOpen[i] = false;
            isImageFill[i] = false;
            gCamNO[i] = i;
        }
        numCamera = 0;
        gisLost = 0;
        gLost = 0;
        gisCut = 1;
        gDNum = 2;
        gTempNum = 2;
        gisColor = false;
        gSensorColor = 0;
        gShowW = 1024;
        gShowH = 768;
    }

    ~CameraRig()
    {
        views.clear();
        win.reset();
        SimCamera::instance().reset();
    }

    // Frame geometry as the main window derives it.
    static void setGeometry(int w, int h, bool colour)
    {
        gImageW = w;
        gImageH = h;
        gisColor = colour;
        gImageLen = w * h;
        gColorLen = colour ? 4 * gImageLen : gImageLen;
    }

    // Camera detection, then `count` views built as the main window does.
    void detectAndBuild(int count, bool colour = false)
    {
        CheckCameraID();
        setGeometry(gImageW, gImageH, colour);
        build(count);
    }

    void build(int count)
    {
        numCamera = 0;
        for (int i = 0; i < count; ++i)
            views.push_back(std::make_unique<CammerWidget>(win.get(), i));
    }

    CammerWidget* view(int i) { return views[size_t(i)].get(); }

    // Takes the newest frame of camera c as the cycle poll does; false when
    // none arrived within `ms`.
    static bool takeFrame(int c, std::vector<unsigned char>& out, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            {
                QMutexLocker lock(pMutex);
                if (isImageFill[c] && gpCammerViews[c]) {
                    out.assign(gpCammerViews[c]->pFrameBuf, gpCammerViews[c]->pFrameBuf + gColorLen);
                    isImageFill[c] = false;
                    return true;
                }
            }
            QTest::qWait(2);
        }
        return false;
    }

    // No new frame of camera c for `ms`.
    static bool silent(int c, int ms)
    {
        {
            QMutexLocker lock(pMutex);
            isImageFill[c] = false;
        }
        QTest::qWait(ms);
        QMutexLocker lock(pMutex);
        return !isImageFill[c];
    }

    TestFolder folder;
    RecordLines records;   // the operation record
    TestScreens screens;
    std::unique_ptr<QWidget> win;  // the views' parent, as the main window is
    std::vector<std::unique_ptr<CammerWidget>> views;
};

// The simulated SDK calls so far that begin with `prefix`.
inline QStringList calls(const QString& prefix)
{
    return SimCamera::instance().callsMatching(prefix);
}

// A description of `n` cameras of one SDK with serials SN<k>00000<k>.
inline QByteArray cameraIni(const char* sdk, int n, int w = 320, int h = 240, const QByteArray& extra = {})
{
    QByteArray ini = QByteArray("[bus]\nsdk=") + sdk + "\ncontrol=\n";
    for (int k = 1; k <= n; ++k)
        ini += "[camera" + QByteArray::number(k) + "]\nserial=SN" + QByteArray::number(k) + "00000" +
               QByteArray::number(k) + "\nwidth=" + QByteArray::number(w) + "\nheight=" + QByteArray::number(h) +
               "\nfps=100\n" + extra;
    return ini;
}

inline const char* sdkName(int kind)
{
    return kind == CameraKind::UEye ? "ueye" : kind == CameraKind::MindVision ? "mindvision" : "hikvision";
}

// `n` cameras of one kind: uEye frames are 1280 x 1024 whatever the sensor,
// the others take the camera's own size.
inline QByteArray iniFor(int kind, int n, bool colour = false, const QByteArray& extra = {})
{
    const bool ueye = kind == CameraKind::UEye;
    const QByteArray more = extra + (colour ? "colour=true\nmodel=SIM-CAM-C\n" : "model=SIM-CAM-M\n");
    return cameraIni(sdkName(kind), n, ueye ? 1280 : 320, ueye ? 1024 : 240, more);
}
