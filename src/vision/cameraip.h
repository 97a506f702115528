#pragma once
// Address repair of GigE cameras: before the camera SDKs enumerate, every
// camera found by GVCP discovery whose address does not fit the subnet of the
// interface it answered on is given a free random address of that subnet.

#include "vision/gvcpframes.h"

#include <cstdint>

class CGevDiscovery;
class CGevForceIp;

// One usable IPv4 interface; address and netmask as bytes in network order.
struct net_interface_s {
    char name[256];
    uint8_t mac[6];
    uint8_t ip[4];
    uint8_t netmask[4];
};

// Runs one repair pass. Returns the number of cameras that acknowledged a new
// address with status 0; 0 when no camera answered or none needed or took a
// new address; -1 when the host has no usable IPv4 interface. Blocks: about
// 200 ms for the discovery, then per camera to change up to five 1 s ARP
// probes and, for a silent camera, up to 4 x 200 receive attempts.
int RepairAllCameraIP();

class CIpConfig
{
public:
    static constexpr int kMaxInterfaces = 32;
    static constexpr int kMaxDevices = kMaxInterfaces * 250;
    static constexpr int kCandidateTries = 5;
    static constexpr int kDrawsPerTry = 100;

    CIpConfig();
    ~CIpConfig();
    CIpConfig(const CIpConfig&) = delete;
    CIpConfig& operator=(const CIpConfig&) = delete;

    // Usable interfaces found (0..32); creates one discovery object each.
    int DeviceEnumeInit();
    // One discovery pass over every interface; returns the devices found.
    int RefreshDevList();
    // Whether device `device` fits the subnet of its interface.
    bool IsDevIPValid(int device) const;
    // Gives device `device` a free address of its interface's subnet; true
    // when the camera acknowledged it with status 0.
    bool AutoSetIpAddr(int device);

private:
    void GetDeviceList();
    void DestroyDiscovery();

    CGevDiscovery* m_Discovery[kMaxInterfaces];
    CGevForceIp* m_ForceIp = nullptr;
    gvcp_discovery_ack_s m_DevList[kMaxDevices];
    uint32_t m_DevInterface[kMaxDevices];
    int32_t m_DevCount = 0;
    net_interface_s m_Interfaces[kMaxInterfaces];
    int32_t m_InterfaceCount = 0;
};
