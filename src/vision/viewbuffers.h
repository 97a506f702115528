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
//
// Memory follows what the device holds. Every pointer is valid for its full
// size from construction on and keeps its address for the run (pWorkBuf
// takes one of two, see WorkBufForWrite), but only
// these hold a buffer of their own:
//  - the frame buffers (work, aligned, gray, defect mask) of a view that may
//    be used; they are PageBuffers, whose pages are taken only when written;
//  - a template slot once its template exists: loaded from its file, the
//    synthetic base template, or written through TemplateForWrite();
//  - the ignore mask of a detection in use (d < gDNum, made by the view's
//    LoadIgnorePoint), or of any detection written through
//    IgnoreMaskForWrite().
// Every other slot, and the frame buffers of a view that is never used (see
// AllocateEngineBuffers), point into the process's shared zero view
// (PageBuffer::SharedZero): they read as zeros, exactly as the zero-filled
// buffers of old did, and take no memory. That view is read-only: code that
// writes a slot takes its buffer through the ...ForWrite() call first (it
// allocates on the first call and returns the same buffer after). A buffer,
// once held, is kept for the run: nothing is freed while a cycle may use it.

#include "vision/imaging/alignwarp.h"
#include "vision/pagebuffer.h"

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
    // With rotation correction the engine aligns pWorkBuf into pAlignBuf
    // only where it inspects and leaves the alignment open; whoever reads
    // pAlignBuf whole takes it through AlignedFrame(), which finishes it
    // (byte for byte what a whole-frame alignment gives). Whoever writes
    // pAlignBuf whole calls alignment.drop() first.
    // The open alignment reads pWorkBuf as it was aligned, without a copy, so
    // whoever puts a new frame into the working buffer (the camera hand-over,
    // a loaded test image) takes the buffer through WorkBufForWrite().
    imaging::DeferredAlign alignment;
    const unsigned char* AlignedFrame()
    {
        alignment.complete();
        return pAlignBuf;
    }
    // The working frame to write a new frame into. While the open alignment
    // still reads pWorkBuf, pWorkBuf moves to the view's second working
    // buffer (taken at the first need, then kept), and the alignment goes on
    // reading the frame it was given; without memory for that buffer the
    // alignment is completed first. So pWorkBuf takes one of two addresses.
    unsigned char* WorkBufForWrite();

    // Template slots per detection (gTempNum each, gColorLen bytes, slot 0 the
    // base template), their flags (1 = holds a template) and the number of
    // valid slots; the slot the view shows. A slot is read through
    // pTemplate and written through TemplateForWrite() (an empty slot is the
    // read-only shared zero view).
    std::vector<unsigned char*> pTemplate[8];
    std::vector<int> templateValid[8];
    int validTemplates[8] = {};
    int shownTemplate = 0;

    // Ignore points per detection (gImageLen bytes, 255 = ignore); written
    // through IgnoreMaskForWrite() unless the detection is in use.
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

    // Records the current frame geometry and makes the work, aligned, gray
    // (colour mode) and defect-mask buffers for it, zero, when `frames` is
    // true; with `frames` false (a view that is never used) they point into
    // the shared zero view and the engine leaves the view alone. Template
    // slots (gTempNum per detection) and ignore masks start empty, template
    // flags 0. Returns false (and keeps nothing) when the geometry is unusable.
    bool AllocateEngineBuffers(bool frames = true);

    // True when the buffers were made for the current frame geometry.
    bool BuffersFitGeometry() const;
    // True when the work, aligned, gray and defect buffers are the view's own.
    bool HoldsFrameBuffers() const { return m_frames.data() != nullptr; }

    // Template slot t of detection d as a writable buffer of FrameBytes(),
    // taken on the first call (zero); null for a slot that does not exist.
    unsigned char* TemplateForWrite(int d, int t);
    // True when template slot t of detection d holds a buffer of its own.
    bool HoldsTemplate(int d, int t) const;
    // The ignore mask of detection d as a writable buffer of GrayBytes(),
    // taken on the first call (zero); null for a detection out of range.
    unsigned char* IgnoreMaskForWrite(int d);
    bool HoldsIgnoreMask(int d) const;

    // Bytes of the buffers the view holds (their pages are taken only when
    // written; for tests and figures).
    virtual size_t HeldBytes() const;

    // Bytes of one frame buffer and of one 8-bit image for the recorded geometry.
    size_t FrameBytes() const;
    size_t GrayBytes() const;

protected:
    // True when `p` is a buffer of the view's own (not null, not the shared zero view).
    static bool Held(const unsigned char* p) { return p && !PageBuffer::IsSharedZero(p); }
    // Points `slot` at a new zero buffer of `bytes` unless it holds one
    // already; returns the slot's buffer, null when no memory could be had.
    unsigned char* HoldSlot(unsigned char*& slot, size_t bytes);
    // The shared zero view, large enough for every buffer of the geometry.
    static unsigned char* ZeroSlot();

private:
    PageBuffer m_frames;                  // work, aligned, gray, defect
    PageBuffer m_secondWork;              // the other working buffer, once needed
    unsigned char* m_otherWork = nullptr; // the working buffer pWorkBuf is not
    std::vector<PageBuffer> m_held;       // slot buffers, kept for the view's life
};
