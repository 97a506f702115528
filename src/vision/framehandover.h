#pragma once
// The frame hand-over: the one way a camera's frames enter its view, from the
// acquisition thread or an SDK's frame callback. The frame buffer and the
// camera's new-frame flag change only together, under pMutex, so the cycle
// never sees a half-written frame. There is no queue: a frame the cycle has
// not taken yet is overwritten by the next one; each frame delivered is
// counted (the frame watch's sign of life).

#include "base/globals.h"
#include "vision/cammerwidget.h"

#include <QMutexLocker>

#include <cstring>

// Under pMutex, `write(frame buffer)` writes one whole frame into the view's
// frame buffer; when it reports success the new-frame flag is raised.
template <typename Write>
void HandOverFrame(CammerWidget& view, Write&& write)
{
    QMutexLocker lock(pMutex);
    if (write(view.pFrameBuf)) {
        isImageFill[view.cameraIndex] = true;
        ++gFrameDeliveries[view.cameraIndex];
    }
}

// The frame is `bytes` bytes at `frame`, copied as they are.
inline void HandOverFrame(CammerWidget& view, const unsigned char* frame, size_t bytes)
{
    HandOverFrame(view, [frame, bytes](unsigned char* buffer) {
        std::memcpy(buffer, frame, bytes);
        return true;
    });
}
