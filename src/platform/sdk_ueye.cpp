/*
 * Implements the uEye calls on top of the simulated bus: a HIDS is the number of a bus session,
 * and most calls log their arguments, look the session up and then act on it or its device. Calls
 * that need a working camera look it up with alive(), which fails once the camera was unplugged,
 * while those that stop, free, unlock or close use session(), so cleanup still works then. For
 * pictures the order is is_AllocImageMem, is_SetImageMem, is_CaptureVideo; the bus's producer
 * thread then copies frames into that memory, and the session mutex guards it.
 */
#include "platform/sdk_ueye.h"

#include "platform/simcamera.h"

#include <algorithm>
#include <cstring>

namespace {

SimCamera& bus()
{
    return SimCamera::instance();
}

// serialOf() gives an empty text for a closed or unplugged handle, so such a log line shows the
// number instead, for example #3.
QString who(HIDS h)
{
    const QString s = bus().serialOf(int(h));
    return s.isEmpty() ? QStringLiteral("#%1").arg(h) : s;
}

// Copies at most size - 1 bytes into the zeroed field, so the text stays terminated: a 20-byte
// serial field keeps 19 characters. Needs size to be at least 1.
void copyText(char* dst, size_t size, const QString& text)
{
    std::memset(dst, 0, size);
    const QByteArray b = text.toLatin1();
    std::memcpy(dst, b.constData(), std::min(size - 1, size_t(b.size())));
}

// Locks or unlocks the image memory of a handle against the live capture.
int lockImageMem(HIDS h, char* memory, bool locked)
{
    auto s = bus().session(int(h));
    if (!s)
        return IS_NO_SUCCESS;
    std::lock_guard<std::mutex> l(s->m);
    if (memory != reinterpret_cast<char*>(s->ueyeMem.data()))
        return IS_NO_SUCCESS;
    s->ueyeLocked = locked;
    return IS_SUCCESS;
}

} // namespace

int is_GetNumberOfCameras(int* count)
{
    if (!count)
        return IS_NO_SUCCESS;
    *count = int(bus().listed(SimCamera::UEye).size());
    bus().log(QStringLiteral("is_GetNumberOfCameras %1").arg(*count));
    return IS_SUCCESS;
}

int is_InitCamera(HIDS* handle, void*)
{
    if (!handle)
        return IS_NO_SUCCESS;
    // With the flag removed, 0x8001 becomes 1, the first listed camera, and 0x8000 becomes 0, any
    // free one.
    const int id = int(*handle & ~IS_USE_DEVICE_ID);
    bus().log(QStringLiteral("is_InitCamera %1").arg(*handle));
    const std::vector<int> list = bus().listed(SimCamera::UEye);
    int session = 0;
    // Id 0 tries the cameras in list order until one opens, passing over those in use or set to
    // fail. Another id counts from 1 among the plugged uEye cameras, so it can mean a different
    // camera after an unplug.
    if (id == 0) {
        for (int dev : list)
            if ((session = bus().open(dev, SimCamera::UEye)) > 0)
                break;
    } else if (id <= int(list.size())) {
        session = bus().open(list[id - 1], SimCamera::UEye);
    }
    if (session <= 0)
        return IS_NO_SUCCESS;
    *handle = HIDS(session);
    return IS_SUCCESS;
}

int is_ExitCamera(HIDS h)
{
    // Logged before the close, because afterwards the handle no longer leads to a serial.
    bus().log(QStringLiteral("is_ExitCamera %1").arg(who(h)));
    if (!bus().session(int(h)))
        return IS_NO_SUCCESS;
    bus().close(int(h));
    return IS_SUCCESS;
}

int is_GetCameraInfo(HIDS h, UeyeCameraInfo* info)
{
    auto s = bus().alive(int(h));
    if (!s || !info)
        return IS_NO_SUCCESS;
    std::memset(info, 0, sizeof *info);
    copyText(info->serial, sizeof info->serial, bus().device(s->device).serial);
    copyText(info->id, sizeof info->id, QStringLiteral("SIM"));
    return IS_SUCCESS;
}

int is_GetSensorInfo(HIDS h, UeyeSensorInfo* info)
{
    auto s = bus().alive(int(h));
    if (!s || !info)
        return IS_NO_SUCCESS;
    // One copy of the device serves all fields, so they belong together even if the device is
    // edited meanwhile.
    const SimCamera::Device d = bus().device(s->device);
    std::memset(info, 0, sizeof *info);
    copyText(info->name, sizeof info->name, d.model);
    info->colourMode = d.colour ? 2 : 1;
    info->maxWidth = uint32_t(d.maxWidth);
    info->maxHeight = uint32_t(d.maxHeight);
    return IS_SUCCESS;
}

int is_GetColorDepth(HIDS h, int* bits, int* mode)
{
    auto s = bus().alive(int(h));
    if (!s || !bits || !mode)
        return IS_NO_SUCCESS;
    const bool colour = bus().device(s->device).colour;
    *bits = colour ? 32 : 8;
    *mode = colour ? 0 : IS_CM_MONO8;
    return IS_SUCCESS;
}

int is_SetColorMode(HIDS h, int mode)
{
    bus().log(QStringLiteral("is_SetColorMode %1 %2").arg(who(h)).arg(mode));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_AllocImageMem(HIDS h, int width, int height, int bits, char** memory, int* memoryId)
{
    bus().log(QStringLiteral("is_AllocImageMem %1 %2 %3 %4").arg(who(h)).arg(width).arg(height).arg(bits));
    auto s = bus().alive(int(h));
    if (!s || !memory || !memoryId || width <= 0 || height <= 0 || bits <= 0)
        return IS_NO_SUCCESS;
    std::lock_guard<std::mutex> l(s->m);
    // Bits are rounded up to whole bytes per pixel: 8 gives 1, 12 gives 2, 32 gives 4, so
    // 1280x1024 at 8 bits takes 1310720 bytes. A second allocation replaces the first, and
    // pointers from the earlier one must no longer be used.
    s->ueyeMem.assign(size_t(width) * height * size_t((bits + 7) / 8), 0);
    // Capture into the new memory waits until is_SetImageMem selects it.
    s->ueyeMemSet = false;
    *memory = reinterpret_cast<char*>(s->ueyeMem.data());
    *memoryId = 1;
    return IS_SUCCESS;
}

int is_SetImageMem(HIDS h, char* memory, int memoryId)
{
    bus().log(QStringLiteral("is_SetImageMem %1 %2").arg(who(h)).arg(memoryId));
    auto s = bus().alive(int(h));
    if (!s)
        return IS_NO_SUCCESS;
    std::lock_guard<std::mutex> l(s->m);
    // An empty vector may give a null data pointer, which a null argument would match; the second
    // test refuses that case.
    if (memory != reinterpret_cast<char*>(s->ueyeMem.data()) || s->ueyeMem.empty())
        return IS_NO_SUCCESS;
    s->ueyeMemSet = true;
    return IS_SUCCESS;
}

int is_FreeImageMem(HIDS h, char* memory, int memoryId)
{
    bus().log(QStringLiteral("is_FreeImageMem %1 %2").arg(who(h)).arg(memoryId));
    auto s = bus().session(int(h));
    if (!s)
        return IS_NO_SUCCESS;
    std::lock_guard<std::mutex> l(s->m);
    // A pointer that is not the current memory changes nothing and still returns success.
    if (memory == reinterpret_cast<char*>(s->ueyeMem.data()))
        s->ueyeMemSet = false; // the memory itself lives as long as the handle
    return IS_SUCCESS;
}

int is_AOI(HIDS h, unsigned command, void* param, unsigned size)
{
    if (command == IS_AOI_IMAGE_SET_SIZE && param && size >= sizeof(UeyeSize)) {
        const UeyeSize* sz = static_cast<const UeyeSize*>(param);
        bus().log(QStringLiteral("is_AOI %1 %2 %3 %4").arg(who(h)).arg(command).arg(sz->width).arg(sz->height));
        auto s = bus().alive(int(h));
        if (!s)
            return IS_NO_SUCCESS;
        const SimCamera::Device d = bus().device(s->device);
        // The limit is the sensor, not the present frame, so the size can grow again after it was
        // reduced.
        if (sz->width <= 0 || sz->height <= 0 || sz->width > d.maxWidth || sz->height > d.maxHeight)
            return IS_NO_SUCCESS;
        std::lock_guard<std::mutex> l(s->m);
        // The producer uses the size from its next frame on. The image memory keeps its old size,
        // and the copy stops at the smaller of the two.
        s->width = sz->width;
        s->height = sz->height;
        return IS_SUCCESS;
    }
    bus().log(QStringLiteral("is_AOI %1 %2").arg(who(h)).arg(command));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_SetAutoParameter(HIDS h, int param, double* value1, double*)
{
    bus().log(QStringLiteral("is_SetAutoParameter %1 0x%2 %3")
                  .arg(who(h))
                  .arg(param, 0, 16)
                  .arg(value1 ? QString::number(*value1) : QStringLiteral("-")));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_SetHardwareGamma(HIDS h, int mode)
{
    bus().log(QStringLiteral("is_SetHardwareGamma %1 %2").arg(who(h)).arg(mode));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_PixelClock(HIDS h, unsigned command, void* param, unsigned size)
{
    // The value is read for the log only when `size` covers it; otherwise a dash stands in its
    // place.
    const QString v = param && size >= sizeof(unsigned) ? QString::number(*static_cast<unsigned*>(param))
                                                        : QStringLiteral("-");
    bus().log(QStringLiteral("is_PixelClock %1 %2 %3").arg(who(h)).arg(command).arg(v));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_CaptureVideo(HIDS h, int wait)
{
    bus().log(QStringLiteral("is_CaptureVideo %1 %2").arg(who(h)).arg(wait));
    if (!bus().alive(int(h)))
        return IS_NO_SUCCESS;
    bus().startStream(int(h));
    return IS_SUCCESS;
}

int is_StopLiveVideo(HIDS h, int wait)
{
    bus().log(QStringLiteral("is_StopLiveVideo %1 0x%2").arg(who(h)).arg(wait, 0, 16));
    if (!bus().session(int(h)))
        return IS_NO_SUCCESS;
    // Waits for the producer thread to end, so no frame is written into the image memory after the
    // return.
    bus().stopStream(int(h));
    return IS_SUCCESS;
}

int is_Exposure(HIDS h, unsigned command, void* param, unsigned size)
{
    // Checked before the handle because the value is read for the log line first.
    if (!param || size < sizeof(double)) {
        bus().log(QStringLiteral("is_Exposure %1 %2 -").arg(who(h)).arg(command));
        return IS_NO_SUCCESS;
    }
    const double ms = *static_cast<double*>(param);
    bus().log(QStringLiteral("is_Exposure %1 %2 %3").arg(who(h)).arg(command).arg(ms));
    auto s = bus().alive(int(h));
    if (!s)
        return IS_NO_SUCCESS;
    // The bus keeps microseconds: 5 ms is stored as 5000. The value belongs to the device, so it
    // outlasts this handle; other commands leave it as it is.
    if (command == IS_EXPOSURE_CMD_SET_EXPOSURE)
        bus().editDevice(s->device, [ms](SimCamera::Device& d) { d.exposureUs = ms * 1000.0; });
    return IS_SUCCESS;
}

int is_SetHardwareGain(HIDS h, int master, int red, int green, int blue)
{
    bus().log(QStringLiteral("is_SetHardwareGain %1 %2 %3 %4 %5").arg(who(h)).arg(master).arg(red).arg(green).arg(blue));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_Gamma(HIDS h, unsigned command, void* param, unsigned size)
{
    const QString v = param && size >= sizeof(int) ? QString::number(*static_cast<int*>(param)) : QStringLiteral("-");
    bus().log(QStringLiteral("is_Gamma %1 %2 %3").arg(who(h)).arg(command).arg(v));
    return bus().alive(int(h)) ? IS_SUCCESS : IS_NO_SUCCESS;
}

int is_LockSeqBuf(HIDS h, int, char* memory)
{
    // The sequence number is ignored, since a session has one image memory and the pointer
    // identifies it.
    return lockImageMem(h, memory, true);
}

int is_UnlockSeqBuf(HIDS h, int, char* memory)
{
    return lockImageMem(h, memory, false);
}
