#include "vision/viewbuffers.h"

#include "base/globals.h"
#include "vision/buffercarver.h"
#include "vision/imaging/imagingguard.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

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

unsigned char* ViewBuffers::ZeroSlot()
{
    // The largest buffer of a view is a 32-bit display image (4 bytes a pixel).
    return PageBuffer::SharedZero(size_t(std::max(gImageLen, 0)) * 4);
}

unsigned char* ViewBuffers::HoldSlot(unsigned char*& slot, size_t bytes)
{
    if (Held(slot))
        return slot;
    PageBuffer b(bytes);
    if (!b.data())
        return nullptr;
    slot = b.data();
    m_held.push_back(std::move(b));
    return slot;
}

size_t ViewBuffers::HeldBytes() const
{
    size_t n = m_frames.size();
    for (const PageBuffer& b : m_held)
        n += b.size();
    return n + m_secondWork.size();
}

unsigned char* ViewBuffers::WorkBufForWrite()
{
    if (!alignment.reads(pWorkBuf))
        return pWorkBuf;
    if (!m_otherWork && HoldsFrameBuffers()) {
        m_secondWork = PageBuffer(FrameBytes());
        m_otherWork = m_secondWork.data();
    }
    if (!m_otherWork) {
        alignment.complete();
        return pWorkBuf;
    }
    std::swap(pWorkBuf, m_otherWork);
    return pWorkBuf;
}

bool ViewBuffers::AllocateEngineBuffers(bool frames)
{
    if (!geometryUsable(gImageW, gImageH, gTempNum))
        return false;
    const size_t gray = size_t(gImageW) * size_t(gImageH);
    const size_t frame = gray * (gisColor ? 4 : 1);
    unsigned char* zero = PageBuffer::SharedZero(4 * gray);
    if (!zero)
        return false;
    PageBuffer frameStore;
    if (frames) {
        // work, aligned, gray (colour mode), defect mask
        frameStore = PageBuffer(2 * frame + (gisColor ? gray : 0) + gray);
        if (!frameStore.data())
            return false;
    }
    // Slot buffers taken for an earlier geometry stay until the view goes
    // (someone may still hold their address); the slots start empty again.
    // An alignment still open on the old aligned buffer ends with it.
    alignment.drop();
    m_secondWork = PageBuffer();
    m_otherWork = nullptr;
    m_frames = std::move(frameStore);
    BufferCarver carve(frames ? m_frames.data() : zero, frames);
    pWorkBuf = carve.take(frame);
    pAlignBuf = carve.take(frame);
    pGrayBuf = gisColor ? carve.take(gray) : nullptr;
    pDefectMask = carve.take(gray);
    for (int d = 0; d < kDetections; ++d) {
        pIgnoreMask[d] = zero;
        pTemplate[d].assign(size_t(gTempNum), zero);
        templateValid[d].assign(size_t(gTempNum), 0);
        validTemplates[d] = 0;
    }
    bufferW = gImageW;
    bufferH = gImageH;
    bufferColor = gisColor;
    bufferTemplates = gTempNum;
    return true;
}

unsigned char* ViewBuffers::TemplateForWrite(int d, int t)
{
    if (d < 0 || d >= kDetections || t < 0 || t >= int(pTemplate[d].size()) || bufferW < 1)
        return nullptr;
    return HoldSlot(pTemplate[d][size_t(t)], FrameBytes());
}

bool ViewBuffers::HoldsTemplate(int d, int t) const
{
    return d >= 0 && d < kDetections && t >= 0 && t < int(pTemplate[d].size()) && Held(pTemplate[d][size_t(t)]);
}

unsigned char* ViewBuffers::IgnoreMaskForWrite(int d)
{
    if (d < 0 || d >= kDetections || bufferW < 1)
        return nullptr;
    return HoldSlot(pIgnoreMask[d], GrayBytes());
}

bool ViewBuffers::HoldsIgnoreMask(int d) const
{
    return d >= 0 && d < kDetections && Held(pIgnoreMask[d]);
}
