/*
 * Probes an address by broadcasting one ARP request on a raw packet socket bound to the named
 * interface, then reading frames until a matching reply comes or the time budget runs out. The
 * result starts at 1 only if the whole request was sent, and drops to 0 on a reply or an error, so
 * a failed probe does not pass for a free address.
 */
#include "vision/arpping.h"

#include "vision/gvcpframes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr uint32_t kReplyBudgetMs = 1000;
}

uint32_t GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The 32-bit count wraps after about 49.7 days. Unsigned subtraction of two readings still
    // gives the right gap: 5 - 4294967290 is 11.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

int arpping(uint32_t probed, uint32_t sender, const uint8_t* mac, const char* interfaceName)
{
    if (!mac || !interfaceName)
        return -1;
    const unsigned ifindex = if_nametoindex(interfaceName);
    if (ifindex == 0)
        return -1;
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd < 0)
        return -1;
    int on = 1;
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(ETH_P_ARP);
    ll.sll_ifindex = int(ifindex);
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0
        || ::bind(fd, reinterpret_cast<sockaddr*>(&ll), sizeof(ll)) != 0) {
        ::close(fd);
        return -1;
    }

    const ArpRequest req = EncodeArpRequest(mac, sender, probed);
    sockaddr_ll to = ll;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xff, 6);
    const bool sent = ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to))
        == ssize_t(req.size());
    int result = sent ? 1 : 0;

    // The reply budget runs on the millisecond clock: a whole-second count
    // could end the wait right after the request and call a taken address free.
    const uint32_t start = GetTickCount();
    while (result == 1) {
        // Recomputed on each pass, so other ARP traffic or an interrupted call cannot stretch the
        // wait: 300 ms in, poll gets 700.
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= kReplyBudgetMs)
            break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(kReplyBudgetMs - elapsed));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            result = 0;
            break;
        }
        // A timeout goes back to the budget check, which ends the loop with result still 1.
        if (r == 0)
            continue;
        uint8_t frame[1600];
        std::memset(frame, 0, sizeof(frame));
        const ssize_t n = ::recv(fd, frame, sizeof(frame), 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            result = 0;
            break;
        }
        if (IsArpReplyFor(frame, int(n), mac, probed))
            result = 0;
    }
    ::close(fd);
    return result;
}
