#pragma once
// The Hikvision backend of the camera view: frames arrive through the SDK's
// callback (CammerWidget::ImageCallBack, registered with the view), which
// hands them to frameArrived; the acquisition thread takes nothing.

#include "platform/sdk_hikvision.h"
#include "vision/cameradevice.h"

class HikvisionCamera : public CameraDevice
{
public:
    explicit HikvisionCamera(CammerWidget& view);

    int kind() const override;
    bool open(const QByteArray& serial) override;
    void start() override;
    void stop() override;
    void close() override;
    void changeTrigger(bool external) override;
    void setExposeTime(int ms, bool autoExpose, bool autoWdr) override;
    void setAdjustPlus(int gain) override;
    void setSharp(int sharp) override;
    void setGamma(int gamma) override;
    void setWhiteBalance() override;
    bool hasDefaults() const override { return true; }
    void loadDefaults() override;
    void readBack(CameraReadBack& values) override;
    QByteArray serial(int* status) const override;

    // One frame from the SDK's thread.
    void frameArrived(unsigned char* data, const MV_FRAME_OUT_INFO_& info);

    // The gDevList record the handle was created from.
    const MvccDeviceInfo* deviceInfo() const { return m_deviceInfo; }

private:
    void setPixelFormat();

    CammerWidget& m_view;
    void* m_handle = nullptr;
    MvccDeviceInfo* m_deviceInfo = nullptr;
    MvccConvertParam m_convert = {};
};
