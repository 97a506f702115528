/*
 * Serves a second camera library's C functions from the same simulated bus; here the handle is the
 * bus session number itself. CameraInit opens an enumerated record and CameraPlay starts the
 * stream. Frames are then pulled: CameraGetImageBuffer lends a raw frame, CameraImageProcess
 * converts it to the chosen output format and CameraReleaseImageBuffer gives it back. Size, output
 * format and trigger mode are kept in the session under its mutex, exposure and gain in the
 * device, and the settings that go through simple() are only logged.
 */
#include "platform/sdk_mindvision.h"

#include "platform/simcamera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

SimCamera& bus()
{
    return SimCamera::instance();
}

// Falls back to the number, such as "#7", when the bus has no serial for the handle.
QString who(CameraHandle h)
{
    const QString s = bus().serialOf(h);
    return s.isEmpty() ? QStringLiteral("#%1").arg(h) : s;
}

// Fills the rest of the field with zeros, so none of the caller's old bytes remain, and cuts the
// text to leave room for the final zero.
void copyText(char* dst, size_t size, const QString& text)
{
    std::memset(dst, 0, size);
    const QByteArray b = text.toLatin1();
    std::memcpy(dst, b.constData(), std::min(size - 1, size_t(b.size())));
}

// Common path of settings the simulation does not model. The line is logged before the check, so a
// call on a lost camera is recorded too.
int simple(CameraHandle h, const QString& line)
{
    bus().log(line);
    return bus().alive(h) ? MV_STATUS_SUCCESS : MV_STATUS_DEVICE_LOST;
}

// Preset tables handed out by CameraGetCapability, per handle.
std::mutex gPresetLock;
// MvCapability carries only a pointer to its presets, so the table has to outlive the call. A map
// keeps its entries in place when others are added or erased, which leaves the pointers given out
// for other cameras valid.
std::map<int, std::vector<MvResolution>> gPresets;

} // namespace

int CameraSdkInit(int language)
{
    bus().ensureLoaded();
    bus().log(QStringLiteral("CameraSdkInit %1").arg(language));
    return MV_STATUS_SUCCESS;
}

int CameraSdkGetVersionString(char* version)
{
    if (!version)
        return MV_STATUS_PARAMETER;
    bus().log(QStringLiteral("CameraSdkGetVersionString"));
    // Writes the full kMvVersionSize bytes, not just the text, so the caller's buffer must be at
    // least that long.
    copyText(version, kMvVersionSize, QStringLiteral("MVSDK stand-in 1.0 (simulated)"));
    return MV_STATUS_SUCCESS;
}

int CameraUSBDeviceInit()
{
    bus().log(QStringLiteral("CameraUSBDeviceInit"));
    return MV_STATUS_SUCCESS;
}

// The count goes in as the list's capacity and comes out as the number of records written. With
// room for 4 and 6 cameras present it returns 4, with no sign that two were left out.
int CameraEnumerateDevice(MvDeviceInfo* list, int* count)
{
    if (!list || !count || *count < 0)
        return MV_STATUS_PARAMETER;
    const std::vector<int> found = bus().listed(SimCamera::MindVision);
    const int n = std::min(*count, int(found.size()));
    for (int i = 0; i < n; ++i) {
        const SimCamera::Device d = bus().device(found[i]);
        MvDeviceInfo& r = list[i];
        std::memset(&r, 0, sizeof r);
        copyText(r.acProductSeries, sizeof r.acProductSeries, QStringLiteral("SIM"));
        copyText(r.acProductName, sizeof r.acProductName, d.model);
        copyText(r.acFriendlyName, sizeof r.acFriendlyName, d.model + QLatin1Char('#') + d.serial);
        copyText(r.acPortType, sizeof r.acPortType, d.gige ? QStringLiteral("NET") : QStringLiteral("USB"));
        copyText(r.acSn, sizeof r.acSn, d.serial);
        // The plug number, which CameraInit opens; the caller has to pass the record on with this
        // member unchanged.
        r.uInstance = uint32_t(found[i]);
    }
    *count = n;
    bus().log(QStringLiteral("CameraEnumerateDevice %1").arg(n));
    return MV_STATUS_SUCCESS;
}

// The parameter mode and team are only logged. On failure the handle is not written, so the caller
// must look at the status first.
int CameraInit(MvDeviceInfo* device, int paramMode, int team, CameraHandle* handle)
{
    if (!device || !handle)
        return MV_STATUS_PARAMETER;
    bus().log(QStringLiteral("CameraInit %1 %2 %3").arg(QString::fromLatin1(device->acSn)).arg(paramMode).arg(team));
    const int s = bus().open(int(device->uInstance), SimCamera::MindVision);
    if (s <= 0)
        return MV_STATUS_NO_DEVICE;
    *handle = s;
    return MV_STATUS_SUCCESS;
}

int CameraUnInit(CameraHandle h)
{
    bus().log(QStringLiteral("CameraUnInit %1").arg(who(h)));
    {
        // Dropped before the handle is checked, so no table stays behind for a session that has
        // already gone. The preset pointer from CameraGetCapability is invalid from here on.
        std::lock_guard<std::mutex> l(gPresetLock);
        gPresets.erase(h);
    }
    // Asks for the session and not for a live one, so that a camera which was lost can still be
    // released.
    if (!bus().session(h))
        return MV_STATUS_PARAMETER;
    bus().close(h);
    return MV_STATUS_SUCCESS;
}

int CameraGetCapability(CameraHandle h, MvCapability* cap)
{
    auto s = bus().alive(h);
    if (!s || !cap)
        return MV_STATUS_DEVICE_LOST;
    const SimCamera::Device d = bus().device(s->device);
    std::vector<MvResolution> presets;
    for (size_t i = 0; i < d.presets.size(); ++i) {
        MvResolution r;
        std::memset(&r, 0, sizeof r);
        r.iIndex = int(i);
        copyText(r.acDescription, sizeof r.acDescription,
                 QStringLiteral("%1X%2").arg(d.presets[i].width).arg(d.presets[i].height));
        r.iWidthFOV = r.iWidth = d.presets[i].width;
        r.iHeightFOV = r.iHeight = d.presets[i].height;
        // Centres the preset on the sensor: 640 by 480 on a 1280 by 960 sensor gets the offsets
        // 320 and 240.
        r.iHOffsetFOV = (d.maxWidth - r.iWidth) / 2;
        r.iVOffsetFOV = (d.maxHeight - r.iHeight) / 2;
        presets.push_back(r);
    }
    std::lock_guard<std::mutex> l(gPresetLock);
    std::vector<MvResolution>& kept = gPresets[h];
    // Overwrites the table of an earlier call and may move it, so a preset pointer from that call
    // must not be used again. The address is taken only after this copy.
    kept = presets;
    std::memset(cap, 0, sizeof *cap);
    cap->pImageSizeDesc = kept.data();
    cap->iImageSizeDesc = int(kept.size());
    cap->iWidthMax = d.maxWidth;
    cap->iHeightMax = d.maxHeight;
    cap->bMonoSensor = d.colour ? 0 : 1;
    return MV_STATUS_SUCCESS;
}

// Either picks a preset by index or, with MV_RESOLUTION_CUSTOM, takes the size from the record.
// For a preset the record's own width and height are ignored in favour of the camera's table.
int CameraSetImageResolution(CameraHandle h, MvResolution* r)
{
    if (!r)
        return MV_STATUS_PARAMETER;
    bus().log(QStringLiteral("CameraSetImageResolution %1 %2 %3 %4 %5 %6 %7 %8")
                  .arg(who(h))
                  .arg(r->iIndex)
                  .arg(r->iHOffsetFOV)
                  .arg(r->iVOffsetFOV)
                  .arg(r->iWidthFOV)
                  .arg(r->iHeightFOV)
                  .arg(r->iWidth)
                  .arg(r->iHeight));
    auto s = bus().alive(h);
    if (!s)
        return MV_STATUS_DEVICE_LOST;
    const SimCamera::Device d = bus().device(s->device);
    int w = r->iWidth, ht = r->iHeight;
    if (r->iIndex != MV_RESOLUTION_CUSTOM) {
        if (r->iIndex < 0 || r->iIndex >= int(d.presets.size()))
            return MV_STATUS_PARAMETER;
        w = d.presets[r->iIndex].width;
        ht = d.presets[r->iIndex].height;
    }
    // Checked before anything is stored, so a refused request leaves the previous size in force.
    if (w <= 0 || ht <= 0 || w > d.maxWidth || ht > d.maxHeight || r->iHOffsetFOV < 0 || r->iVOffsetFOV < 0)
        return MV_STATUS_PARAMETER;
    // Width and height change under one lock, so a reader holding it cannot pair the new width
    // with the old height.
    std::lock_guard<std::mutex> l(s->m);
    s->width = w;
    s->height = ht;
    return MV_STATUS_SUCCESS;
}

int CameraSetWbMode(CameraHandle h, int manual)
{
    return simple(h, QStringLiteral("CameraSetWbMode %1 %2").arg(who(h)).arg(manual));
}

// Sets what CameraImageProcess produces from its next call on; the raw frames keep their own
// format.
int CameraSetIspOutFormat(CameraHandle h, uint32_t format)
{
    bus().log(QStringLiteral("CameraSetIspOutFormat %1 0x%2").arg(who(h)).arg(format, 8, 16, QLatin1Char('0')));
    auto s = bus().alive(h);
    if (!s)
        return MV_STATUS_DEVICE_LOST;
    if (format != MV_MEDIA_MONO8 && format != MV_MEDIA_RGB8)
        return MV_STATUS_PARAMETER;
    std::lock_guard<std::mutex> l(s->m);
    s->outFormat = format;
    return MV_STATUS_SUCCESS;
}

int CameraSetMonochrome(CameraHandle h, int enable)
{
    return simple(h, QStringLiteral("CameraSetMonochrome %1 %2").arg(who(h)).arg(enable));
}

int CameraSetMediaType(CameraHandle h, int index)
{
    return simple(h, QStringLiteral("CameraSetMediaType %1 %2").arg(who(h)).arg(index));
}

int CameraSetFrameSpeed(CameraHandle h, int speed)
{
    return simple(h, QStringLiteral("CameraSetFrameSpeed %1 %2").arg(who(h)).arg(speed));
}

int CameraPlay(CameraHandle h)
{
    bus().log(QStringLiteral("CameraPlay %1").arg(who(h)));
    if (!bus().alive(h))
        return MV_STATUS_DEVICE_LOST;
    bus().startStream(h);
    return MV_STATUS_SUCCESS;
}

int CameraStop(CameraHandle h)
{
    bus().log(QStringLiteral("CameraStop %1").arg(who(h)));
    // Like CameraUnInit, accepts a session whose camera is lost, so that the stream can still be
    // ended.
    if (!bus().session(h))
        return MV_STATUS_PARAMETER;
    bus().stopStream(h);
    return MV_STATUS_SUCCESS;
}

// Waits for a frame not yet handed out. A timeout of 0 only polls, and a null pointer gets the
// same status as a lost camera.
int CameraGetImageBuffer(CameraHandle h, MvFrameHead* head, unsigned char** buffer, unsigned timeoutMs)
{
    auto s = bus().alive(h);
    if (!s || !head || !buffer)
        return MV_STATUS_DEVICE_LOST;
    std::unique_lock<std::mutex> l(s->m);
    // The condition is tested again after each wake-up, so a stray one does not end the wait. A
    // stop does end it and is reported as a timeout, unless a frame was already waiting, which is
    // still returned.
    if (!s->cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return s->mvReady || s->stop; }) ||
        !s->mvReady)
        return MV_STATUS_TIMEOUT;
    // The held index marks the buffer as lent until CameraReleaseImageBuffer clears it. Resetting
    // the ready flag keeps the same frame from being handed out twice.
    s->mvHeld = s->mvLatest;
    s->mvReady = false;
    const int i = s->mvHeld;
    std::memset(head, 0, sizeof *head);
    head->uiMediaType = s->rawFormat;
    // The size is the one stored with this buffer, because the session's size may have changed
    // since the frame was made.
    head->iWidth = s->mvWidth[i];
    head->iHeight = s->mvHeight[i];
    head->uBytes = uint32_t(s->mvBuf[i].size());
    head->uiFrameNumber = s->counter;
    *buffer = s->mvBuf[i].data();
    return MV_STATUS_SUCCESS;
}

// Needs only a session, so a frame already fetched can be converted after the camera is lost. The
// output size is not passed in: for 640 by 480 the caller must provide 921600 bytes for RGB or
// 307200 for grey.
int CameraImageProcess(CameraHandle h, unsigned char* raw, unsigned char* out, MvFrameHead* head)
{
    auto s = bus().session(h);
    if (!s || !raw || !out || !head || head->iWidth <= 0 || head->iHeight <= 0)
        return MV_STATUS_PARAMETER;
    uint32_t outFormat;
    {
        // The format is copied under the lock and the conversion runs without it, so the session
        // is not blocked meanwhile and a format change cannot strike halfway.
        std::lock_guard<std::mutex> l(s->m);
        outFormat = s->outFormat;
    }
    const int w = head->iWidth, ht = head->iHeight;
    // A type other than this one is taken as grey with one byte per pixel.
    const bool bayer = head->uiMediaType == MV_MEDIA_BAYRG8;
    if (outFormat == MV_MEDIA_RGB8) {
        if (bayer)
            SimCamera::bayerToRgb(raw, out, w, ht);
        else
            SimCamera::grayToRgb(raw, out, w, ht);
        head->uBytes = uint32_t(w) * ht * 3;
    } else {
        if (bayer)
            SimCamera::bayerToGray(raw, out, w, ht);
        else
            std::memcpy(out, raw, size_t(w) * ht);
        head->uBytes = uint32_t(w) * ht;
    }
    // The header now describes the output and no longer the raw frame. Using it again with the
    // same Bayer data would treat that data as grey.
    head->uiMediaType = outFormat;
    return MV_STATUS_SUCCESS;
}

int CameraReleaseImageBuffer(CameraHandle h, unsigned char* buffer)
{
    auto s = bus().session(h);
    if (!s)
        return MV_STATUS_PARAMETER;
    std::lock_guard<std::mutex> l(s->m);
    // Only the buffer currently lent is released; a stale pointer changes nothing and still gets
    // success.
    if (s->mvHeld >= 0 && buffer == s->mvBuf[s->mvHeld].data())
        s->mvHeld = -1;
    return MV_STATUS_SUCCESS;
}

int CameraSetAeState(CameraHandle h, int automatic)
{
    return simple(h, QStringLiteral("CameraSetAeState %1 %2").arg(who(h)).arg(automatic));
}

// Stored in the device and not in the session, which is where CameraGetExposureTime reads it back.
int CameraSetExposureTime(CameraHandle h, double us)
{
    bus().log(QStringLiteral("CameraSetExposureTime %1 %2").arg(who(h)).arg(us));
    auto s = bus().alive(h);
    if (!s)
        return MV_STATUS_DEVICE_LOST;
    bus().editDevice(s->device, [us](SimCamera::Device& d) { d.exposureUs = us; });
    return MV_STATUS_SUCCESS;
}

int CameraCommonCall(CameraHandle h, const char* command, char* result, unsigned resultSize)
{
    // Leaves an empty answer, so the caller does not read old text; the size test keeps a
    // zero-length buffer untouched.
    if (result && resultSize)
        result[0] = 0;
    return simple(h, QStringLiteral("CameraCommonCall %1 %2").arg(who(h)).arg(QString::fromLatin1(command ? command : "")));
}

int CameraSetAnalogGain(CameraHandle h, int gain)
{
    bus().log(QStringLiteral("CameraSetAnalogGain %1 %2").arg(who(h)).arg(gain));
    auto s = bus().alive(h);
    if (!s)
        return MV_STATUS_DEVICE_LOST;
    bus().editDevice(s->device, [gain](SimCamera::Device& d) { d.gain = gain; });
    return MV_STATUS_SUCCESS;
}

// Only logged, like the exposure range and anti-flicker calls below: no automatic exposure runs
// from these values.
int CameraSetAeTarget(CameraHandle h, int target)
{
    return simple(h, QStringLiteral("CameraSetAeTarget %1 %2").arg(who(h)).arg(target));
}

int CameraSetAeExposureRange(CameraHandle h, double minUs, double maxUs)
{
    return simple(h, QStringLiteral("CameraSetAeExposureRange %1 %2 %3").arg(who(h)).arg(minUs).arg(maxUs));
}

int CameraSetAntiFlick(CameraHandle h, int enable)
{
    return simple(h, QStringLiteral("CameraSetAntiFlick %1 %2").arg(who(h)).arg(enable));
}

// The simulated camera reports the exposure and gain it holds: what the
// program set last, or what a test set as the result of automatic exposure.
int CameraGetExposureTime(CameraHandle h, double* us)
{
    bus().log(QStringLiteral("CameraGetExposureTime %1").arg(who(h)));
    auto s = bus().alive(h);
    if (!s || !us)
        return MV_STATUS_DEVICE_LOST;
    *us = bus().device(s->device).exposureUs;
    return MV_STATUS_SUCCESS;
}

// The device holds the gain as a fraction and the cast drops it: 2.7 is reported as 2.
int CameraGetAnalogGain(CameraHandle h, int* gain)
{
    bus().log(QStringLiteral("CameraGetAnalogGain %1").arg(who(h)));
    auto s = bus().alive(h);
    if (!s || !gain)
        return MV_STATUS_DEVICE_LOST;
    *gain = static_cast<int>(bus().device(s->device).gain);
    return MV_STATUS_SUCCESS;
}

// Not stored in the device, unlike the sharpness of the other camera library's functions; the same
// goes for contrast and gamma below.
int CameraSetSharpness(CameraHandle h, int v)
{
    return simple(h, QStringLiteral("CameraSetSharpness %1 %2").arg(who(h)).arg(v));
}

int CameraSetContrast(CameraHandle h, int v)
{
    return simple(h, QStringLiteral("CameraSetContrast %1 %2").arg(who(h)).arg(v));
}

int CameraSetGamma(CameraHandle h, int v)
{
    return simple(h, QStringLiteral("CameraSetGamma %1 %2").arg(who(h)).arg(v));
}

int CameraSetMirror(CameraHandle h, int direction, int enable)
{
    return simple(h, QStringLiteral("CameraSetMirror %1 %2 %3").arg(who(h)).arg(direction).arg(enable));
}

int CameraSetOnceWB(CameraHandle h)
{
    return simple(h, QStringLiteral("CameraSetOnceWB %1").arg(who(h)));
}

int CameraSetTriggerMode(CameraHandle h, int mode)
{
    bus().log(QStringLiteral("CameraSetTriggerMode %1 %2").arg(who(h)).arg(mode));
    auto s = bus().alive(h);
    if (!s)
        return MV_STATUS_DEVICE_LOST;
    {
        std::lock_guard<std::mutex> l(s->m);
        // Every mode except MV_TRIGGER_CONTINUOUS counts as triggered, so different trigger modes
        // are not told apart.
        s->triggerMode = mode != MV_TRIGGER_CONTINUOUS;
    }
    // Sent after the lock is released, so a woken thread can take the mutex at once.
    s->cv.notify_all();
    return MV_STATUS_SUCCESS;
}

// The buffer must hold 32 bytes: up to 31 characters and the final zero. The level is not used, so
// each level gives the same serial.
int CameraReadSN(CameraHandle h, unsigned char* serial, int level)
{
    auto s = bus().alive(h);
    if (!s || !serial)
        return MV_STATUS_DEVICE_LOST;
    const QByteArray b = bus().device(s->device).serial.toLatin1().left(31);
    std::memcpy(serial, b.constData(), size_t(b.size()));
    serial[b.size()] = 0;
    return MV_STATUS_SUCCESS;
}
