// Memory of the ROI store: a store is mostly room (8 detections x 50 ROIs,
// each polygon slot with room for 8096 points) that a device never fills.
// Each heap store is one private anonymous mapping; after construction the
// pages that hold only zeros are handed back to the kernel, which gives a
// zero page again on the next read or write, so the store's contents are
// unchanged and only the ROIs loaded or edited take memory.

#include "store/cammersingleton.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <set>

namespace {

std::mutex& mappingLock()
{
    static std::mutex m;
    return m;
}

// Stores made by operator new; only their pages are handed back.
std::set<const void*>& mappings()
{
    static std::set<const void*> s;
    return s;
}

bool isMapped(const void* p)
{
    std::lock_guard<std::mutex> lock(mappingLock());
    return mappings().count(p) != 0;
}

bool zeroPage(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; i += sizeof(uint64_t))
        if (*reinterpret_cast<const uint64_t*>(p + i))
            return false;
    return true;
}

// Hands back every page of [p, p + bytes) that holds only zeros (p is the
// start of a mapping, so page aligned).
void releaseZeroPages(void* p, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    unsigned char* base = static_cast<unsigned char*>(p);
    size_t runStart = 0, runLength = 0;
    for (size_t off = 0; off + page <= bytes; off += page) {
        if (zeroPage(base + off, page)) {
            if (runLength == 0)
                runStart = off;
            runLength += page;
            continue;
        }
        if (runLength)
            madvise(base + runStart, runLength, MADV_DONTNEED);
        runLength = 0;
    }
    if (runLength)
        madvise(base + runStart, runLength, MADV_DONTNEED);
}

} // namespace

void* CammerSingleton::operator new(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(mappingLock());
    mappings().insert(p);
    return p;
}

void CammerSingleton::operator delete(void* p, size_t bytes) noexcept
{
    if (!p)
        return;
    {
        std::lock_guard<std::mutex> lock(mappingLock());
        mappings().erase(p);
    }
    munmap(p, bytes);
}

CammerSingleton::CammerSingleton(int camera) : cameraIndex(camera)
{
    // A new store is mostly zeros (room for points): those pages go back.
    if (isMapped(this))
        releaseZeroPages(this, sizeof(CammerSingleton));
}
