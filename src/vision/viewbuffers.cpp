#include "vision/viewbuffers.h"

#include "base/globals.h"

#include <cstring>
#include <limits>

namespace {

// Template slots per detection are bounded so that a bad count cannot ask for
// an absurd amount of memory.
constexpr int kMaxTemplateSlots = 64;

bool geometryUsable(int w, int h, int templates)
{
    if (w < 1 || h < 1 || templates < 1 || templates > kMaxTemplateSlots)
        return false;
    // A 32-bit frame of w x h must fit an int (gColorLen).
    return int64_t(w) * int64_t(h) * 4 <= std::numeric_limits<int>::max();
}

} // namespace

size_t ViewBuffers::GrayBytes() const
{
    return size_t(bufferW) * size_t(bufferH);
}

size_t ViewBuffers::FrameBytes() const
{
    return GrayBytes() * (bufferColor ? 4 : 1);
}

bool ViewBuffers::BuffersFitGeometry() const
{
    return bufferW > 0 && bufferW == gImageW && bufferH == gImageH && bufferColor == gisColor
        && bufferTemplates > 0;
}

bool ViewBuffers::AllocateEngineBuffers()
{
    if (!geometryUsable(gImageW, gImageH, gTempNum))
        return false;
    const size_t gray = size_t(gImageW) * size_t(gImageH);
    const size_t frame = gray * (gisColor ? 4 : 1);
    // work, aligned, gray, defect mask, 8 ignore masks, 8 x gTempNum templates
    const size_t total = 2 * frame + (gisColor ? gray : 0) + gray + 8 * gray + size_t(8 * gTempNum) * frame;
    std::vector<unsigned char> storage;
    try {
        storage.assign(total, 0);
    } catch (...) {
        return false;
    }
    m_storage.swap(storage);
    unsigned char* p = m_storage.data();
    auto take = [&p](size_t n) {
        unsigned char* q = p;
        p += n;
        return q;
    };
    pWorkBuf = take(frame);
    pAlignBuf = take(frame);
    pGrayBuf = gisColor ? take(gray) : nullptr;
    pDefectMask = take(gray);
    for (int d = 0; d < kDetections; ++d)
        pIgnoreMask[d] = take(gray);
    for (int d = 0; d < kDetections; ++d) {
        pTemplate[d].assign(size_t(gTempNum), nullptr);
        for (int t = 0; t < gTempNum; ++t)
            pTemplate[d][size_t(t)] = take(frame);
        templateValid[d].assign(size_t(gTempNum), 0);
        validTemplates[d] = 0;
    }
    bufferW = gImageW;
    bufferH = gImageH;
    bufferColor = gisColor;
    bufferTemplates = gTempNum;
    return true;
}
