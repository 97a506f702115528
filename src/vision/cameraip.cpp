/*
 * Finds GigE cameras on each IPv4 interface and gives those whose address does not suit their
 * interface a new one. RepairAllCameraIP runs the sequence, and the order matters: DeviceEnumeInit
 * lists the interfaces and creates a discovery object for each, RefreshDevList collects the
 * replies, then IsDevIPValid and AutoSetIpAddr work on the collected devices by index.
 * m_DevInterface ties each device to the interface that found it.
 */
#include "vision/cameraip.h"

#include "vision/arpping.h"
#include "vision/gevdiscovery.h"
#include "vision/gevforceip.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kManufacturerFilter[] = "F622";
constexpr int kDiscoveryWaitMs = 200;

// The address stays all zeros when the socket or the query fails; the caller is not told.
void readMac(const char* name, uint8_t mac[6])
{
    std::memset(mac, 0, 6);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ifreq req{};
    std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFHWADDR, &req) == 0)
        std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    ::close(fd);
}

uint32_t randomByte()
{
    // The remainder is 0..244, so the result lies in 10..254.
    return uint32_t(std::rand() % 245 + 10);
}

} // namespace

CIpConfig::CIpConfig()
{
    // The null pointers let DestroyDiscovery run before any interface was listed.
    std::memset(m_Discovery, 0, sizeof(m_Discovery));
    std::memset(m_DevList, 0, sizeof(m_DevList));
    std::memset(m_DevInterface, 0, sizeof(m_DevInterface));
    std::memset(m_Interfaces, 0, sizeof(m_Interfaces));
}

CIpConfig::~CIpConfig()
{
    DestroyDiscovery();
    delete m_ForceIp;
}

void CIpConfig::DestroyDiscovery()
{
    // Taken by reference so that the array entry itself becomes null and a second call deletes
    // nothing twice.
    for (CGevDiscovery*& d : m_Discovery) {
        delete d;
        d = nullptr;
    }
}

int CIpConfig::DeviceEnumeInit()
{
    // Reset before anything can fail, so an early return leaves no count that refers to deleted
    // discovery objects.
    m_InterfaceCount = 0;
    DestroyDiscovery();

    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0 || !list)
        return 0;
    int count = 0;
    for (ifaddrs* e = list; e && count < kMaxInterfaces; e = e->ifa_next) {
        if (!e->ifa_addr || e->ifa_addr->sa_family != AF_INET || !e->ifa_name)
            continue;
        // The entry is filled before it is judged. A rejected interface does not raise the count,
        // so the next one overwrites its entry.
        net_interface_s& itf = m_Interfaces[count];
        std::memset(&itf, 0, sizeof(itf));
        std::strncpy(itf.name, e->ifa_name, sizeof(itf.name) - 1);
        readMac(itf.name, itf.mac);
        const in_addr addr = reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr;
        std::memcpy(itf.ip, &addr.s_addr, 4);
        if (e->ifa_netmask && e->ifa_netmask->sa_family == AF_INET) {
            const in_addr mask = reinterpret_cast<const sockaddr_in*>(e->ifa_netmask)->sin_addr;
            std::memcpy(itf.netmask, &mask.s_addr, 4);
        }
        const uint32_t ip = AddressFromBytes(itf.ip);
        if (itf.ip[0] == 0 || itf.ip[0] == 255 || ip == 0x7f000001u || ip == 0xe0000001u)
            continue;
        ++count;
    }
    ::freeifaddrs(list);

    m_InterfaceCount = count;
    for (int i = 0; i < count; ++i)
        m_Discovery[i] = new CGevDiscovery(kManufacturerFilter, AddressFromBytes(m_Interfaces[i].ip), false);
    return count;
}

void CIpConfig::GetDeviceList()
{
    // All interfaces send first, so the one wait of 200 ms serves them all.
    for (int i = 0; i < m_InterfaceCount; ++i)
        m_Discovery[i]->SendDiscovery();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDiscoveryWaitMs));

    m_DevCount = 0;
    auto table = std::make_unique<gvcp_discovery_ack_s[]>(CGevDiscovery::kMaxDevices);
    for (int i = 0; i < m_InterfaceCount; ++i) {
        const uint32_t n = m_Discovery[i]->GetDiscoveryList(table.get());
        // Devices beyond kMaxDevices are dropped without notice.
        for (uint32_t k = 0; k < n && m_DevCount < kMaxDevices; ++k) {
            m_DevList[m_DevCount] = table[k];
            m_DevInterface[m_DevCount] = uint32_t(i);
            ++m_DevCount;
        }
    }
}

int CIpConfig::RefreshDevList()
{
    GetDeviceList();
    return m_DevCount;
}

bool CIpConfig::IsDevIPValid(int device) const
{
    if (device < 0 || device >= m_DevCount)
        return false;
    const net_interface_s& itf = m_Interfaces[m_DevInterface[device]];
    const gvcp_discovery_ack_s& dev = m_DevList[device];
    return IsDeviceAddressValid(AddressFromBytes(itf.ip), AddressFromBytes(itf.netmask),
                                AddressFromBytes(dev.currentIp), AddressFromBytes(dev.currentSubnet));
}

bool CIpConfig::AutoSetIpAddr(int device)
{
    if (device < 0 || device >= m_DevCount)
        return false;
    const net_interface_s& itf = m_Interfaces[m_DevInterface[device]];
    const uint32_t ifAddress = AddressFromBytes(itf.ip);
    const uint32_t ifMask = AddressFromBytes(itf.netmask);
    // A /31 or /32 interface has no address to give besides its own.
    if (!SubnetHasHosts(ifMask))
        return false;

    std::srand(GetTickCount());
    uint32_t chosen = 0;
    bool accepted = false;
    // Each try draws up to kDrawsPerTry numbers until one is usable on the subnet, then probes it
    // once with ARP. If no try is accepted, the device keeps its address.
    for (int attempt = 0; attempt < kCandidateTries && !accepted; ++attempt) {
        uint32_t candidate = 0;
        bool drawn = false;
        for (int draw = 0; draw < kDrawsPerTry && !drawn; ++draw) {
            // The first byte becomes the highest: 10, 20, 30 and 40 give 0x0A141E28.
            // CandidateFromRandom then combines this with the interface's address and mask.
            uint32_t random = randomByte() << 24;
            random |= randomByte() << 16;
            random |= randomByte() << 8;
            random |= randomByte();
            candidate = CandidateFromRandom(random, ifAddress, ifMask);
            drawn = IsUsableCandidate(candidate, ifAddress, ifMask);
        }
        if (!drawn)
            continue;
        // A non-zero result accepts the candidate, zero sends the loop to another. The addresses
        // are numbers in host order here and are turned to network order for the call.
        if (arpping(htonl(candidate), htonl(ifAddress), itf.mac, itf.name) != 0) {
            chosen = candidate;
            accepted = true;
        }
    }
    if (!accepted)
        return false;

    // The object stays a member after the call, so the one from an earlier device goes first and
    // the destructor deletes the last.
    delete m_ForceIp;
    m_ForceIp = new CGevForceIp(ifAddress);
    uint8_t address[4];
    AddressToBytes(chosen, address);
    const uint8_t gateway[4] = {0, 0, 0, 0};
    // The camera is named by its MAC address and takes over the interface's netmask, with a
    // gateway of 0.0.0.0.
    return m_ForceIp->GevSetForceIpCustom(m_DevList[device].mac, address, itf.netmask, gateway, 0, 1, 1);
}

// Returns how many cameras accepted a new address, or -1 when no interface was usable.
int RepairAllCameraIP()
{
    auto config = std::make_unique<CIpConfig>();
    if (config->DeviceEnumeInit() <= 0)
        return -1;
    const int devices = config->RefreshDevList();
    int changed = 0;
    for (int i = 0; i < devices; ++i) {
        // The order of the two tests matters: a camera with a valid address is left alone.
        if (!config->IsDevIPValid(i) && config->AutoSetIpAddr(i))
            ++changed;
    }
    return changed;
}
