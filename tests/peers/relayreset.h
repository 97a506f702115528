#pragma once
// A relay that crashes while a message comes in. It runs on a thread of its
// own, so that it reads while the device's thread is still writing: it
// connects to the link port on 127.0.0.1, takes the bytes as fast as the
// kernel hands them over, and once `resetAfter` bytes have come it closes
// with a TCP reset (a zero linger time), in the middle of the message.

#include <QtGlobal>

#include <atomic>
#include <thread>

class ResettingRelay
{
public:
    ResettingRelay(quint16 port, qint64 resetAfter);
    ~ResettingRelay();
    ResettingRelay(const ResettingRelay&) = delete;
    ResettingRelay& operator=(const ResettingRelay&) = delete;

    // The connection has ended (the thread returns at once); wasReset(): with
    // the reset, once `resetAfter` bytes had come.
    bool ended() const { return m_ended; }
    bool wasReset() const { return m_reset; }
    // Bytes taken before the end.
    qint64 received() const { return m_received; }

private:
    void run(quint16 port, qint64 resetAfter);

    std::atomic<qint64> m_received{0};
    std::atomic<bool> m_reset{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};
