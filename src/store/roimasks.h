#pragma once
// The masks of a camera's ROIs: for each detection and ROI slot the mask of
// the applied ROI (its box size, 255 inside the shape) and of the edited one.
// The ROI store fills the applied masks when it loads; the camera view holds
// them (through ViewBuffers) and the engine reads them.

#include <opencv2/core.hpp>

class RoiMasks
{
public:
    RoiMasks() = default;
    virtual ~RoiMasks() = default;

    cv::Mat roiMask[8][50];
    cv::Mat roiMaskEdit[8][50];
};
