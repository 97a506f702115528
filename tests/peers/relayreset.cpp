/*
 * Runs one blocking connection per object: the constructor starts it, the destructor waits for it,
 * and the atomics carry the byte count and the outcome to other threads meanwhile.
 */
#include "relayreset.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// m_thread is declared last in the class, so the atomics exist before run() touches them.
ResettingRelay::ResettingRelay(quint16 port, qint64 resetAfter)
    : m_thread([this, port, resetAfter] { run(port, resetAfter); })
{}

ResettingRelay::~ResettingRelay()
{
    m_thread.join();
}

void ResettingRelay::run(quint16 port, qint64 resetAfter)
{
    bool reset = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) {
        // A device that sends nothing does not hold the thread for ever.
        const timeval wait{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in device{};
        device.sin_family = AF_INET;
        device.sin_port = htons(port);
        device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&device), sizeof device) == 0) {
            std::vector<char> buffer(1 << 20);
            while (m_received < resetAfter) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                // 0 is an orderly close by the device, below 0 an error or the receive timeout;
                // either way m_reset stays false.
                if (n <= 0)
                    break;
                m_received += n;
            }
            if (m_received >= resetAfter) {
                const linger now{1, 0};
                reset = ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now) == 0;
            }
        } else {
            std::perror("relayreset: connect");
        }
        ::close(fd);
    }
    // Stored before m_ended, so a caller that sees ended() true reads the final wasReset().
    m_reset = reset;
    m_ended = true;
}
