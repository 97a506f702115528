#pragma once
// One camera as its camera view drives it, through the SDK of the run: one
// backend per camera kind (UEyeCamera, MindVisionCamera, HikvisionCamera),
// chosen by gCameraID when the view opens its camera. The view keeps the
// order of the steps and reads each setting's value; a backend turns a step
// into its SDK's calls and holds the SDK's handles. A step that an SDK has no
// call for does nothing (the defaults below).
//
// GUI thread, except takeFrame (the view's acquisition thread) and the frame
// callbacks a backend registers with its SDK.

#include <QByteArray>

#include <cstdint>
#include <memory>

class CammerWidget;

// The camera's own values after loading its defaults, in the settings' units;
// a value the camera does not report stays as it was.
struct CameraReadBack {
    int32_t exposeTime;
    int32_t adjustPlus;
    int32_t sharp;
    int32_t gamma;
};

class CameraDevice
{
public:
    virtual ~CameraDevice() = default;

    // The backend of camera kind `kind` (CameraKind) for `view`; null for
    // CameraKind::None (pictures come from stored files) and unknown kinds.
    static std::unique_ptr<CameraDevice> create(int kind, CammerWidget& view);

    virtual int kind() const = 0;
    // Opens and configures the camera bound to `serial` (a text shorter than
    // 9 characters binds the camera at the view's place in the SDK's list);
    // false when no camera opened.
    virtual bool open(const QByteArray& serial) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Releases the camera; the acquisition thread has ended.
    virtual void close() = 0;

    virtual void changeTrigger(bool external) {}
    // Exposure in milliseconds.
    virtual void setExposeTime(int ms, bool autoExpose, bool autoWdr) {}
    virtual void setAdjustPlus(int gain) {}
    virtual void setSharp(int sharp) {}
    virtual void setContrast(int contrast) {}
    virtual void setGamma(int gamma) {}
    virtual void setHMirror(bool on) {}
    virtual void setVMirror(bool on) {}
    // One-shot white balance.
    virtual void setWhiteBalance() {}
    virtual void setCaptureSpeed(int speed) {}

    // The camera keeps a default set of settings: loadDefaults reloads it
    // (acquisition stopped), readBack reads the values it set.
    virtual bool hasDefaults() const { return false; }
    virtual void loadDefaults() {}
    virtual void readBack(CameraReadBack& values) {}

    // One pass of the acquisition thread: takes a new frame, if any, into the
    // view (cameras that deliver through a callback take nothing here).
    virtual void takeFrame() {}

    // The serial of the open camera as the binding keeps it (empty when it
    // cannot be read); *status the SDK's result of the read (0 read).
    virtual QByteArray serial(int* status) const = 0;
};
