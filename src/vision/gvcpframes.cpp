/*
 * Builds and checks the datagrams as pure functions over byte arrays, and does the address
 * arithmetic for choosing a new camera address. The encoders start from zeroed arrays, so bytes
 * they don't set go out as 0.
 */
#include "vision/gvcpframes.h"

#include <cstring>

namespace {

void put16(uint8_t* p, uint16_t v)
{
    // Shifting gives big-endian order on any host: 0xF008 becomes F0, 08.
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

uint16_t get16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

constexpr uint8_t kGvcpKey = 0x42;
constexpr uint16_t kDiscoveryCmd = 0x0002;
constexpr uint16_t kDiscoveryAck = 0x0003;
constexpr uint16_t kForceIpCmdCode = 0xF008;
constexpr uint16_t kForceIpAckCode = 0xF009;
// The 64-byte command less its 8-byte header.
constexpr uint16_t kForceIpPayload = 56;

} // namespace

DiscoveryCmd EncodeDiscoveryCmd(uint16_t requestId)
{
    DiscoveryCmd f{};
    f[0] = kGvcpKey;
    f[1] = 0x11;
    put16(&f[2], kDiscoveryCmd);
    put16(&f[4], 0);
    put16(&f[6], requestId);
    return f;
}

bool DecodeDiscoveryAck(const uint8_t* data, int length, uint16_t requestId, gvcp_discovery_ack_s* out)
{
    if (!data || length < kDiscoveryAckLength)
        return false;
    // Status, acknowledge code and request id sit at offsets 0, 2 and 6; the length field at 4 is
    // not compared.
    if (get16(data) != 0 || get16(data + 2) != kDiscoveryAck || get16(data + 6) != requestId)
        return false;
    if (out)
        std::memcpy(out, data, sizeof(*out));
    return true;
}

bool MatchesManufacturerFilter(const gvcp_discovery_ack_s& ack, const char* filter)
{
    if (!filter || !*filter)
        return true;
    size_t n = std::strlen(filter);
    // Keeps the comparison inside the field, which need not end in a null.
    if (n > sizeof(ack.manufacturerInfo))
        return false;
    return std::strncmp(ack.manufacturerInfo, filter, n) == 0;
}

ForceIpCmd EncodeForceIpCmd(uint16_t requestId, const uint8_t mac[6], const uint8_t address[4],
                            const uint8_t mask[4], const uint8_t gateway[4], uint8_t byte26,
                            uint8_t byte27, bool wantAck)
{
    ForceIpCmd f{};
    f[0] = kGvcpKey;
    // The lowest bit asks for an acknowledge.
    f[1] = wantAck ? 0x11 : 0x10;
    put16(&f[2], kForceIpCmdCode);
    put16(&f[4], kForceIpPayload);
    put16(&f[6], requestId);
    std::memcpy(&f[8], mac, 6);
    std::memcpy(&f[14], address, 4);
    std::memcpy(&f[18], mask, 4);
    std::memcpy(&f[22], gateway, 4);
    f[26] = byte26;
    f[27] = byte27;
    return f;
}

ForceIpAck DecodeForceIpAck(const uint8_t* data, int length, uint16_t requestId)
{
    if (!data || length < kForceIpAckLength)
        return ForceIpAck::NotMatching;
    // Code and id come before the status, so another command's failure is not taken for this
    // one's.
    if (get16(data + 2) != kForceIpAckCode || get16(data + 6) != requestId)
        return ForceIpAck::NotMatching;
    return get16(data) == 0 ? ForceIpAck::Success : ForceIpAck::Failed;
}

ArpRequest EncodeArpRequest(const uint8_t mac[6], uint32_t sender, uint32_t probed)
{
    ArpRequest f{};
    // Ethernet broadcast, as the holder of the probed address is unknown; the target MAC at 32
    // stays zero for the same reason.
    std::memset(&f[0], 0xff, 6);
    std::memcpy(&f[6], mac, 6);
    put16(&f[12], 0x0806);
    put16(&f[14], 1);
    put16(&f[16], 0x0800);
    f[18] = 6;
    f[19] = 4;
    put16(&f[20], 1);
    std::memcpy(&f[22], mac, 6);
    // Copied unswapped, since both addresses are already in network order.
    std::memcpy(&f[28], &sender, 4);
    std::memcpy(&f[38], &probed, 4);
    return f;
}

bool IsArpReplyFor(const uint8_t* data, int length, const uint8_t mac[6], uint32_t probed)
{
    if (!data || length < kArpReplyMinLength)
        return false;
    // In a reply the roles swap: the probed address is now the sender at 28, and our MAC the
    // target at 32.
    return get16(data + 20) == 2 && std::memcmp(data + 32, mac, 6) == 0
        && std::memcmp(data + 28, &probed, 4) == 0;
}

uint32_t AddressFromBytes(const uint8_t b[4])
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void AddressToBytes(uint32_t a, uint8_t b[4])
{
    b[0] = uint8_t(a >> 24);
    b[1] = uint8_t(a >> 16);
    b[2] = uint8_t(a >> 8);
    b[3] = uint8_t(a);
}

bool IsDeviceAddressValid(uint32_t ifAddress, uint32_t ifMask, uint32_t devAddress, uint32_t devMask)
{
    if (devAddress == ifAddress)
        return false;
    // Differing masks can fail nearby addresses: 0x0A010105 under 0xFFFFFF00 gives 0x0A010100, but
    // 0x0A010114 under 0xFFFF0000 gives 0x0A010000.
    return (ifAddress & ifMask) == (devAddress & devMask);
}

bool SubnetHasHosts(uint32_t ifMask)
{
    // The inverted mask is the highest host number: 1 for a /31, 3 for a /30.
    return (~ifMask) > 1u;
}

uint32_t CandidateFromRandom(uint32_t random, uint32_t ifAddress, uint32_t ifMask)
{
    // Random 0x12345678 on interface 0x0A000105 with mask 0xFFFFFF00 gives 0x0A000178. The result
    // can still be a reserved or the interface's own address, which IsUsableCandidate rejects.
    return (random & ~ifMask) | (ifAddress & ifMask);
}

bool IsUsableCandidate(uint32_t candidate, uint32_t ifAddress, uint32_t ifMask)
{
    const uint32_t host = candidate & ~ifMask;
    // With mask 0xFFFFFF00, host parts 0 and 255 are refused.
    return candidate != ifAddress && host != 0 && host != (~ifMask);
}
