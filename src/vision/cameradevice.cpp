/*
 * Maps a camera kind to a new SDK backend built on the given view; the caller owns the result and
 * has to handle null for other kinds.
 */
#include "vision/cameradevice.h"

#include "base/types.h"
#include "vision/hikvisioncamera.h"
#include "vision/mindvisioncamera.h"
#include "vision/ueyecamera.h"

std::unique_ptr<CameraDevice> CameraDevice::create(int kind, CammerWidget& view)
{
    switch (kind) {
    case CameraKind::UEye:
        return std::make_unique<UEyeCamera>(view);
    case CameraKind::MindVision:
        return std::make_unique<MindVisionCamera>(view);
    case CameraKind::Hikvision:
        return std::make_unique<HikvisionCamera>(view);
    default:
        return nullptr;
    }
}
