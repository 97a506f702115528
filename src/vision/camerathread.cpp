/*
 * Polls the owner for frames until running is cleared.
 */
#include "vision/camerathread.h"

#include "vision/cammerwidget.h"

CameraThread::CameraThread(CammerWidget* owner) : owner(owner) {}

void CameraThread::run()
{
    // Set running before start(), or the thread may end at once.
    if (!running)
        return;
    for (;;) {
        owner->TakeFrame();
        msleep(10);
        if (!running)
            break;
    }
}
