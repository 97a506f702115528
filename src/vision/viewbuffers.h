#pragma once
// The buffers, masks and stores of one camera view that the ROI store and the
// detection engine read and write. The camera view derives from it; tests use
// it alone as a fixture.
//
// Buffers are plain byte pointers as the camera view and the camera threads
// use them. AllocateEngineBuffers() makes the ones the engine works on from
// the frame geometry (gImageW, gImageH, gisColor, gTempNum) and records that
// geometry in bufferW / bufferH / bufferColor / bufferTemplates; the engine
// refuses to touch buffers whose recorded geometry differs from the current
// one, so a view built for another frame size never leads to a read past the
// end of a buffer.

#include "store/roimasks.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

class CammerSingleton;

class ViewBuffers : public RoiMasks
{
public:
    static constexpr int kDetections = 8;
    static constexpr int kRois = 50;
    static constexpr int kBlobEntries = 100; // entry 0 holds the count, 1..99 boxes

    ViewBuffers() = default;
    ~ViewBuffers() override = default;
    ViewBuffers(const ViewBuffers&) = delete;
    ViewBuffers& operator=(const ViewBuffers&) = delete;

    int cameraIndex = 0;
    // The ROI masks (roiMask, roiMaskEdit) come with RoiMasks.
    CammerSingleton* pSingleton = nullptr;
    CammerSingleton* pSingletonEdit = nullptr;

    // Frames: the working frame the cycle copied in, the frame aligned with the
    // base template (gColorLen bytes each), and in colour mode the gray or hue
    // conversion that is inspected (gImageLen bytes; null in gray mode).
    unsigned char* pWorkBuf = nullptr;
    unsigned char* pAlignBuf = nullptr;
    unsigned char* pGrayBuf = nullptr;

    // Template slots per detection (gTempNum each, gColorLen bytes, slot 0 the
    // base template), their flags (1 = holds a template) and the number of
    // valid slots; the slot the view shows.
    std::vector<unsigned char*> pTemplate[8];
    std::vector<int> templateValid[8];
    int validTemplates[8] = {};
    int shownTemplate = 0;

    // Ignore points per detection (gImageLen bytes, 255 = ignore).
    unsigned char* pIgnoreMask[8] = {};

    // Results of the last inspection (written by CammerRecong::Run / RunTest).
    bool resultOk = true;                       // camera result of the last detection run
    bool roiOk[8][50] = {};                     // per ROI, 1 OK
    int32_t roiMeasure[8][50] = {};             // area sum, blob count or score
    // Per ROI: roiBlobRects[d][j][0][0] = n boxes stored (0..99); entries 1..n
    // are left, top, right + 1, bottom + 1 in image pixels.
    int32_t roiBlobRects[8][50][100][4] = {};
    unsigned char* pDefectMask = nullptr;       // gImageLen bytes, non-zero = defect pixel
    bool showTestResult = false;                // a preview of the selected ROI is ready
    int selectedRoi = -1;

    // Geometry the buffers above were made for (0 = none).
    int bufferW = 0;
    int bufferH = 0;
    bool bufferColor = false;
    int bufferTemplates = 0;

    // Asks the view to repaint (the camera view calls QWidget::update()).
    virtual void RequestRepaint() {}

    // Makes the work, aligned, gray (colour mode), defect-mask, ignore-mask and
    // template buffers from the current frame geometry, all zeroed, template
    // flags 0; returns false (and keeps nothing) when the geometry is unusable.
    bool AllocateEngineBuffers();

    // True when the buffers were made for the current frame geometry.
    bool BuffersFitGeometry() const;

    // Bytes of one frame buffer and of one 8-bit image for the recorded geometry.
    size_t FrameBytes() const;
    size_t GrayBytes() const;

private:
    std::vector<unsigned char> m_storage;
};
