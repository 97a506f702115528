// The camera side of the camera view: open, configure, start, stop and close
// the camera of the view's camera number through the SDK of the run, and the
// frame path into the frame buffer.

#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/recordhost.h"
#include "store/wizardpara.h"
#include "vision/cameraglobals.h"
#include "vision/camerathread.h"
#include "vision/imaging/pixelconvert.h"

#include <QMutexLocker>

#include <glog/logging.h>

#include <cmath>
#include <cstring>

namespace {

bool sameText(const char* text, size_t size, const QByteArray& s)
{
    return QByteArray(text, int(strnlen(text, size))) == s;
}

// The parameters a setter applies: the settings screen's edit copy while it is
// shown, else the applied ones.
const WizardPara* settingSource()
{
    if (SettingsScreenVisible() && gpWParaBak)
        return gpWParaBak;
    return gpWPara;
}

constexpr unsigned kPixelColour = MV_PIXEL_BAYERRG8;
constexpr unsigned kPixelMono = MV_PIXEL_MONO8;

} // namespace

void CammerWidget::CameraOpen()
{
    const int c = cameraIndex;
    if (gCameraOpen[c])
        return; // already open: keep its thread and handles
    gCameraOpen[c] = false;
    if (c >= gFindCamera)
        return;
    const QByteArray s = BoundSerial(c);
    bool opened = false;
    switch (gCameraID) {
    case CameraKind::None:
        opened = true; // pictures come from stored files
        break;
    case CameraKind::UEye:
        opened = OpenUEye(s);
        break;
    case CameraKind::MindVision:
        opened = OpenMindVision(s);
        break;
    case CameraKind::Hikvision:
        opened = OpenHikvision(s);
        break;
    default:
        break;
    }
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

bool CammerWidget::OpenUEye(const QByteArray& s)
{
    HIDS h = 0;
    bool bound = false;
    if (s.size() >= 9 && s.size() <= 19) {
        int n = 0;
        is_GetNumberOfCameras(&n);
        for (int i = 0; i < n && !bound; ++i) {
            h = HIDS(i + 1) | IS_USE_DEVICE_ID;
            if (is_InitCamera(&h, nullptr) != IS_SUCCESS)
                continue;
            UeyeCameraInfo info = {};
            if (is_GetCameraInfo(h, &info) == IS_SUCCESS && sameText(info.serial, sizeof info.serial, s))
                bound = true;
            else
                is_ExitCamera(h);
        }
    } else {
        h = HIDS(cameraIndex + 1) | IS_USE_DEVICE_ID;
        bound = is_InitCamera(&h, nullptr) == IS_SUCCESS;
    }
    if (!bound)
        return false;
    ueyeHandle = h;
    gCameraOpen[cameraIndex] = true;
    is_GetColorDepth(ueyeHandle, &ueyeBitsPerPixel, &ueyeColorMode);
    ueyeBitsPerPixel = 8;
    ueyeColorMode = IS_CM_MONO8;
    is_SetColorMode(ueyeHandle, ueyeColorMode);
    ueyeImageMem = nullptr;
    if (is_AllocImageMem(ueyeHandle, gImageW, gImageH, ueyeBitsPerPixel, &ueyeImageMem, &ueyeMemId) != IS_SUCCESS)
        ueyeImageMem = nullptr;
    is_SetImageMem(ueyeHandle, ueyeImageMem, ueyeMemId);
    UeyeSize size = {gImageW, gImageH};
    // A camera that refuses the view's size fills the memory with frames of
    // another layout: those are dropped.
    ueyeSizeOk = is_AOI(ueyeHandle, IS_AOI_IMAGE_SET_SIZE, &size, sizeof size) == IS_SUCCESS;
    double off = 0;
    is_SetAutoParameter(ueyeHandle, IS_SET_ENABLE_AUTO_GAIN, &off, nullptr);
    is_SetAutoParameter(ueyeHandle, IS_SET_ENABLE_AUTO_SHUTTER, &off, nullptr);
    is_SetHardwareGamma(ueyeHandle, IS_SET_HW_GAMMA_ON);
    unsigned clock = 5;
    is_PixelClock(ueyeHandle, IS_PIXELCLOCK_CMD_SET, &clock, sizeof clock);
    return true;
}

bool CammerWidget::OpenMindVision(const QByteArray& s)
{
    const int c = cameraIndex;
    MvDeviceInfo* record = nullptr;
    if (s.size() < 9) {
        record = &gCList[c];
    } else {
        for (int i = 0; i < gFindCamera && i < 12; ++i)
            if (sameText(gCList[i].acSn, sizeof gCList[i].acSn, s)) {
                LOG(INFO) << "2 n = " << i << ", acSn = " << gCList[i].acSn;
                InsertRecordLine(QStringLiteral("Mind Open %1 = %2").arg(c + 1).arg(QString::fromLatin1(s)));
                record = &gCList[i];
                break;
            }
    }
    int status = -1;
    if (record)
        status = CameraInit(record, -1, -1, &mvHandle);
    LOG(INFO) << "2 CameraInit iStatus =" << status;
    if (status != MV_STATUS_SUCCESS) {
        mvHandle = 0;
        InsertRecordLine(QStringLiteral("Mind Fail = %1").arg(status));
        return false;
    }
    gCameraOpen[c] = true;
    if (gOW == 2592 && gisCut) {
        CameraSetImageResolution(mvHandle, &gImageResolution);
    } else {
        MvResolution r = {};
        r.iIndex = MV_RESOLUTION_CUSTOM;
        r.iHOffsetFOV = (gOW - gImageW) / 2;
        r.iVOffsetFOV = (gOH - gImageH) / 2;
        r.iWidthFOV = r.iWidth = gImageW;
        r.iHeightFOV = r.iHeight = gImageH;
        CameraSetImageResolution(mvHandle, &r);
    }
    if (gSensorColor) {
        CameraSetWbMode(mvHandle, 0);
        if (gisColor) {
            if (gOW == 2048) {
                CameraSetIspOutFormat(mvHandle, MV_MEDIA_RGB8);
                CameraSetMonochrome(mvHandle, 0);
            } else {
                CameraSetMediaType(mvHandle, 0);
                CameraSetIspOutFormat(mvHandle, MV_MEDIA_RGB8);
            }
        } else if (gOW == 2048) {
            CameraSetIspOutFormat(mvHandle, MV_MEDIA_MONO8);
            CameraSetMonochrome(mvHandle, 1);
        } else {
            CameraSetMediaType(mvHandle, 1);
            CameraSetIspOutFormat(mvHandle, MV_MEDIA_MONO8);
        }
    } else {
        CameraSetIspOutFormat(mvHandle, MV_MEDIA_MONO8);
        CameraSetMonochrome(mvHandle, 0);
    }
    CameraSetFrameSpeed(mvHandle, 0);
    return true;
}

bool CammerWidget::OpenHikvision(const QByteArray& s)
{
    const int c = cameraIndex;
    MvccDeviceInfo* record = nullptr;
    const unsigned count = std::min(gDevList.nDeviceNum, 256u);
    if (s.size() < 9) {
        if (unsigned(c) < count)
            record = gDevList.pDeviceInfo[c];
    } else {
        for (unsigned i = 0; i < count && !record; ++i) {
            MvccDeviceInfo* info = gDevList.pDeviceInfo[i];
            if (info && info->nTLayerType == MV_GIGE_DEVICE &&
                sameText(info->stGigEInfo.chSerialNumber, sizeof info->stGigEInfo.chSerialNumber, s))
                record = info;
        }
    }
    if (!record)
        return false;
    if (MV_CC_CreateHandle(&hikHandle, record) != MV_OK) {
        hikHandle = nullptr;
        return false;
    }
    hikDeviceInfo = record;
    if (MV_CC_OpenDevice(hikHandle, MV_ACCESS_EXCLUSIVE, 0) != MV_OK) {
        MV_CC_DestroyHandle(hikHandle);
        hikHandle = nullptr;
        hikDeviceInfo = nullptr;
        return false;
    }
    MV_CC_SetEnumValue(hikHandle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(hikHandle, "UserSetLoad");
    MV_GIGE_SetIpConfig(hikHandle, MV_IP_CFG_DHCP);
    MV_CC_SetBoolValue(hikHandle, "SharpnessEnable", true);
    MV_CC_SetBoolValue(hikHandle, "GammaEnable", true);
    hikConvert = {};
    hikConvert.nWidth = uint16_t(gImageW);
    hikConvert.nHeight = uint16_t(gImageH);
    hikConvert.nSrcDataLen = uint32_t(gImageW) * uint32_t(gImageH);
    hikConvert.nDstLen = uint32_t(gImageW) * uint32_t(gImageH);
    hikConvert.nDstBufferSize = 3u * uint32_t(gImageW) * uint32_t(gImageH);
    MV_CC_RegisterImageCallBack(hikHandle, &CammerWidget::ImageCallBack, this);
    MV_CC_SetEnumValue(hikHandle, "PixelFormat", (gSensorColor && gisColor) ? kPixelColour : kPixelMono);
    gCameraOpen[c] = true;
    return true;
}

bool CammerWidget::CameraStart()
{
    if (!gCameraOpen[cameraIndex])
        return false;
    switch (gCameraID) {
    case CameraKind::UEye:
        is_CaptureVideo(ueyeHandle, IS_WAIT);
        break;
    case CameraKind::MindVision:
        CameraPlay(mvHandle);
        break;
    case CameraKind::Hikvision:
        MV_CC_StartGrabbing(hikHandle);
        break;
    default:
        break;
    }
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
    switch (gCameraID) {
    case CameraKind::UEye:
        is_StopLiveVideo(ueyeHandle, IS_FORCE_VIDEO_STOP);
        break;
    case CameraKind::MindVision:
        if (mvHandle > 0)
            ::CameraStop(mvHandle);
        break;
    case CameraKind::Hikvision:
        MV_CC_StopGrabbing(hikHandle);
        break;
    default:
        break;
    }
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
    switch (gCameraID) {
    case CameraKind::UEye:
        is_FreeImageMem(ueyeHandle, ueyeImageMem, ueyeMemId);
        ueyeImageMem = nullptr;
        is_ExitCamera(ueyeHandle);
        break;
    case CameraKind::MindVision:
        if (mvHandle > 0)
            CameraUnInit(mvHandle);
        mvHandle = 0;
        break;
    case CameraKind::Hikvision:
        if (hikHandle) {
            MV_CC_CloseDevice(hikHandle);
            // Every later open creates a new handle: release this one.
            MV_CC_DestroyHandle(hikHandle);
        }
        hikHandle = nullptr;
        hikDeviceInfo = nullptr;
        break;
    default:
        break;
    }
}

void CammerWidget::DropFrame(int w, int h, int bytes)
{
    ++droppedFrames;
    if (!badFrameLogged.exchange(true))
        LOG(WARNING) << "camera " << cameraIndex + 1 << ": frame of " << w << " x " << h << " (" << bytes
                     << " bytes) dropped, the view takes " << gImageW << " x " << gImageH;
}

void CammerWidget::TakeFrame()
{
    if (gCameraID == CameraKind::UEye) {
        if (!ueyeImageMem || !pFrameBuf)
            return;
        if (!ueyeSizeOk) {
            DropFrame(0, 0, gImageLen);
            return;
        }
        // The camera writes no frame into its memory while it is locked, so
        // the compare and the copy see one whole frame.
        if (is_LockSeqBuf(ueyeHandle, IS_IGNORE_PARAMETER, ueyeImageMem) != IS_SUCCESS)
            return;
        if (std::memcmp(ueyeImageMem, pFrameBuf, size_t(gImageLen)) != 0) {
            QMutexLocker lock(pMutex);
            std::memcpy(pFrameBuf, ueyeImageMem, size_t(gImageLen));
            isImageFill[cameraIndex] = true;
        }
        is_UnlockSeqBuf(ueyeHandle, IS_IGNORE_PARAMETER, ueyeImageMem);
    } else if (gCameraID == CameraKind::MindVision) {
        if (mvHandle <= 0 || !pFrameBuf)
            return;
        if (CameraGetImageBuffer(mvHandle, &mvFrameHead, &mvRawBuffer, 100) != MV_STATUS_SUCCESS)
            return;
        if (mvFrameHead.iWidth != gImageW || mvFrameHead.iHeight != gImageH) {
            DropFrame(mvFrameHead.iWidth, mvFrameHead.iHeight, int(mvFrameHead.uBytes));
            CameraReleaseImageBuffer(mvHandle, mvRawBuffer);
            return;
        }
        CameraImageProcess(mvHandle, mvRawBuffer, pProcBuf, &mvFrameHead);
        const bool rgb = mvFrameHead.uiMediaType == MV_MEDIA_RGB8;
        const unsigned char* src = pProcBuf;
        if (gisColor && pRgbBuf) {
            if (rgb)
                RGB2RGBA(pRgbBuf, pProcBuf, gImageW, gImageH);
            else
                Gray2RGBA(pProcBuf, pRgbBuf, gImageW, gImageH);
            src = pRgbBuf;
        }
        if (!gisColor && rgb) {
            DropFrame(mvFrameHead.iWidth, mvFrameHead.iHeight, int(mvFrameHead.uBytes));
        } else {
            QMutexLocker lock(pMutex);
            std::memcpy(pFrameBuf, src, size_t(gisColor ? gColorLen : gImageLen));
            isImageFill[cameraIndex] = true;
        }
        CameraReleaseImageBuffer(mvHandle, mvRawBuffer);
    }
}

void CammerWidget::ImageCallBack(unsigned char* data, MV_FRAME_OUT_INFO_* info, void* user)
{
    if (!info)
        return;
    CammerWidget* v = static_cast<CammerWidget*>(user);
    if (!v || !data || !v->pFrameBuf)
        return;
    if (info->nWidth != gImageW || info->nHeight != gImageH || int64_t(info->nFrameLen) != int64_t(gImageLen)) {
        v->DropFrame(info->nWidth, info->nHeight, int(info->nFrameLen));
        return;
    }
    QMutexLocker lock(pMutex);
    if (gSensorColor && gisColor && v->pRgbBuf) {
        v->hikConvert.enSrcPixelType = info->enPixelType;
        v->hikConvert.pSrcData = data;
        v->hikConvert.enDstPixelType = MV_PIXEL_RGB8_PACKED;
        v->hikConvert.pDstBuffer = v->pRgbBuf;
        if (MV_CC_ConvertPixelType(v->hikHandle, &v->hikConvert) != MV_OK)
            return;
        RGB2RGBA(v->pFrameBuf, v->pRgbBuf, gImageW, gImageH);
    } else {
        std::memcpy(v->pFrameBuf, data, size_t(gImageLen));
    }
    isImageFill[v->cameraIndex] = true;
}

void CammerWidget::CameraChangeTrig(bool)
{
    if (!gCameraOpen[cameraIndex] || !gpWPara)
        return;
    const bool external = gpWPara->externalTrigger != 0;
    if (gCameraID == CameraKind::MindVision) {
        CameraSetTriggerMode(mvHandle, external ? MV_TRIGGER_HARDWARE : MV_TRIGGER_CONTINUOUS);
    } else if (gCameraID == CameraKind::Hikvision) {
        if (external) {
            MV_CC_SetEnumValue(hikHandle, "TriggerMode", 1);
            MV_CC_SetEnumValue(hikHandle, "TriggerSource", 0);
        } else {
            MV_CC_SetEnumValue(hikHandle, "TriggerMode", 0);
        }
    }
}

void CammerWidget::SetExposeTime()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    const int v = p->exposeTime[cameraIndex];
    if (gCameraID == CameraKind::UEye) {
        double ms = v;
        is_Exposure(ueyeHandle, IS_EXPOSURE_CMD_SET_EXPOSURE, &ms, sizeof ms);
    } else if (gCameraID == CameraKind::MindVision) {
        if (p->autoExpose) {
            CameraSetAeState(mvHandle, 1);
        } else {
            CameraSetAeState(mvHandle, 0);
            CameraSetExposureTime(mvHandle, double(v) * 1000.0);
        }
        CameraCommonCall(mvHandle, p->autoWDR ? "set_awdr_enable(true)" : "set_awdr_enable(false)", nullptr, 0);
    } else if (gCameraID == CameraKind::Hikvision) {
        MV_CC_SetEnumValue(hikHandle, "ExposureMode", 0);
        MV_CC_SetEnumValue(hikHandle, "ExposureAuto", 0);
        MV_CC_SetFloatValue(hikHandle, "ExposureTime", float(double(v) * 1000.0));
    }
    SetWB();
}

void CammerWidget::SetAdjustPlus()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    const int v = p->adjustPlus[cameraIndex];
    if (gCameraID == CameraKind::UEye) {
        is_SetHardwareGain(ueyeHandle, v, v, v, v);
    } else if (gCameraID == CameraKind::MindVision) {
        CameraSetAnalogGain(mvHandle, v);
    } else if (gCameraID == CameraKind::Hikvision) {
        MvccFloatValue gain = {};
        MV_CC_GetGain(hikHandle, &gain);
        MV_CC_SetEnumValue(hikHandle, "GainAuto", 0);
        MV_CC_SetFloatValue(hikHandle, "Gain", float(gain.fMin + double(v) * (gain.fMax - gain.fMin) / 64.0));
    }
    SetWB();
}

void CammerWidget::SetSharp()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    const int v = p->sharp[cameraIndex];
    if (gCameraID == CameraKind::MindVision) {
        CameraSetSharpness(mvHandle, v);
    } else if (gCameraID == CameraKind::Hikvision) {
        MvccIntValue sharp = {};
        MV_CC_GetSharpness(hikHandle, &sharp);
        MV_CC_SetIntValue(hikHandle, "Sharpness", int64_t(v) * (sharp.nMax - sharp.nMin) / 100 + sharp.nMin);
    }
}

void CammerWidget::SetContrast()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    if (gCameraID == CameraKind::MindVision)
        CameraSetContrast(mvHandle, p->contrast[cameraIndex]);
}

void CammerWidget::SetGamma()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    int v = p->gamma[cameraIndex];
    if (gCameraID == CameraKind::UEye) {
        is_Gamma(ueyeHandle, IS_GAMMA_CMD_SET, &v, sizeof v);
    } else if (gCameraID == CameraKind::MindVision) {
        CameraSetGamma(mvHandle, v);
    } else if (gCameraID == CameraKind::Hikvision) {
        MvccFloatValue gamma = {};
        MV_CC_GetGamma(hikHandle, &gamma);
        MV_CC_SetFloatValue(hikHandle, "Gamma", float(gamma.fMin + double(v) * (gamma.fMax - gamma.fMin) / 250.0));
    }
}

void CammerWidget::SetHMirror()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    if (gCameraID == CameraKind::MindVision)
        CameraSetMirror(mvHandle, MV_MIRROR_HORIZONTAL, p->hMirror[cameraIndex] != 0 ? 1 : 0);
}

void CammerWidget::SetVMirror()
{
    const WizardPara* p = settingSource();
    if (!gCameraOpen[cameraIndex] || !p)
        return;
    if (gCameraID == CameraKind::MindVision)
        CameraSetMirror(mvHandle, MV_MIRROR_VERTICAL, p->vMirror[cameraIndex] != 0 ? 1 : 0);
}

void CammerWidget::SetWB()
{
    if (!gCameraOpen[cameraIndex] || !gisColor)
        return;
    if (gCameraID == CameraKind::MindVision)
        CameraSetOnceWB(mvHandle);
    else if (gCameraID == CameraKind::Hikvision)
        MV_CC_SetBalanceWhiteAuto(hikHandle, MV_BALANCEWHITE_ONCE);
}

namespace {

// Position of `current` in `steps` equal parts of [min, max], truncated; the
// value kept when the camera reports an empty range.
int32_t stepsOf(double current, double min, double max, int steps, int32_t keep)
{
    const double step = (max - min) / steps;
    if (!(step > 0) || !std::isfinite(step))
        return keep;
    return int32_t(std::trunc((current - min) / step));
}

} // namespace

void CammerWidget::RestoreDefaultSettings()
{
    if (gCameraID != CameraKind::Hikvision || !gCameraOpen[cameraIndex])
        return;
    const int c = cameraIndex;
    CameraStop();
    MV_CC_SetEnumValue(hikHandle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(hikHandle, "UserSetLoad");
    MV_GIGE_SetIpConfig(hikHandle, MV_IP_CFG_DHCP);
    MV_CC_SetEnumValue(hikHandle, "PixelFormat", (gSensorColor && gisColor) ? kPixelColour : kPixelMono);
    CameraStart();
    if (!gpWParaBak)
        return;
    MvccFloatValue exposure = {}, gain = {}, gamma = {};
    MvccIntValue sharp = {};
    if (MV_CC_GetExposureTime(hikHandle, &exposure) == MV_OK)
        gpWParaBak->exposeTime[c] = int32_t(std::trunc(exposure.fCurValue / 1000.0));
    if (MV_CC_GetGain(hikHandle, &gain) == MV_OK)
        gpWParaBak->adjustPlus[c] = stepsOf(gain.fCurValue, gain.fMin, gain.fMax, 64, gpWParaBak->adjustPlus[c]);
    if (MV_CC_GetSharpness(hikHandle, &sharp) == MV_OK)
        gpWParaBak->sharp[c] = stepsOf(double(sharp.nCurValue), double(sharp.nMin), double(sharp.nMax), 100,
                                       gpWParaBak->sharp[c]);
    if (MV_CC_GetGamma(hikHandle, &gamma) == MV_OK)
        gpWParaBak->gamma[c] = stepsOf(gamma.fCurValue, gamma.fMin, gamma.fMax, 250, gpWParaBak->gamma[c]);
}
