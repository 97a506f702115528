/*
 * Builds one camera's view, takes it down again, and keeps its ring of recent NG frames.
 * Construction runs from buffers to camera, then templates, ignore masks and stored regions, then
 * the engine that trains on them, and starts acquisition only once all of these exist. When the
 * frame size is unusable, the buffer, camera-open and picture-loading steps are skipped, but the
 * stores and the engine are still created.
 */
#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "link/network.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/warnbox.h"
#include "vision/buffercarver.h"
#include "vision/cameradevice.h"
#include "vision/cameraglobals.h"
#include "vision/cammerrecongnize.h"

#include <QTimer>

#include <glog/logging.h>

#include <cstring>

CammerWidget::CammerWidget(QWidget* parent, int camera) : QWidget(parent)
{
    // The index is used below on global per-camera arrays, so it must stay in 0..7; a request for
    // 8 or -1 becomes 0.
    cameraIndex = (camera >= 0 && camera < 8) ? camera : 0;
    if (camera != cameraIndex)
        LOG(ERROR) << "camera view " << camera << " out of range, built as camera 0";
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();
    // A width or height of zero is replaced by 1 to avoid dividing by zero. Showing 1280 image
    // pixels on 640 view pixels gives 0.5.
    showScaleX = double(float(gShowW) / float(gImageW > 0 ? gImageW : 1));
    showScaleY = double(float(gShowH) / float(gImageH > 0 ? gImageH : 1));
    winScaleX = winScaleY = 1.0;

    // The work, aligned, gray and defect buffers come with the engine's part
    // of the view; the acquisition and display buffers here. In no-camera mode
    // only the first kNoCameraViews views are ever used.
    const bool used = gCameraID != CameraKind::None || cameraIndex < kNoCameraViews;
    const bool geometry = AllocateEngineBuffers(used);
    if (geometry) {
        const size_t len = size_t(gImageLen), frame = size_t(gColorLen);
        unsigned char* p = ZeroSlot();
        if (used) {
            // The total must equal the sum of the takes below, including the RGB frame in colour
            // mode; change both together.
            m_viewStorage = PageBuffer(frame + 4 * len + (gisColor ? frame : 0) + frame + 4 * len);
            p = m_viewStorage.data() ? m_viewStorage.data() : p;
        }
        const bool own = m_viewStorage.data() != nullptr;
        BufferCarver carve(p, own);
        pFrameBuf = carve.take(frame);
        pProcBuf = carve.take(4 * len);
        pRgbBuf = gisColor ? carve.take(frame) : nullptr;
        pViewBuf = carve.take(frame);
        pShowBuf = carve.take(4 * len);
        // Over the shared zero view the image is read-only: a paint on it
        // makes its own copy.
        showImage = own ? QImage(pShowBuf, gImageW, gImageH, gImageW * 4, QImage::Format_RGB32)
                        : QImage(static_cast<const uchar*>(pShowBuf), gImageW, gImageH, gImageW * 4,
                                 QImage::Format_RGB32);
        // Readers get a valid pointer before any NG frame exists. These slots are shared, so
        // writers must go through RecentNgForWrite.
        for (auto& ring : pRecentNg)
            for (auto& slot : ring)
                slot = ZeroSlot();
    } else {
        LOG(ERROR) << "camera view " << cameraIndex + 1 << ": unusable frame size " << gImageW << " x " << gImageH;
    }
    gpCammerViews[cameraIndex] = this;

    if (geometry)
        CameraOpen();
    if (gCameraOpen[cameraIndex])
        ++numCamera;
    createPanel();

    if (geometry) {
        // The clamp keeps d within the eight detection slots: a gDNum of 12 loads detections 0 to
        // 7.
        for (int d = 0; d < std::clamp(gDNum, 0, 8); ++d)
            LoadTemplates(d);
        LoadIgnorePoint();
    }

    pSingleton = new CammerSingleton(cameraIndex);
    // Each fault of the stored regions (a bad ROI count, rows missing, the
    // table missing) is one warning.
    for (int errors = pSingleton->LoadDatafromFile(static_cast<ViewBuffers*>(this)); errors > 0; --errors)
        WarnBox::warn(LanStr(0));
    pSingletonEdit = new CammerSingleton(cameraIndex);
    // Training happens inside this constructor, so templates, ignore masks and the applied store
    // must be loaded before it.
    pRecong = new CammerRecong(pSingleton, this);

    CameraStart();
    OfferSharedFrame();

    pAlarmTimer = new QTimer(this);
    connect(pAlarmTimer, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
}

CammerWidget::~CammerWidget()
{
    // No frame may arrive into a view that is going away.
    CameraStop();
    CameraClose();
    // A view built later under the same index may have replaced this one in the table; its entry
    // must survive.
    if (gpCammerViews[cameraIndex] == this)
        gpCammerViews[cameraIndex] = nullptr;
    // The engine keeps a pointer to pSingleton, so it goes first.
    delete pRecong;
    delete pSingleton;
    delete pSingletonEdit;
}

void CammerWidget::OfferSharedFrame()
{
    if (gpWPara && gpWPara->videoType == 2 && gCameraOpen[cameraIndex] && gpWPara->cntNetEnable && gpNet
        && gpNet->serverOpen && pShowBuf)
        gpNet->CNT_AddUseMemory(cameraIndex, gImageW, gImageH, pShowBuf);
}

unsigned char* CammerWidget::RecentNgForWrite(int d, int k)
{
    if (d < 0 || d >= kDetections || k < 0 || k >= 3 || !BuffersFitGeometry())
        return nullptr;
    return HoldSlot(pRecentNg[d][k], size_t(gColorLen));
}

void CammerWidget::PutRecentNg(int d, const unsigned char* frame)
{
    if (d < 0 || d >= kDetections || !frame)
        return;
    // The double modulo keeps the slot in 0..2 even for a negative count: 4 gives 1, and -1 gives
    // 2.
    unsigned char* slot = RecentNgForWrite(d, (recentNgCount[d] % 3 + 3) % 3);
    if (!slot)
        return;
    std::memcpy(slot, frame, size_t(gColorLen));
    // The count advances only after a stored frame, so a refused one leaves no gap in the ring.
    ++recentNgCount[d];
}

void CammerWidget::SetShowAndWinScale(float showX, float showY, float winX, float winY)
{
    showScaleX = showX;
    showScaleY = showY;
    winScaleX = winX;
    winScaleY = winY;
}

