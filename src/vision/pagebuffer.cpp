#include "vision/pagebuffer.h"

#include <glog/logging.h>

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct ZeroView {
    unsigned char* data;
    size_t size;
};

std::mutex& zeroLock()
{
    static std::mutex m;
    return m;
}

// Every zero view made so far; they live as long as the process, since slots
// may point into any of them.
std::vector<ZeroView>& zeroViews()
{
    static std::vector<ZeroView> v;
    return v;
}

unsigned char* mapZero(size_t bytes, int protection)
{
    void* p = ::mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

} // namespace

PageBuffer::PageBuffer(size_t bytes)
{
    if (bytes == 0)
        return;
    m_data = mapZero(bytes, PROT_READ | PROT_WRITE);
    if (!m_data) {
        LOG(ERROR) << "buffer of " << bytes << " bytes could not be mapped";
        return;
    }
    m_size = bytes;
}

PageBuffer::~PageBuffer()
{
    release();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void PageBuffer::release()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

unsigned char* PageBuffer::SharedZero(size_t bytes)
{
    std::lock_guard<std::mutex> lock(zeroLock());
    auto& views = zeroViews();
    if (!views.empty() && views.back().size >= bytes)
        return views.back().data;
    // Room for a few frame sizes at once: the largest view asked for so far,
    // at least 64 MiB of address space (no memory: every page is the
    // kernel's zero page).
    size_t size = std::max(bytes, size_t(64) << 20);
    if (!views.empty())
        size = std::max(size, 2 * views.back().size);
    unsigned char* p = mapZero(size, PROT_READ);
    if (!p) {
        LOG(ERROR) << "zero view of " << size << " bytes could not be mapped";
        return views.empty() || views.back().size < bytes ? nullptr : views.back().data;
    }
    views.push_back({p, size});
    return p;
}

bool PageBuffer::IsSharedZero(const unsigned char* p)
{
    if (!p)
        return false;
    std::lock_guard<std::mutex> lock(zeroLock());
    for (const ZeroView& v : zeroViews())
        if (p >= v.data && p < v.data + v.size)
            return true;
    return false;
}
