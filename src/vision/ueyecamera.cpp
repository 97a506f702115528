/*
 * Drives one uEye camera through the SDK on behalf of a camera view. open() claims the device,
 * gives it an image memory of the view's size and sets the starting parameters. After start() the
 * camera keeps refilling that memory, and takeFrame() polls it and hands an image over when it
 * differs from the view's frame buffer. The other calls work on the handle open() stored, until
 * close() gives back the memory and then the camera.
 */
#include "vision/ueyecamera.h"

#include "base/globals.h"
#include "base/types.h"
#include "vision/cammerwidget.h"
#include "vision/framehandover.h"

#include <algorithm>
#include <cstring>

namespace {

// The serial may fill its array without a terminating zero, so the array size bounds the length.
QByteArray serialText(const UeyeCameraInfo& info)
{
    return QByteArray(info.serial, int(strnlen(info.serial, sizeof info.serial)));
}

} // namespace

UEyeCamera::UEyeCamera(CammerWidget& view) : m_view(view) {}

int UEyeCamera::kind() const
{
    return CameraKind::UEye;
}

bool UEyeCamera::open(const QByteArray& s)
{
    HIDS h = 0;
    bool bound = false;
    // A string of 9 to 19 characters is searched for as a serial; any other length, empty
    // included, selects the device by the view's index.
    if (s.size() >= 9 && s.size() <= 19) {
        int n = 0;
        is_GetNumberOfCameras(&n);
        for (int i = 0; i < n && !bound; ++i) {
            // Device IDs count from 1, so i = 0 asks for ID 1; is_InitCamera replaces the ID in h
            // with the camera handle. A camera must be open before its serial can be read, so each
            // one that does not match is closed again.
            h = HIDS(i + 1) | IS_USE_DEVICE_ID;
            if (is_InitCamera(&h, nullptr) != IS_SUCCESS)
                continue;
            UeyeCameraInfo info = {};
            if (is_GetCameraInfo(h, &info) == IS_SUCCESS && serialText(info) == s)
                bound = true;
            else
                is_ExitCamera(h);
        }
    } else {
        h = HIDS(m_view.cameraIndex + 1) | IS_USE_DEVICE_ID;
        bound = is_InitCamera(&h, nullptr) == IS_SUCCESS;
    }
    if (!bound)
        return false;
    m_handle = h;
    is_GetColorDepth(m_handle, &m_bitsPerPixel, &m_colorMode);
    // Replaces the depth and mode just read, so that the image memory holds one byte per pixel.
    m_bitsPerPixel = 8;
    m_colorMode = IS_CM_MONO8;
    is_SetColorMode(m_handle, m_colorMode);
    m_imageMem = nullptr;
    if (is_AllocImageMem(m_handle, gImageW, gImageH, m_bitsPerPixel, &m_imageMem, &m_memId) != IS_SUCCESS)
        m_imageMem = nullptr;
    is_SetImageMem(m_handle, m_imageMem, m_memId);
    UeyeSize size = {gImageW, gImageH};
    // A camera that refuses the view's size fills the memory with frames of
    // another layout: those are dropped.
    m_sizeOk = is_AOI(m_handle, IS_AOI_IMAGE_SET_SIZE, &size, sizeof size) == IS_SUCCESS;
    double off = 0;
    // With both automatics off, gain and exposure stay as setAdjustPlus() and setExposeTime() set
    // them.
    is_SetAutoParameter(m_handle, IS_SET_ENABLE_AUTO_GAIN, &off, nullptr);
    is_SetAutoParameter(m_handle, IS_SET_ENABLE_AUTO_SHUTTER, &off, nullptr);
    is_SetHardwareGamma(m_handle, IS_SET_HW_GAMMA_ON);
    unsigned clock = 5;
    is_PixelClock(m_handle, IS_PIXELCLOCK_CMD_SET, &clock, sizeof clock);
    return true;
}

void UEyeCamera::start()
{
    is_CaptureVideo(m_handle, IS_WAIT);
}

void UEyeCamera::stop()
{
    is_StopLiveVideo(m_handle, IS_FORCE_VIDEO_STOP);
}

void UEyeCamera::close()
{
    // Freeing the memory needs the handle, so it comes before is_ExitCamera. The null pointer then
    // makes takeFrame() return at once.
    is_FreeImageMem(m_handle, m_imageMem, m_memId);
    m_imageMem = nullptr;
    is_ExitCamera(m_handle);
}

void UEyeCamera::setExposeTime(int ms, bool, bool)
{
    double value = ms;
    is_Exposure(m_handle, IS_EXPOSURE_CMD_SET_EXPOSURE, &value, sizeof value);
}

void UEyeCamera::setAdjustPlus(int gain)
{
    is_SetHardwareGain(m_handle, gain, gain, gain, gain);
}

void UEyeCamera::setGamma(int gamma)
{
    is_Gamma(m_handle, IS_GAMMA_CMD_SET, &gamma, sizeof gamma);
}

void UEyeCamera::setCaptureSpeed(int speed)
{
    // Clamped before the conversion, since -1 would wrap to a huge unsigned clock.
    unsigned clock = unsigned(std::max(speed, 0));
    is_PixelClock(m_handle, IS_PIXELCLOCK_CMD_SET, &clock, sizeof clock);
}

void UEyeCamera::takeFrame()
{
    if (!m_imageMem || !m_view.pFrameBuf)
        return;
    if (!m_sizeOk) {
        m_view.DropFrame(0, 0, gImageLen);
        return;
    }
    // The camera writes no frame into its memory while it is locked, so the
    // compare and the copy see one whole frame. An image identical to the
    // last one is no new frame.
    if (is_LockSeqBuf(m_handle, IS_IGNORE_PARAMETER, m_imageMem) != IS_SUCCESS)
        return;
    if (std::memcmp(m_imageMem, m_view.pFrameBuf, size_t(gImageLen)) != 0)
        HandOverFrame(m_view, reinterpret_cast<const unsigned char*>(m_imageMem), size_t(gImageLen));
    // Reached whether or not the images differed; a lock left in place would keep the camera from
    // writing this memory again.
    is_UnlockSeqBuf(m_handle, IS_IGNORE_PARAMETER, m_imageMem);
}

QByteArray UEyeCamera::serial(int* status) const
{
    UeyeCameraInfo info = {};
    const int st = is_GetCameraInfo(m_handle, &info);
    // Passes on the raw SDK code, which lets a caller tell a failed query from an empty serial.
    if (status)
        *status = st;
    return st == IS_SUCCESS ? serialText(info) : QByteArray();
}
