/*
 * Serves a camera library's C functions from the simulated bus. Enumeration turns bus plugs into
 * records, a handle made from a record remembers its plug, and opening the handle gives it a bus
 * session through which later calls reach the camera. Frames are pushed to a callback stored in
 * the session, so the order is enumerate, create, open, register, start, then stop, close and
 * destroy. Stream settings live in the session under its mutex, while exposure, gain, gamma and
 * sharpness belong to the device and are changed through editDevice.
 */
#include "platform/sdk_hikvision.h"

#include "platform/simcamera.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

SimCamera& bus()
{
    return SimCamera::instance();
}

// A session of 0 means created but not open; an open handle holds a positive session number. The
// serial is copied from the record so that log lines can name the camera while there is no
// session.
struct Handle {
    int plug = -1;
    int session = 0;
    QString serial;
    MvImageCallback callback = nullptr;
    void* user = nullptr;
};

// Atomic, so the count holds when handles are made and destroyed on different threads.
std::atomic<int> gLiveHandles{0};
// Records handed out by the last enumeration.
MvccDeviceInfo gRecords[256];

Handle* from(void* h)
{
    return static_cast<Handle*>(h);
}

// Name used in log lines: "-" for a null handle, else the serial the bus gives for the session,
// else the one copied at creation.
QString who(void* h)
{
    if (!h)
        return QStringLiteral("-");
    const QString s = bus().serialOf(from(h)->session);
    return s.isEmpty() ? from(h)->serial : s;
}

// Null for a null handle or when the bus has no live session for it. Keep the returned pointer for
// as long as the session is used: it holds the object in memory even if another thread closes the
// camera meanwhile.
std::shared_ptr<SimCamera::Session> alive(void* h)
{
    return h ? bus().alive(from(h)->session) : nullptr;
}

// Zeroes the whole field and copies at most size - 1 bytes, so the text stays terminated: 40
// characters into a 32-byte field leave 31 and a zero. The size must be at least 1, since size - 1
// would wrap at 0.
void copyText(char* dst, size_t size, const QString& text)
{
    std::memset(dst, 0, size);
    const QByteArray b = text.toLatin1();
    std::memcpy(dst, b.constData(), std::min(size - 1, size_t(b.size())));
}

// Result for settings that are only logged: it tells whether the camera can be reached, not that
// anything changed.
int status(void* h)
{
    return alive(h) ? MV_OK : MV_E_HANDLE;
}

} // namespace

int MvSimLiveHandles()
{
    return gLiveHandles.load();
}

// The list receives pointers into gRecords, not copies, so the next enumeration overwrites what an
// earlier list points to. A caller that keeps a record longer must copy it.
int MV_CC_EnumDevices(unsigned layerTypes, MvccDeviceList* list)
{
    if (!list)
        return MV_E_PARAMETER;
    const std::vector<int> found = bus().listed(SimCamera::Hikvision);
    list->nDeviceNum = 0;
    for (int plug : found) {
        const SimCamera::Device d = bus().device(plug);
        const unsigned type = d.gige ? MV_GIGE_DEVICE : MV_USB_DEVICE;
        // The layer types are a bit mask: 1 lists network cameras, 4 lists USB ones and 5 lists
        // both. The limit of 256 matches both gRecords and the pointer array, so the index below
        // stays inside them.
        if (!(layerTypes & type) || list->nDeviceNum >= 256)
            continue;
        MvccDeviceInfo& r = gRecords[list->nDeviceNum];
        // Clears what the previous enumeration left, so the info member of the other layer type
        // reads as empty text.
        std::memset(&r, 0, sizeof r);
        r.nTLayerType = type;
        r.nSimPlug = uint32_t(plug);
        if (d.gige) {
            copyText(r.stGigEInfo.chModelName, sizeof r.stGigEInfo.chModelName, d.model);
            copyText(r.stGigEInfo.chSerialNumber, sizeof r.stGigEInfo.chSerialNumber, d.serial);
            // The plug number makes the value differ between cameras: plug 3 gets the base plus
            // 13.
            r.stGigEInfo.nCurrentIp = 0xC0A80100u + uint32_t(plug) + 10u;
        } else {
            copyText(r.stUsb3VInfo.chModelName, sizeof r.stUsb3VInfo.chModelName, d.model);
            copyText(r.stUsb3VInfo.chSerialNumber, sizeof r.stUsb3VInfo.chSerialNumber, d.serial);
        }
        list->pDeviceInfo[list->nDeviceNum++] = &r;
    }
    bus().log(QStringLiteral("MV_CC_EnumDevices %1 %2").arg(layerTypes).arg(list->nDeviceNum));
    return MV_OK;
}

// Does not touch the camera: a handle can be made for a plug that has gone, and the failure shows
// in MV_CC_OpenDevice. Plug and serial are copied, so the record may be overwritten afterwards.
int MV_CC_CreateHandle(void** handle, const MvccDeviceInfo* device)
{
    if (!handle || !device)
        return MV_E_PARAMETER;
    Handle* h = new Handle;
    h->plug = int(device->nSimPlug);
    h->serial = QString::fromLatin1(device->nTLayerType == MV_GIGE_DEVICE ? device->stGigEInfo.chSerialNumber
                                                                         : device->stUsb3VInfo.chSerialNumber);
    *handle = h;
    ++gLiveHandles;
    bus().log(QStringLiteral("MV_CC_CreateHandle %1").arg(h->serial));
    return MV_OK;
}

int MV_CC_DestroyHandle(void* handle)
{
    if (!handle)
        return MV_E_HANDLE;
    // Logged before the delete, because the name is read from the handle.
    bus().log(QStringLiteral("MV_CC_DestroyHandle %1").arg(who(handle)));
    Handle* h = from(handle);
    // A handle destroyed while open gives its session back first; otherwise the bus would keep a
    // session that no handle could close.
    if (h->session > 0)
        bus().close(h->session);
    delete h;
    --gLiveHandles;
    return MV_OK;
}

// The access mode and key are only logged. A second open on the same handle is refused with
// MV_E_ACCESS and leaves the first session untouched.
int MV_CC_OpenDevice(void* handle, unsigned accessMode, unsigned short key)
{
    if (!handle)
        return MV_E_HANDLE;
    bus().log(QStringLiteral("MV_CC_OpenDevice %1 %2 %3").arg(who(handle)).arg(accessMode).arg(key));
    Handle* h = from(handle);
    if (h->session > 0)
        return MV_E_ACCESS;
    h->session = bus().open(h->plug, SimCamera::Hikvision);
    if (h->session <= 0) {
        // Back to the "not open" value, so the same handle can be tried again later.
        h->session = 0;
        return MV_E_ACCESS;
    }
    return MV_OK;
}

int MV_CC_CloseDevice(void* handle)
{
    if (!handle)
        return MV_E_HANDLE;
    bus().log(QStringLiteral("MV_CC_CloseDevice %1").arg(who(handle)));
    Handle* h = from(handle);
    // Tests the stored number instead of alive(), so a session the bus no longer counts as live
    // can still be closed. MV_CC_StopGrabbing does the same, while starting needs a live camera.
    if (h->session <= 0)
        return MV_E_HANDLE;
    bus().close(h->session);
    h->session = 0;
    return MV_OK;
}

int MV_CC_StartGrabbing(void* handle)
{
    bus().log(QStringLiteral("MV_CC_StartGrabbing %1").arg(who(handle)));
    if (!alive(handle))
        return MV_E_HANDLE;
    bus().startStream(from(handle)->session);
    return MV_OK;
}

int MV_CC_StopGrabbing(void* handle)
{
    bus().log(QStringLiteral("MV_CC_StopGrabbing %1").arg(who(handle)));
    if (!handle || from(handle)->session <= 0)
        return MV_E_HANDLE;
    // Returns once no callback of this camera runs any more.
    bus().stopStream(from(handle)->session);
    return MV_OK;
}

// Needs an open device, because the callback is stored in the session and not in the handle; after
// a close and reopen it must be registered again. A null callback ends delivery.
int MV_CC_RegisterImageCallBack(void* handle, MvImageCallback callback, void* user)
{
    bus().log(QStringLiteral("MV_CC_RegisterImageCallBack %1").arg(who(handle)));
    auto s = alive(handle);
    if (!s)
        return MV_E_HANDLE;
    std::lock_guard<std::mutex> l(s->m);
    if (!callback) {
        s->hikDeliver = nullptr;
        return MV_OK;
    }
    // The callback and user pointer are captured by value, so delivery does not read the handle.
    // What `user` points to must stay alive until MV_CC_StopGrabbing has returned.
    s->hikDeliver = [callback, user](const unsigned char* data, int w, int h, uint32_t format, uint32_t len) {
        // One counter per delivering thread: it starts at 1 on a new thread and is not reset by a
        // new registration.
        static thread_local uint32_t frame = 0;
        MV_FRAME_OUT_INFO_ info;
        std::memset(&info, 0, sizeof info);
        info.nWidth = uint16_t(w);
        info.nHeight = uint16_t(h);
        info.enPixelType = format;
        info.nFrameNum = ++frame;
        info.nFrameLen = len;
        // The frame information lives on this stack frame, so the callback must copy what it wants
        // to keep before it returns.
        callback(const_cast<unsigned char*>(data), &info, user);
    };
    return MV_OK;
}

// Keys other than the two handled here are logged and answered with MV_OK, so success does not
// prove that a setting took effect.
int MV_CC_SetEnumValue(void* handle, const char* key, unsigned value)
{
    const QString k = QString::fromLatin1(key ? key : "");
    bus().log(QStringLiteral("MV_CC_SetEnumValue %1 %2 %3").arg(who(handle), k).arg(value));
    auto s = alive(handle);
    if (!s)
        return MV_E_HANDLE;
    std::lock_guard<std::mutex> l(s->m);
    if (k == QLatin1String("PixelFormat")) {
        if (value != MV_PIXEL_MONO8 && value != MV_PIXEL_BAYERRG8)
            return MV_E_PARAMETER;
        s->rawFormat = value;
    } else if (k == QLatin1String("TriggerMode")) {
        s->triggerMode = value != 0;
    }
    // Wakes threads waiting on the session, so that they look at the changed state now and not at
    // their next timeout.
    s->cv.notify_all();
    return MV_OK;
}

// An out-of-range sharpness is not refused but moved to the nearest limit: with limits 0 and 100,
// a value of 150 is stored as 100 and the call still returns MV_OK. Read it back to learn the
// value in force.
int MV_CC_SetIntValue(void* handle, const char* key, int64_t value)
{
    const QString k = QString::fromLatin1(key ? key : "");
    bus().log(QStringLiteral("MV_CC_SetIntValue %1 %2 %3").arg(who(handle), k).arg(value));
    auto s = alive(handle);
    if (!s)
        return MV_E_HANDLE;
    if (k == QLatin1String("Sharpness"))
        bus().editDevice(s->device, [value](SimCamera::Device& d) {
            d.sharpness = std::clamp<int64_t>(value, d.sharpnessMin, d.sharpnessMax);
        });
    return MV_OK;
}

int MV_CC_SetFloatValue(void* handle, const char* key, float value)
{
    const QString k = QString::fromLatin1(key ? key : "");
    bus().log(QStringLiteral("MV_CC_SetFloatValue %1 %2 %3").arg(who(handle), k).arg(double(value), 0, 'g', 8));
    auto s = alive(handle);
    if (!s)
        return MV_E_HANDLE;
    // Gain and gamma are clamped to the camera's limits; the exposure is stored as given.
    bus().editDevice(s->device, [&k, value](SimCamera::Device& d) {
        if (k == QLatin1String("ExposureTime"))
            d.exposureUs = value;
        else if (k == QLatin1String("Gain"))
            d.gain = std::clamp<double>(value, d.gainMin, d.gainMax);
        else if (k == QLatin1String("Gamma"))
            d.gammaValue = std::clamp<double>(value, d.gammaMin, d.gammaMax);
    });
    return MV_OK;
}

int MV_CC_SetBoolValue(void* handle, const char* key, bool value)
{
    bus().log(QStringLiteral("MV_CC_SetBoolValue %1 %2 %3")
                  .arg(who(handle), QString::fromLatin1(key ? key : ""))
                  .arg(value ? 1 : 0));
    return status(handle);
}

int MV_CC_SetCommandValue(void* handle, const char* key)
{
    const QString k = QString::fromLatin1(key ? key : "");
    bus().log(QStringLiteral("MV_CC_SetCommandValue %1 %2").arg(who(handle), k));
    auto s = alive(handle);
    if (!s)
        return MV_E_HANDLE;
    if (k == QLatin1String("UserSetLoad")) {
        // A default-constructed device supplies the factory values. They are clamped because this
        // camera's limits may be narrower than the defaults, and the limits themselves are kept.
        const SimCamera::Device factory;
        bus().editDevice(s->device, [&factory](SimCamera::Device& d) {
            d.exposureUs = factory.exposureUs;
            d.gain = std::clamp(factory.gain, d.gainMin, d.gainMax);
            d.sharpness = std::clamp(factory.sharpness, d.sharpnessMin, d.sharpnessMax);
            d.gammaValue = std::clamp(factory.gammaValue, d.gammaMin, d.gammaMax);
        });
    }
    return MV_OK;
}

int MV_CC_GetIntValue(void* handle, const char* key, MvccIntValue* value)
{
    auto s = alive(handle);
    if (!s || !value || !key)
        return MV_E_HANDLE;
    const QString k = QString::fromLatin1(key);
    const SimCamera::Device d = bus().device(s->device);
    // Cleared before the key is looked at, so an unknown key returns MV_E_PARAMETER with the
    // caller's earlier values already gone.
    std::memset(value, 0, sizeof *value);
    value->nInc = 1;
    if (k == QLatin1String("WidthMax"))
        value->nCurValue = d.maxWidth;
    else if (k == QLatin1String("HeightMax"))
        value->nCurValue = d.maxHeight;
    else if (k == QLatin1String("Width"))
        value->nCurValue = d.width;
    else if (k == QLatin1String("Height"))
        value->nCurValue = d.height;
    else
        return MV_E_PARAMETER;
    value->nMax = value->nCurValue;
    value->nMin = 8;
    return MV_OK;
}

int MV_CC_GetStringValue(void* handle, const char* key, MvccStringValue* value)
{
    auto s = alive(handle);
    if (!s || !value || !key)
        return MV_E_HANDLE;
    // The model name is the one string served; other keys are refused and leave the caller's
    // buffer as it was.
    if (QString::fromLatin1(key) != QLatin1String("DeviceModelName"))
        return MV_E_PARAMETER;
    copyText(value->chCurValue, sizeof value->chCurValue, bus().device(s->device).model);
    return MV_OK;
}

int MV_CC_GetGain(void* handle, MvccFloatValue* v)
{
    auto s = alive(handle);
    if (!s || !v)
        return MV_E_HANDLE;
    // A snapshot taken once, so the three numbers belong together. The initialiser below follows
    // the member order current, maximum, minimum; swapping the last two would still compile.
    const SimCamera::Device d = bus().device(s->device);
    *v = MvccFloatValue{float(d.gain), float(d.gainMax), float(d.gainMin)};
    return MV_OK;
}

int MV_CC_GetSharpness(void* handle, MvccIntValue* v)
{
    auto s = alive(handle);
    if (!s || !v)
        return MV_E_HANDLE;
    const SimCamera::Device d = bus().device(s->device);
    *v = MvccIntValue{d.sharpness, d.sharpnessMax, d.sharpnessMin, 1};
    return MV_OK;
}

int MV_CC_GetGamma(void* handle, MvccFloatValue* v)
{
    auto s = alive(handle);
    if (!s || !v)
        return MV_E_HANDLE;
    const SimCamera::Device d = bus().device(s->device);
    *v = MvccFloatValue{float(d.gammaValue), float(d.gammaMax), float(d.gammaMin)};
    return MV_OK;
}

int MV_CC_GetExposureTime(void* handle, MvccFloatValue* v)
{
    auto s = alive(handle);
    if (!s || !v)
        return MV_E_HANDLE;
    const SimCamera::Device d = bus().device(s->device);
    *v = MvccFloatValue{float(d.exposureUs), 10000000.0f, 10.0f};
    return MV_OK;
}

// The mode is logged and not stored, so nothing about the camera's colours changes here.
int MV_CC_SetBalanceWhiteAuto(void* handle, unsigned mode)
{
    bus().log(QStringLiteral("MV_CC_SetBalanceWhiteAuto %1 %2").arg(who(handle)).arg(mode));
    return status(handle);
}

// Works on the caller's buffers alone and needs a handle that is not null, but no open camera. For
// 640 by 480 the source must hold 307200 bytes and the destination 921600.
int MV_CC_ConvertPixelType(void* handle, MvccConvertParam* p)
{
    if (!handle || !p || !p->pSrcData || !p->pDstBuffer || p->nWidth == 0 || p->nHeight == 0)
        return MV_E_PARAMETER;
    // Widened first, because two uint16_t values multiply as signed int, which 65535 by 65535
    // would overflow.
    const uint32_t n = uint32_t(p->nWidth) * p->nHeight;
    if (p->enDstPixelType != MV_PIXEL_RGB8_PACKED || p->nSrcDataLen < n || p->nDstBufferSize < n * 3)
        return MV_E_PARAMETER;
    if (p->enSrcPixelType == MV_PIXEL_BAYERRG8)
        SimCamera::bayerToRgb(p->pSrcData, p->pDstBuffer, p->nWidth, p->nHeight);
    else if (p->enSrcPixelType == MV_PIXEL_MONO8)
        SimCamera::grayToRgb(p->pSrcData, p->pDstBuffer, p->nWidth, p->nHeight);
    else
        return MV_E_PARAMETER;
    p->nDstLen = n * 3;
    return MV_OK;
}

// Logged as eight hex digits, so MV_IP_CFG_DHCP appears as 0x06000000; no address is changed.
int MV_GIGE_SetIpConfig(void* handle, unsigned type)
{
    bus().log(QStringLiteral("MV_GIGE_SetIpConfig %1 0x%2").arg(who(handle)).arg(type, 8, 16, QLatin1Char('0')));
    return status(handle);
}
