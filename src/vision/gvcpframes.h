#pragma once
// The frames of the GigE address repair as plain functions: the GVCP
// discovery and force-IP commands with their acknowledges (UDP port 3956,
// multi-byte fields big-endian) and the ARP request/reply (RFC 826) that
// probes a candidate address. Addresses and MACs are byte arrays in network
// order; a uint32 address "as a number" has the first octet in its top byte.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint16_t kGvcpPort = 3956;

// One discovery acknowledge as it arrives (standard layout, 256 bytes).
struct gvcp_discovery_ack_s {
    uint8_t status[2];
    uint8_t answer[2];
    uint8_t length[2];
    uint8_t ackId[2];
    uint8_t specMajor[2];
    uint8_t specMinor[2];
    uint8_t deviceMode[4];
    uint8_t reserved1[2];
    uint8_t mac[6];
    uint8_t ipConfigOptions[4];
    uint8_t ipConfigCurrent[4];
    uint8_t reserved2[12];
    uint8_t currentIp[4];
    uint8_t reserved3[12];
    uint8_t currentSubnet[4];
    uint8_t reserved4[12];
    uint8_t defaultGateway[4];
    char manufacturerName[32];
    char modelName[32];
    char deviceVersion[32];
    char manufacturerInfo[48];
    char serialNumber[16];
    char userDefinedName[16];
};
static_assert(sizeof(gvcp_discovery_ack_s) == 256, "discovery acknowledge is 256 bytes");

constexpr int kDiscoveryCmdLength = 8;
constexpr int kDiscoveryAckLength = 256;
constexpr int kForceIpCmdLength = 64;
constexpr int kForceIpAckLength = 8;     // header only: status, answer, length, id
constexpr int kArpRequestLength = 60;
constexpr int kArpReplyMinLength = 42;   // Ethernet header + ARP body, unpadded

using DiscoveryCmd = std::array<uint8_t, kDiscoveryCmdLength>;
using ForceIpCmd = std::array<uint8_t, kForceIpCmdLength>;
using ArpRequest = std::array<uint8_t, kArpRequestLength>;

// DISCOVERY_CMD with acknowledge required and broadcast acknowledge allowed.
DiscoveryCmd EncodeDiscoveryCmd(uint16_t requestId);

// A discovery acknowledge is taken only when it is complete (the standard
// 256 bytes), answers `requestId` with status 0 and carries the acknowledge
// code 0x0003. On success the datagram is copied into `out`.
bool DecodeDiscoveryAck(const uint8_t* data, int length, uint16_t requestId, gvcp_discovery_ack_s* out);

// True when `filter` is empty or the manufacturer-specific information begins
// with it (compared over the filter's length, at most the field's 48 bytes).
bool MatchesManufacturerFilter(const gvcp_discovery_ack_s& ack, const char* filter);

// The vendor's force-IP command 0xF008.
ForceIpCmd EncodeForceIpCmd(uint16_t requestId, const uint8_t mac[6], const uint8_t address[4],
                            const uint8_t mask[4], const uint8_t gateway[4], uint8_t byte26,
                            uint8_t byte27, bool wantAck);

enum class ForceIpAck { NotMatching, Success, Failed };
// A force-IP acknowledge 0xF009 for `requestId`; short datagrams never match.
ForceIpAck DecodeForceIpAck(const uint8_t* data, int length, uint16_t requestId);

// The ARP probe and its reply; here `sender` and `probed` are in network
// order, as in sockaddr_in. A reply counts only when it is complete, is a
// reply (op 2), is addressed to `mac` and comes from the probed address.
ArpRequest EncodeArpRequest(const uint8_t mac[6], uint32_t sender, uint32_t probed);
bool IsArpReplyFor(const uint8_t* data, int length, const uint8_t mac[6], uint32_t probed);

// Addresses as numbers (first octet in the top byte).
uint32_t AddressFromBytes(const uint8_t bytes[4]);
void AddressToBytes(uint32_t address, uint8_t bytes[4]);

// The subnet test of a device found on an interface: false when the device
// has the interface's own address, else whether both networks, each taken
// with its own mask, are the same.
bool IsDeviceAddressValid(uint32_t ifAddress, uint32_t ifMask, uint32_t devAddress, uint32_t devMask);

// Whether an interface with this mask has room for a camera besides itself:
// a /31 or /32 interface gets no new addresses.
bool SubnetHasHosts(uint32_t ifMask);

// The candidate made from 32 random bits: host part from `random`, network
// part from the interface.
uint32_t CandidateFromRandom(uint32_t random, uint32_t ifAddress, uint32_t ifMask);
// A candidate is usable when it is neither the interface's own address nor
// its subnet's network or broadcast address.
bool IsUsableCandidate(uint32_t candidate, uint32_t ifAddress, uint32_t ifMask);
