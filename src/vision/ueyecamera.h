#pragma once
// The uEye backend of the camera view: live capture into an image memory of
// the SDK, which the acquisition thread compares with the frame buffer.

#include "platform/sdk_ueye.h"
#include "vision/cameradevice.h"

class UEyeCamera : public CameraDevice
{
public:
    explicit UEyeCamera(CammerWidget& view);

    int kind() const override;
    bool open(const QByteArray& serial) override;
    void start() override;
    void stop() override;
    void close() override;
    void setExposeTime(int ms, bool autoExpose, bool autoWdr) override;
    void setAdjustPlus(int gain) override;
    void setGamma(int gamma) override;
    void setCaptureSpeed(int speed) override;
    void takeFrame() override;
    QByteArray serial(int* status) const override;

    HIDS handle() const { return m_handle; }

private:
    CammerWidget& m_view;
    HIDS m_handle = 0;
    char* m_imageMem = nullptr; // null after close
    int m_memId = 0;
    int m_colorMode = 0;
    int m_bitsPerPixel = 0;
    bool m_sizeOk = false; // the camera took the view's image size
};
