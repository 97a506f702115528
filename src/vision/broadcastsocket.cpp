/*
 * Opens two non-blocking UDP sockets that share one random local port, and sends and receives
 * broadcasts through them. The constructor runs Init, which either fills both descriptors or
 * leaves both at -1, so send and recv each test just their own. The destructor closes what Init
 * opened.
 */
#include "vision/broadcastsocket.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBindAttempts = 1000;
constexpr int kRecvWaitMs = 200;

int openBroadcastUdp()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

sockaddr_in makeAddr(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// Draws again until the port lies in 10001..65535: 10000 is rejected, 10001 is accepted.
uint16_t pickLocalPort()
{
    uint16_t port;
    do {
        port = uint16_t(std::rand() & 0xffff);
    } while (port <= 10000);
    return port;
}

} // namespace

CBroadcastSocket::CBroadcastSocket(uint32_t address, uint16_t remotePort)
    : m_LocalIp(address), m_Port(remotePort)
{
    Init();
}

CBroadcastSocket::~CBroadcastSocket()
{
    closeAll();
}

void CBroadcastSocket::closeAll()
{
    if (m_SendFd >= 0)
        ::close(m_SendFd);
    if (m_RecvFd >= 0)
        ::close(m_RecvFd);
    m_SendFd = m_RecvFd = -1;
}

void CBroadcastSocket::Init()
{
    int first = -1;
    int second = -1;
    // Closes whichever of the two is open and resets both, so the next attempt opens a fresh pair.
    auto drop = [&first, &second] {
        if (first >= 0)
            ::close(first);
        if (second >= 0)
            ::close(second);
        first = second = -1;
    };
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        if (first < 0) {
            first = openBroadcastUdp();
            second = openBroadcastUdp();
            if (first < 0 || second < 0) {
                drop();
                continue;
            }
        }
        const uint16_t port = pickLocalPort();
        sockaddr_in any = makeAddr(INADDR_BROADCAST, port);
        if (::bind(first, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0)
            continue; // same sockets, another port
        sockaddr_in local = makeAddr(m_LocalIp, port);
        // The first socket is bound by now and cannot be bound again, so a failure here discards
        // both instead of just changing the port.
        if (::bind(second, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            drop();
            continue;
        }
        // The members own the descriptors from here on; closeAll releases them.
        m_RecvFd = first;
        m_SendFd = second;
        break;
    }
    // When the last attempt failed at the first bind, a pair is still open here that no member
    // owns.
    if (m_RecvFd < 0)
        drop();
    m_DestAddr = makeAddr(INADDR_BROADCAST, m_Port);
}

int CBroadcastSocket::send(const void* data, int length)
{
    if (m_SendFd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::sendto(m_SendFd, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&m_DestAddr),
                     sizeof(m_DestAddr));
    } while (n < 0 && errno == EINTR);
    return int(n);
}

int CBroadcastSocket::recv(void* buffer, int size)
{
    if (m_RecvFd < 0)
        return -1;
    pollfd p{m_RecvFd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, kRecvWaitMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    // A datagram longer than `size` is cut to it. The socket can turn out empty in spite of poll,
    // which counts as nothing arrived.
    ssize_t n = ::recv(m_RecvFd, buffer, size_t(size), 0);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return int(n);
}
