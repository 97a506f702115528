#pragma once
// The buffers, masks and stores of one camera view that the ROI store and the
// detection engine read and write. The camera view derives from it; tests use
// it alone as a fixture.

#include <opencv2/core.hpp>

class CammerSingleton;

class ViewBuffers
{
public:
    virtual ~ViewBuffers() = default;

    int cameraIndex = 0;
    // Mask of each applied ROI (box size, 255 inside the shape) and of each edited ROI.
    cv::Mat roiMask[8][50];
    cv::Mat roiMaskEdit[8][50];
    CammerSingleton* pSingleton = nullptr;
    CammerSingleton* pSingletonEdit = nullptr;
};
