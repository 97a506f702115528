#pragma once
// The acquisition thread of one opened camera: every 10 ms it lets its view
// take a new frame (uEye and MindVision; Hikvision frames arrive through the
// SDK's callback and the thread only idles).

#include <QThread>

#include <atomic>

class CammerWidget;

class CameraThread : public QThread
{
public:
    explicit CameraThread(CammerWidget* owner);

    CammerWidget* owner;
    // Written by the GUI thread; the thread ends after the pass that finds it false.
    std::atomic<bool> running{false};

protected:
    void run() override;
};
