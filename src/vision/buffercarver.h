#pragma once
// Cuts one buffer into the consecutive pieces a view's frame buffers take,
// in the order they are taken. Over a shared view (`own` false, the
// process's shared zero view) every piece is the start of that view, so
// each reads as zeros and the pieces together take no more than the largest.
//
//   BufferCarver carve(storage.data(), true);
//   pWorkBuf = carve.take(frame);
//   pGrayBuf = carve.take(gray);

#include <cstddef>

class BufferCarver
{
public:
    BufferCarver(unsigned char* start, bool own) : m_next(start), m_own(own) {}

    // The next piece of `bytes` bytes.
    unsigned char* take(size_t bytes)
    {
        unsigned char* piece = m_next;
        if (m_own)
            m_next += bytes;
        return piece;
    }

private:
    unsigned char* m_next;
    const bool m_own;
};
