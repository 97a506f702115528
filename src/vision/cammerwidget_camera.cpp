// The camera side of the camera view: open, configure, start, stop and close
// the camera of the view's camera number, and the frame path into the frame
// buffer. The order of the steps and the values they apply are kept here; the
// SDK calls of each step are the camera device's (one backend per SDK kind).

#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/recordhost.h"
#include "base/types.h"
#include "store/wizardpara.h"
#include "vision/cameradevice.h"
#include "vision/cameraglobals.h"
#include "vision/camerathread.h"
#include "vision/hikvisioncamera.h"

#include <glog/logging.h>

namespace {

// The parameters a setter applies: the settings screen's edit copy while it is
// shown, else the applied ones.
const WizardPara* settingSource()
{
    if (SettingsScreenVisible() && gpWParaBak)
        return gpWParaBak;
    return gpWPara;
}

} // namespace

CameraDevice* CammerWidget::OpenDevice() const
{
    return gCameraOpen[cameraIndex] ? m_device.get() : nullptr;
}

void CammerWidget::CameraOpen()
{
    const int c = cameraIndex;
    if (gCameraOpen[c])
        return; // already open: keep its thread and handles
    gCameraOpen[c] = false;
    if (c >= gFindCamera)
        return;
    if (!m_device || m_device->kind() != gCameraID)
        m_device = CameraDevice::create(gCameraID, *this);
    // Kind none: pictures come from stored files.
    const bool opened = gCameraID == CameraKind::None || (m_device && m_device->open(BoundSerial(c)));
    if (!opened)
        return;
    gCameraOpen[c] = true;
    badFrameLogged = false;
    pCameraThread = new CameraThread(this);
    CameraChangeTrig(false);
    SetAdjustPlus();
    SetExposeTime();
    SetContrast();
    SetSharp();
    SetGamma();
    SetHMirror();
    SetVMirror();
}

bool CammerWidget::CameraStart()
{
    if (!gCameraOpen[cameraIndex])
        return false;
    if (CameraDevice* d = OpenDevice())
        d->start();
    if (pCameraThread && !(pCameraThread->running && pCameraThread->isRunning())) {
        // A thread told to stop may still be in its last pass: let it end, so
        // that the new start really runs a thread.
        pCameraThread->wait();
        pCameraThread->running = true;
        pCameraThread->start();
    }
    return true;
}

void CammerWidget::CameraStop()
{
    if (!gCameraOpen[cameraIndex])
        return;
    if (CameraDevice* d = OpenDevice())
        d->stop();
    if (pCameraThread)
        pCameraThread->running = false;
}

void CammerWidget::CameraClose()
{
    if (!gCameraOpen[cameraIndex])
        return;
    gCameraOpen[cameraIndex] = false;
    if (pCameraThread) {
        pCameraThread->running = false;
        pCameraThread->wait();
        delete pCameraThread;
        pCameraThread = nullptr;
    }
    if (m_device)
        m_device->close();
}

void CammerWidget::DropFrame(int w, int h, int bytes)
{
    ++droppedFrames;
    if (badFrameLogged.exchange(true))
        return;
    LOG(WARNING) << "camera " << cameraIndex + 1 << ": frame of " << w << " x " << h << " (" << bytes
                 << " bytes) dropped, the view takes " << gImageW << " x " << gImageH;
    // The record belongs to the GUI thread; frames arrive on the camera's.
    const QString line = QStringLiteral("Camera %1: frame of %2 x %3 (%4 bytes) refused, the frame is %5 x %6")
                             .arg(cameraIndex + 1)
                             .arg(w)
                             .arg(h)
                             .arg(bytes)
                             .arg(gImageW)
                             .arg(gImageH);
    QMetaObject::invokeMethod(this, [line] { InsertRecordLine(line); }, Qt::QueuedConnection);
}

void CammerWidget::TakeFrame()
{
    if (m_device)
        m_device->takeFrame();
}

void CammerWidget::ImageCallBack(unsigned char* data, MV_FRAME_OUT_INFO_* info, void* user)
{
    if (!info)
        return;
    CammerWidget* v = static_cast<CammerWidget*>(user);
    // Only the Hikvision camera registers this callback.
    if (v && v->m_device && v->m_device->kind() == CameraKind::Hikvision)
        static_cast<HikvisionCamera*>(v->m_device.get())->frameArrived(data, *info);
}

void CammerWidget::CameraChangeTrig(bool)
{
    if (!gCameraOpen[cameraIndex] || !gpWPara)
        return;
    if (CameraDevice* d = OpenDevice())
        d->changeTrigger(gpWPara->externalTrigger != 0);
}

void CammerWidget::SetExposeTime()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    if (CameraDevice* d = OpenDevice())
        d->setExposeTime(p->exposeTime[cameraIndex], p->autoExpose != 0, p->autoWDR != 0);
    SetWB();
}

void CammerWidget::SetAdjustPlus()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    if (CameraDevice* d = OpenDevice())
        d->setAdjustPlus(p->adjustPlus[cameraIndex]);
    SetWB();
}

void CammerWidget::SetSharp()
{
    const WizardPara* p = settingSource();
    CameraDevice* d = OpenDevice();
    if (d && p)
        d->setSharp(p->sharp[cameraIndex]);
}

void CammerWidget::SetContrast()
{
    const WizardPara* p = settingSource();
    CameraDevice* d = OpenDevice();
    if (d && p)
        d->setContrast(p->contrast[cameraIndex]);
}

void CammerWidget::SetGamma()
{
    const WizardPara* p = settingSource();
    CameraDevice* d = OpenDevice();
    if (d && p)
        d->setGamma(p->gamma[cameraIndex]);
}

void CammerWidget::SetHMirror()
{
    const WizardPara* p = settingSource();
    CameraDevice* d = OpenDevice();
    if (d && p)
        d->setHMirror(p->hMirror[cameraIndex] != 0);
}

void CammerWidget::SetVMirror()
{
    const WizardPara* p = settingSource();
    CameraDevice* d = OpenDevice();
    if (d && p)
        d->setVMirror(p->vMirror[cameraIndex] != 0);
}

void CammerWidget::SetWB()
{
    if (!gisColor)
        return;
    if (CameraDevice* d = OpenDevice())
        d->setWhiteBalance();
}

void CammerWidget::RestoreDefaultSettings()
{
    CameraDevice* d = OpenDevice();
    if (!d || !d->hasDefaults())
        return;
    const int c = cameraIndex;
    CameraStop();
    d->loadDefaults();
    CameraStart();
    if (!gpWParaBak)
        return;
    CameraReadBack v = {gpWParaBak->exposeTime[c], gpWParaBak->adjustPlus[c], gpWParaBak->sharp[c],
                        gpWParaBak->gamma[c]};
    d->readBack(v);
    gpWParaBak->exposeTime[c] = v.exposeTime;
    gpWParaBak->adjustPlus[c] = v.adjustPlus;
    gpWParaBak->sharp[c] = v.sharp;
    gpWParaBak->gamma[c] = v.gamma;
}
