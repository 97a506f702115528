#pragma once
// Frame-sized memory that costs nothing until it is written.
//
// A PageBuffer is one private anonymous mapping: the kernel hands out its
// pages zero-filled on the first write to each, so making a buffer neither
// zero-fills nor takes memory, and a buffer that is only read (or never
// touched) stays free. The address never changes while the buffer lives.
//
// SharedZero() is one read-only mapping for the whole process: every slot
// that holds no buffer of its own points there, so reading such a slot gives
// zeros, as a freshly zeroed buffer did, and costs no memory at all. A write
// through it faults at once instead of changing what every other empty slot
// reads; writers take a slot's own buffer first (ViewBuffers::TemplateForWrite
// and its siblings).

#include <cstddef>

class PageBuffer
{
public:
    PageBuffer() = default;
    // `bytes` zero bytes; data() is null when the mapping fails.
    explicit PageBuffer(size_t bytes);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

    // At least `bytes` zero bytes that must only be read; never null for a
    // size the process can map. Earlier, smaller views stay valid.
    static unsigned char* SharedZero(size_t bytes);
    // True when `p` lies in a shared zero view.
    static bool IsSharedZero(const unsigned char* p);

private:
    void release();

    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};
