#pragma once
// The MindVision backend of the camera view: the acquisition thread gets each
// frame from the SDK, processes it into the view's processing buffer and
// hands it over.

#include "platform/sdk_mindvision.h"
#include "vision/cameradevice.h"

class MindVisionCamera : public CameraDevice
{
public:
    explicit MindVisionCamera(CammerWidget& view);

    int kind() const override;
    bool open(const QByteArray& serial) override;
    void start() override;
    void stop() override;
    void close() override;
    void changeTrigger(bool external) override;
    void setExposeTime(int ms, bool autoExpose, bool autoWdr) override;
    void setAdjustPlus(int gain) override;
    void setSharp(int sharp) override;
    void setContrast(int contrast) override;
    void setGamma(int gamma) override;
    void setHMirror(bool on) override;
    void setVMirror(bool on) override;
    void setWhiteBalance() override;
    void setCaptureSpeed(int speed) override;
    void takeFrame() override;
    QByteArray serial(int* status) const override;

    // Valid when > 0.
    CameraHandle handle() const { return m_handle; }

private:
    void setOutputFormat();

    CammerWidget& m_view;
    CameraHandle m_handle = 0;
    unsigned char* m_rawBuffer = nullptr; // handed out per frame
    MvFrameHead m_frameHead = {};
};
