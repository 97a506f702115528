/*
 * Keeps camera settings in the edit copy gpWParaBak and pushes them to the camera views. The
 * per-camera setters act on curCamera, while the two automatic modes are single values pushed to
 * all eight views. One-key automatic exposure is a timed run: startAutoExpose hands control to a
 * MindVision camera, and finishAutoExpose takes it back, reads what the camera settled on and
 * stores that as fixed values. The run remembers its own camera in m_autoCamera, so switching the
 * page in between does not redirect the result.
 */
#include "settings/cameratuning.h"

#include "base/globals.h"
#include "base/types.h"
#include "platform/sdk_mindvision.h"
#include "store/wizardpara.h"
#include "vision/cammerwidget.h"
#include "vision/mindvisioncamera.h"

#include <QTimer>
#include <glog/logging.h>

namespace {

// The SDK handle of a view's open MindVision camera, 0 when there is none.
CameraHandle mindVisionHandle(CammerWidget* v)
{
    if (!v || gCameraID != CameraKind::MindVision)
        return 0;
    // The cast gives null for a missing device or one of another class, so both end as handle 0.
    auto* mv = dynamic_cast<MindVisionCamera*>(v->cameraDevice());
    return mv && mv->handle() > 0 ? mv->handle() : 0;
}

// Guards the per-camera arrays of the edit copy as well as the view lookup; the idle value -1 of
// m_autoCamera fails here too.
bool validCamera(int c)
{
    return c >= 0 && c < 8;
}

} // namespace

CameraTuning::CameraTuning(ViewLookup views, QObject* parent) : QObject(parent), m_views(std::move(views))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CameraTuning::SlotAutoExposeTimeTimeout);
}

CammerWidget* CameraTuning::view(int camera) const
{
    // An empty std::function throws when called, so m_views is tested first.
    return validCamera(camera) && m_views ? m_views(camera) : nullptr;
}

void CameraTuning::setExposeTime(int v)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    // Stored before the view is looked up, so the value is kept even when the camera has no view.
    gpWParaBak->exposeTime[curCamera] = v;
    if (CammerWidget* w = view(curCamera))
        w->SetExposeTime();
}

void CameraTuning::setAdjust(int v)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    gpWParaBak->adjustPlus[curCamera] = v;
    if (CammerWidget* w = view(curCamera))
        w->SetAdjustPlus();
}

void CameraTuning::setSharp(int v)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    gpWParaBak->sharp[curCamera] = v;
    if (CammerWidget* w = view(curCamera))
        w->SetSharp();
}

void CameraTuning::setContrast(int v)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    gpWParaBak->contrast[curCamera] = v;
    if (CammerWidget* w = view(curCamera))
        w->SetContrast();
}

void CameraTuning::setGamma(int v)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    gpWParaBak->gamma[curCamera] = v;
    if (CammerWidget* w = view(curCamera))
        w->SetGamma();
}

void CameraTuning::setHMirror(bool on)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    gpWParaBak->hMirror[curCamera] = on ? 1 : 0;
    if (CammerWidget* w = view(curCamera))
        w->SetHMirror();
}

void CameraTuning::setVMirror(bool on)
{
    if (!gpWParaBak || !validCamera(curCamera))
        return;
    gpWParaBak->vMirror[curCamera] = on ? 1 : 0;
    if (CammerWidget* w = view(curCamera))
        w->SetVMirror();
}

void CameraTuning::setAutoWDR(int state)
{
    // No camera check here: the mode is one value for all cameras, and view() gives null for those
    // without a view.
    if (!gpWParaBak)
        return;
    gpWParaBak->autoWDR = state;
    for (int c = 0; c < 8; ++c)
        if (CammerWidget* w = view(c))
            w->SetExposeTime();
}

void CameraTuning::setAutoExp(int state)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->autoExpose = state;
    for (int c = 0; c < 8; ++c)
        if (CammerWidget* w = view(c))
            w->SetExposeTime();
}

bool CameraTuning::switchCamera()
{
    if (numCamera <= 1)
        return false;
    // Wraps at the number of cameras in use: with 3 cameras the order is 0, 1, 2, 0.
    curCamera = curCamera + 1 >= numCamera ? 0 : curCamera + 1;
    return true;
}

void CameraTuning::restoreDefaults()
{
    if (CammerWidget* w = view(curCamera))
        w->RestoreDefaultSettings();
}

void CameraTuning::startAutoExpose()
{
    // A run still going on another camera ends first, so no camera is left
    // in automatic exposure.
    if (m_timer->isActive() && m_autoCamera != curCamera)
        finishAutoExpose();
    m_autoCamera = curCamera;
    // Starting an active QTimer restarts it, so a second press on the same camera gives it the
    // full 2000 ms again.
    m_timer->start(kAutoExposeMs);
    const CameraHandle h = mindVisionHandle(view(m_autoCamera));
    if (!h)
        return;
    CameraSetAeState(h, 1);
    CameraSetAeTarget(h, 120);
    // In microseconds; the upper end equals the 100 ms limit that finishAutoExpose applies.
    CameraSetAeExposureRange(h, 0.0, 100000.0);
    CameraSetAntiFlick(h, 1);
}

void CameraTuning::SlotAutoExposeTimeTimeout()
{
    finishAutoExpose();
}

void CameraTuning::finishAutoExpose()
{
    m_timer->stop();
    const int camera = m_autoCamera;
    // Cleared before the signal goes out, so a slot that starts a new run keeps its own binding.
    m_autoCamera = -1;
    CammerWidget* w = view(camera);
    const CameraHandle h = mindVisionHandle(w);
    if (!h || !gpWParaBak)
        return;
    // Automatic exposure goes off before the reads, so the values no longer move between them.
    CameraSetAeState(h, 0);
    double us = 0;
    int gain = 0;
    // A read that fails leaves the edit copy and the camera as they are.
    if (CameraGetExposureTime(h, &us) != MV_STATUS_SUCCESS || CameraGetAnalogGain(h, &gain) != MV_STATUS_SUCCESS) {
        LOG(WARNING) << "camera " << camera + 1 << ": automatic exposure result could not be read";
        return;
    }
    // The page's ranges: exposure 1..100 ms, gain 0..64.
    const int ms = qBound(1, static_cast<int>(us / 1000.0), 100);
    gain = qBound(0, gain, 64);
    gpWParaBak->exposeTime[camera] = ms;
    gpWParaBak->adjustPlus[camera] = gain;
    // w needs no null check, since a nonzero handle can only come from an existing view.
    w->SetExposeTime();
    w->SetAdjustPlus();
    emit autoExposeDone(camera, ms, gain);
}
