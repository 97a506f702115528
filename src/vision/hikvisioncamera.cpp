/*
 * Drives one GigE or index-selected camera through the MV_CC SDK on behalf of a view. open picks a
 * record from gDevList, creates the handle the other calls use, prepares the colour conversion and
 * registers the view's callback; start then lets frames flow. The setters scale slider steps to
 * the range the camera reports, and readBack applies the reverse scaling with the same step
 * counts. frameArrived checks the frame against the global image size, then hands it over either
 * converted to colour or as raw bytes. close clears the handle and the record, so open must run
 * again before further use.
 */
#include "vision/hikvisioncamera.h"

#include "base/globals.h"
#include "base/types.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"
#include "vision/framehandover.h"
#include "vision/imaging/pixelconvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Position of `current` in `steps` equal parts of [min, max], truncated; the
// value kept when the camera reports an empty range.
int32_t stepsOf(double current, double min, double max, int steps, int32_t keep)
{
    const double step = (max - min) / steps;
    // Written as a negated test so that a NaN step is caught along with an empty or reversed
    // range; either would make the division below meaningless.
    if (!(step > 0) || !std::isfinite(step))
        return keep;
    // Range 0 to 16 in 64 steps has a step of 0.25, so a current value of 4.1 gives 16.4 and
    // returns 16.
    return int32_t(std::trunc((current - min) / step));
}

bool sameSerial(const MvccDeviceInfo& info, const QByteArray& s)
{
    const char* t = info.stGigEInfo.chSerialNumber;
    // strnlen bounds the read by the field's size, since a serial that fills the field has no
    // terminator.
    return QByteArray(t, int(strnlen(t, sizeof info.stGigEInfo.chSerialNumber))) == s;
}

} // namespace

HikvisionCamera::HikvisionCamera(CammerWidget& view) : m_view(view) {}

int HikvisionCamera::kind() const
{
    return CameraKind::Hikvision;
}

bool HikvisionCamera::open(const QByteArray& s)
{
    const int c = m_view.cameraIndex;
    MvccDeviceInfo* record = nullptr;
    const unsigned count = std::min(gDevList.nDeviceNum, 256u);
    // A serial shorter than 9 characters is not searched for: the view's selected index decides
    // instead. The unsigned cast turns an index of -1 into a huge number, so one test rejects both
    // ends.
    if (s.size() < 9) {
        if (unsigned(c) < count)
            record = gDevList.pDeviceInfo[c];
    } else {
        for (unsigned i = 0; i < count && !record; ++i) {
            MvccDeviceInfo* info = gDevList.pDeviceInfo[i];
            // The transport type is tested first because the serial is read from the GigE part of
            // the record. The first match ends the loop.
            if (info && info->nTLayerType == MV_GIGE_DEVICE && sameSerial(*info, s))
                record = info;
        }
    }
    if (!record)
        return false;
    if (MV_CC_CreateHandle(&m_handle, record) != MV_OK) {
        m_handle = nullptr;
        return false;
    }
    // This is the list's own record, not a copy, and serial reads through it later, so it must
    // stay in place while the camera is open.
    m_deviceInfo = record;
    if (MV_CC_OpenDevice(m_handle, MV_ACCESS_EXCLUSIVE, 0) != MV_OK) {
        MV_CC_DestroyHandle(m_handle);
        m_handle = nullptr;
        m_deviceInfo = nullptr;
        return false;
    }
    // The stored user set is loaded before the other writes because loading overwrites camera
    // features, the pixel format among them.
    MV_CC_SetEnumValue(m_handle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(m_handle, "UserSetLoad");
    MV_GIGE_SetIpConfig(m_handle, MV_IP_CFG_DHCP);
    MV_CC_SetBoolValue(m_handle, "SharpnessEnable", true);
    MV_CC_SetBoolValue(m_handle, "GammaEnable", true);
    m_convert = {};
    // The source has one byte per pixel and the RGB result three: 1280 x 1024 gives 1310720 and
    // 3932160. These sizes are taken once per open; frameArrived fills in only the pixel types and
    // pointers.
    m_convert.nWidth = uint16_t(gImageW);
    m_convert.nHeight = uint16_t(gImageH);
    m_convert.nSrcDataLen = uint32_t(gImageW) * uint32_t(gImageH);
    m_convert.nDstLen = uint32_t(gImageW) * uint32_t(gImageH);
    m_convert.nDstBufferSize = 3u * uint32_t(gImageW) * uint32_t(gImageH);
    MV_CC_RegisterImageCallBack(m_handle, &CammerWidget::ImageCallBack, &m_view);
    setPixelFormat();
    return true;
}

void HikvisionCamera::setPixelFormat()
{
    // Both formats use one byte per pixel, so the frame length is the same for either.
    // frameArrived tests the same two flags to choose its path, so the two conditions must change
    // together.
    MV_CC_SetEnumValue(m_handle, "PixelFormat", (gSensorColor && gisColor) ? MV_PIXEL_BAYERRG8 : MV_PIXEL_MONO8);
}

void HikvisionCamera::start()
{
    MV_CC_StartGrabbing(m_handle);
}

void HikvisionCamera::stop()
{
    MV_CC_StopGrabbing(m_handle);
}

void HikvisionCamera::close()
{
    if (m_handle) {
        MV_CC_CloseDevice(m_handle);
        // Every later open creates a new handle: release this one.
        MV_CC_DestroyHandle(m_handle);
    }
    m_handle = nullptr;
    m_deviceInfo = nullptr;
}

void HikvisionCamera::changeTrigger(bool external)
{
    if (external) {
        MV_CC_SetEnumValue(m_handle, "TriggerMode", 1);
        MV_CC_SetEnumValue(m_handle, "TriggerSource", 0);
    } else {
        MV_CC_SetEnumValue(m_handle, "TriggerMode", 0);
    }
}

// Takes milliseconds and writes microseconds: 20 becomes 20000. Both flags are ignored by this
// backend.
void HikvisionCamera::setExposeTime(int ms, bool, bool)
{
    MV_CC_SetEnumValue(m_handle, "ExposureMode", 0);
    MV_CC_SetEnumValue(m_handle, "ExposureAuto", 0);
    MV_CC_SetFloatValue(m_handle, "ExposureTime", float(double(ms) * 1000.0));
}

void HikvisionCamera::setAdjustPlus(int v)
{
    MvccFloatValue gain = {};
    MV_CC_GetGain(m_handle, &gain);
    MV_CC_SetEnumValue(m_handle, "GainAuto", 0);
    // Maps 0..64 linearly onto the reported range: with 0 to 16, a v of 32 writes 8. readBack must
    // keep the same 64.
    MV_CC_SetFloatValue(m_handle, "Gain", float(gain.fMin + double(v) * (gain.fMax - gain.fMin) / 64.0));
}

void HikvisionCamera::setSharp(int v)
{
    MvccIntValue sharp = {};
    MV_CC_GetSharpness(m_handle, &sharp);
    // Multiplies in 64 bits before dividing, so small ranges keep their resolution: for 10 to 210,
    // a v of 33 gives 33 * 200 / 100 + 10 = 76.
    MV_CC_SetIntValue(m_handle, "Sharpness", int64_t(v) * (sharp.nMax - sharp.nMin) / 100 + sharp.nMin);
}

void HikvisionCamera::setGamma(int v)
{
    MvccFloatValue gamma = {};
    MV_CC_GetGamma(m_handle, &gamma);
    MV_CC_SetFloatValue(m_handle, "Gamma", float(gamma.fMin + double(v) * (gamma.fMax - gamma.fMin) / 250.0));
}

void HikvisionCamera::setWhiteBalance()
{
    MV_CC_SetBalanceWhiteAuto(m_handle, MV_BALANCEWHITE_ONCE);
}

void HikvisionCamera::loadDefaults()
{
    MV_CC_SetEnumValue(m_handle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(m_handle, "UserSetLoad");
    MV_GIGE_SetIpConfig(m_handle, MV_IP_CFG_DHCP);
    // The loaded set may bring another pixel format, so the one frameArrived expects is written
    // again.
    setPixelFormat();
}

void HikvisionCamera::readBack(CameraReadBack& v)
{
    MvccFloatValue exposure = {}, gain = {}, gamma = {};
    MvccIntValue sharp = {};
    // Each value is read independently, and a failed read leaves the caller's entry as it was.
    // Exposure is truncated to whole milliseconds: 19999 becomes 19.
    if (MV_CC_GetExposureTime(m_handle, &exposure) == MV_OK)
        v.exposeTime = int32_t(std::trunc(exposure.fCurValue / 1000.0));
    if (MV_CC_GetGain(m_handle, &gain) == MV_OK)
        v.adjustPlus = stepsOf(gain.fCurValue, gain.fMin, gain.fMax, 64, v.adjustPlus);
    if (MV_CC_GetSharpness(m_handle, &sharp) == MV_OK)
        v.sharp = stepsOf(double(sharp.nCurValue), double(sharp.nMin), double(sharp.nMax), 100, v.sharp);
    if (MV_CC_GetGamma(m_handle, &gamma) == MV_OK)
        v.gamma = stepsOf(gamma.fCurValue, gamma.fMin, gamma.fMax, 250, v.gamma);
}

void HikvisionCamera::frameArrived(unsigned char* data, const MV_FRAME_OUT_INFO_& info)
{
    if (!data || !m_view.pFrameBuf)
        return;
    // Checked before anything is copied, because the hand-over below uses gImageLen and the global
    // size, not the frame's own. Lengths are compared in 64 bits to avoid mixing signed and
    // unsigned.
    if (info.nWidth != gImageW || info.nHeight != gImageH || int64_t(info.nFrameLen) != int64_t(gImageLen)) {
        m_view.DropFrame(info.nWidth, info.nHeight, int(info.nFrameLen));
        return;
    }
    unsigned char* rgb = m_view.pRgbBuf;
    // Without an RGB buffer even a colour frame takes the raw path below.
    if (gSensorColor && gisColor && rgb) {
        // The conversion runs under the hand-over's lock.
        HandOverFrame(m_view, [this, data, &info, rgb](unsigned char* frame) {
            m_convert.enSrcPixelType = info.enPixelType;
            m_convert.pSrcData = data;
            m_convert.enDstPixelType = MV_PIXEL_RGB8_PACKED;
            m_convert.pDstBuffer = rgb;
            // Conversion goes through the view's packed RGB buffer, then RGB2RGBA widens it into
            // the frame. On failure the frame has not been written to, and false reports that.
            if (MV_CC_ConvertPixelType(m_handle, &m_convert) != MV_OK)
                return false;
            RGB2RGBA(frame, rgb, gImageW, gImageH);
            return true;
        });
    } else {
        HandOverFrame(m_view, data, size_t(gImageLen));
    }
}

QByteArray HikvisionCamera::serial(int* status) const
{
    if (status)
        *status = 0;
    const MvccDeviceInfo* d = m_deviceInfo;
    if (!d || d->nTLayerType != MV_GIGE_DEVICE)
        return {};
    const char* t = d->stGigEInfo.chSerialNumber;
    return QByteArray(t, int(strnlen(t, 31)));
}
