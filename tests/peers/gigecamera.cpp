/*
 * Plays one GigE camera at Ethernet level. After open has bound the packet socket, run receives
 * frames, handleFrame sorts them into ARP and GVCP, and the handlers build complete answer frames
 * that leave through sendFrame. The current address in m_ip and m_mask starts from the
 * configuration and changes with an accepted force-IP, so later discovery and ARP answers follow
 * it. The free functions at the end check the network namespace and convert addresses and bytes
 * for the command line and the log.
 */
#include "gigecamera.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Network byte order, high byte first. The vector must already reach past at + 1, since nothing is
// grown here.
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x)
{
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}

uint16_t get16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// Ones' complement sum over 16-bit words, for an even length. The checksum field itself must be
// zero while this runs.
uint16_t ipChecksum(const uint8_t* p, int n)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < n; i += 2)
        sum += uint32_t((p[i] << 8) | p[i + 1]);
    // Carries are added back until none is left: 0x1A2B3 becomes 0xA2B4, and the result is 0x5D4B.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

// Longer text is cut at the field width and then has no closing zero; shorter text is ended by the
// zeros already in the buffer.
void putText(std::vector<uint8_t>& v, size_t at, size_t width, const std::string& s)
{
    std::memcpy(&v[at], s.data(), std::min(width, s.size()));
}

} // namespace

GigeCamera::GigeCamera(const GigeCameraConfig& config, Log log) : m_cfg(config), m_log(std::move(log))
{
    // The live address is a copy, so a force-IP leaves the configured one untouched.
    std::memcpy(m_ip, config.ip, 4);
    std::memcpy(m_mask, config.mask, 4);
}

GigeCamera::~GigeCamera()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool GigeCamera::open(std::string* error)
{
    m_ifindex = int(if_nametoindex(m_cfg.interfaceName.c_str()));
    if (m_ifindex == 0) {
        *error = "no interface " + m_cfg.interfaceName;
        return false;
    }
    // A raw packet socket delivers and expects the Ethernet header too, so all offsets below count
    // from the destination MAC. Opening it needs the raw network privilege.
    m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_fd < 0) {
        *error = std::string("packet socket: ") + std::strerror(errno);
        return false;
    }
    // Without the bind the socket would receive from every interface of the namespace.
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(ETH_P_ALL);
    ll.sll_ifindex = m_ifindex;
    // On failure the descriptor stays in m_fd and the destructor closes it.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&ll), sizeof(ll)) != 0) {
        *error = std::string("bind: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void GigeCamera::run(const std::atomic<bool>& stop)
{
    uint8_t frame[2048];
    while (!stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The timeout bounds how long a stop request can go unnoticed; a timeout or an interrupted
        // wait just goes round again.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        sockaddr_ll from{};
        socklen_t len = sizeof(from);
        const ssize_t n = ::recvfrom(m_fd, frame, sizeof(frame), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // A socket for all protocols also sees frames this host sends, which must not be taken for
        // requests.
        if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        handleFrame(frame, int(n));
    }
}

void GigeCamera::handleFrame(const uint8_t* f, int n)
{
    if (n < 14)
        return;
    const uint16_t type = get16(f + 12);
    if (type == ETH_P_ARP) {
        handleArp(f, n);
        return;
    }
    if (type != ETH_P_IP || n < 14 + 20)
        return;
    const uint8_t* ip = f + 14;
    // The header length counts 32-bit words, so 5 means 20 bytes; options move the UDP header
    // further back.
    const int ihl = (ip[0] & 0x0f) * 4;
    if ((ip[0] >> 4) != 4 || ip[9] != IPPROTO_UDP || n < 14 + ihl + 8)
        return;
    const uint8_t* udp = ip + ihl;
    // 3956 is the GVCP port.
    if (get16(udp + 2) != 3956)
        return;
    const int udpLen = get16(udp + 4);
    // Short Ethernet frames are padded, so the UDP length decides: a bare 8-byte request in a
    // 60-byte frame leaves 18 bytes after the headers, but 8 are passed on. The received size caps
    // a length field that claims too much.
    const int payloadLen = std::min(udpLen - 8, n - 14 - ihl - 8);
    if (payloadLen > 0)
        handleGvcp(udp + 8, payloadLen, get16(udp));
}

void GigeCamera::handleArp(const uint8_t* f, int n)
{
    // 42 bytes are the Ethernet header plus an IPv4 ARP packet; operation 1 is a request.
    if (n < 42 || get16(f + 20) != 1)
        return;
    // Logged before the decision, so requests left unanswered show up as well.
    m_log("arp", std::vector<uint8_t>(f, f + n));
    const uint8_t* target = f + 38;
    bool answer = std::memcmp(target, m_ip, 4) == 0;
    // Only requests for foreign addresses use up the allowance. With arpAnswers 2 the first two
    // are answered and later ones meet silence; a negative value sets no limit.
    if (!answer && (m_cfg.arpAnswers < 0 || m_arpAnswered < m_cfg.arpAnswers)) {
        ++m_arpAnswered;
        answer = true;
    }
    if (!answer)
        return;
    std::vector<uint8_t> r(42, 0);
    std::memcpy(&r[0], f + 6, 6); // to the requester
    std::memcpy(&r[6], m_cfg.mac, 6);
    put16(r, 12, ETH_P_ARP);
    put16(r, 14, 1);
    put16(r, 16, ETH_P_IP);
    r[18] = 6;
    r[19] = 4;
    put16(r, 20, 2);
    std::memcpy(&r[22], m_cfg.mac, 6);
    std::memcpy(&r[28], target, 4); // "I am the probed address"
    std::memcpy(&r[32], f + 22, 6); // requester's MAC
    std::memcpy(&r[38], f + 28, 4); // requester's address
    sendFrame(r);
}

void GigeCamera::handleGvcp(const uint8_t* p, int n, uint16_t srcPort)
{
    // The header takes 8 bytes: key 0x42, flags, command, payload length and request id.
    if (n < 8 || p[0] != 0x42)
        return;
    const uint16_t cmd = get16(p + 2);
    const uint16_t id = get16(p + 6);
    const std::vector<uint8_t> datagram(p, p + n);
    if (cmd == 0x0002) {
        m_log("discovery", datagram);
        // 8 header bytes and 248 of payload; fields not set below stay zero. The request id is
        // echoed so that the host can match the answer.
        std::vector<uint8_t> a(256, 0);
        put16(a, 0, 0);
        put16(a, 2, 0x0003);
        put16(a, 4, 248);
        put16(a, 6, id);
        put16(a, 8, 1);
        put16(a, 10, 2);
        a[12] = 0x80;
        a[15] = 0x01;
        std::memcpy(&a[18], m_cfg.mac, 6);
        a[27] = 0x07; // persistent, DHCP, LLA supported
        a[31] = 0x05; // current: persistent + LLA
        std::memcpy(&a[44], m_ip, 4);
        std::memcpy(&a[60], m_mask, 4);
        putText(a, 80, 32, "Simulated Imaging");
        putText(a, 112, 32, "SIM-GE130");
        putText(a, 144, 32, "1.0");
        putText(a, 176, 48, m_cfg.manufacturerInfo);
        putText(a, 224, 16, "SIM0001");
        // Duplication takes effect only in mode Ok; the short form of mode Broken ends after 200
        // bytes.
        sendAck(m_cfg.discoveryAck, srcPort, a, 200, m_cfg.duplicateDiscovery ? 2 : 1);
        return;
    }
    if (cmd == 0xF008) {
        m_log("forceip", datagram);
        // The request names its camera by MAC, and one for another camera is logged but not
        // answered. The length check covers the fields read, which end at byte 21.
        if (n < 28 || std::memcmp(p + 8, m_cfg.mac, 6) != 0)
            return;
        std::vector<uint8_t> a(8, 0);
        put16(a, 2, 0xF009);
        put16(a, 6, id);
        // The other modes keep the old address, even though Error and Broken do send something.
        // The change comes before the acknowledge, which therefore already carries the new source
        // address.
        if (m_cfg.forceIpAck == GigeCameraConfig::AckMode::Ok) {
            std::memcpy(m_ip, p + 14, 4);
            std::memcpy(m_mask, p + 18, 4);
            m_log("address", std::vector<uint8_t>(p + 14, p + 22));
        }
        // A short length of 6 cuts the 8-byte acknowledge just before its request id.
        sendAck(m_cfg.forceIpAck, srcPort, a, 6, 1);
    }
}

// The acknowledge is taken by value because two modes alter it before sending.
void GigeCamera::sendAck(GigeCameraConfig::AckMode mode, uint16_t dstPort, std::vector<uint8_t> ack, size_t shortLength,
                         int copies)
{
    switch (mode) {
    case GigeCameraConfig::AckMode::Ok:
        for (int i = 0; i < copies; ++i)
            sendUdpBroadcast(dstPort, ack);
        break;
    case GigeCameraConfig::AckMode::None:
        break;
    case GigeCameraConfig::AckMode::Error:
        put16(ack, 0, 0x8001);
        sendUdpBroadcast(dstPort, ack);
        break;
    case GigeCameraConfig::AckMode::Broken:
        sendUdpBroadcast(dstPort, std::vector<uint8_t>(ack.begin(), ack.begin() + long(shortLength)));
        // The second datagram is complete but answers the wrong request: id 7 becomes 8, and
        // 0xffff wraps to 0.
        put16(ack, 6, uint16_t(get16(&ack[6]) + 1));
        sendUdpBroadcast(dstPort, ack);
        break;
    }
}

void GigeCamera::sendUdpBroadcast(uint16_t dstPort, const std::vector<uint8_t>& payload)
{
    // A 256-byte acknowledge gives a UDP length of 264, an IP length of 284 and a frame of 298
    // bytes.
    const size_t udpLen = 8 + payload.size();
    const size_t ipLen = 20 + udpLen;
    std::vector<uint8_t> f(14 + ipLen, 0);
    // Ethernet and IP destination are both broadcast, so delivery does not depend on the host
    // sharing the camera's subnet.
    std::memset(&f[0], 0xff, 6);
    std::memcpy(&f[6], m_cfg.mac, 6);
    put16(f, 12, ETH_P_IP);
    uint8_t* ip = &f[14];
    ip[0] = 0x45;
    put16(f, 16, uint16_t(ipLen));
    put16(f, 18, m_ipId++);
    ip[8] = 64;
    ip[9] = IPPROTO_UDP;
    std::memcpy(ip + 12, m_ip, 4);
    std::memset(ip + 16, 0xff, 4);
    // Must follow the last change to the IP header, while the checksum bytes at 24 and 25 are
    // still zero.
    put16(f, 24, ipChecksum(ip, 20));
    put16(f, 34, 3956);
    put16(f, 36, dstPort);
    put16(f, 38, uint16_t(udpLen)); // checksum 0: none, allowed for IPv4
    std::memcpy(&f[42], payload.data(), payload.size());
    sendFrame(f);
}

void GigeCamera::sendFrame(const std::vector<uint8_t>& frame)
{
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_ifindex;
    to.sll_halen = 6;
    // The link-layer destination repeats the first six bytes of the frame, so the frame must
    // already hold its Ethernet header.
    std::memcpy(to.sll_addr, frame.data(), 6);
    ::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

bool InNamedNetworkNamespace(const std::string& name)
{
    // A slash would let the name lead out of /run/netns.
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    struct stat own {
    }, named{};
    if (::stat("/proc/self/ns/net", &own) != 0 || ::stat(("/run/netns/" + name).c_str(), &named) != 0)
        return false;
    // Two paths mean the same namespace exactly when inode and device both match.
    return own.st_ino == named.st_ino && own.st_dev == named.st_dev;
}

bool ParseMac(const std::string& text, uint8_t mac[6])
{
    unsigned v[6];
    char tail;
    // The extra %c catches trailing text: it would make the count 7, while a short address gives
    // fewer than 6. The output is written only on success, so a caller's default survives bad
    // input.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = uint8_t(v[i]);
    return true;
}

bool ParseIPv4(const std::string& text, uint8_t ip[4])
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    std::memcpy(ip, &a.s_addr, 4);
    return true;
}

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first with leading zeros kept, so 10 becomes 0a.
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}
