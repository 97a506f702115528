#pragma once
// A simulated GigE camera on one network interface, speaking raw Ethernet so
// that it needs no address of its own: it answers GVCP discovery with a
// standard 256-byte acknowledge, takes a force-IP (0xF008) for its MAC and
// acknowledges it (0xF009), and answers ARP for its own address and, as the
// test scripts it, for probes of other addresses. Every frame it receives of
// those kinds is logged with its time, so a test can compare bytes.
//
// Run it only inside a network namespace made for the test.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GigeCameraConfig {
    enum class AckMode {
        Ok,      // a complete acknowledge with status 0
        None,    // stays silent
        Error,   // status 0x8001
        Broken,  // only a short acknowledge and one for another request id
    };

    std::string interfaceName;
    uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x64};
    uint8_t ip[4] = {192, 168, 1, 64};
    uint8_t mask[4] = {255, 255, 255, 0};
    std::string manufacturerInfo = "F622 simulated camera";
    bool duplicateDiscovery = false;     // answer every discovery twice
    AckMode discoveryAck = AckMode::Ok;
    AckMode forceIpAck = AckMode::Ok;
    int arpAnswers = 0;                  // probes of other addresses to answer; -1 all
};

class GigeCamera
{
public:
    using Log = std::function<void(const std::string& kind, const std::vector<uint8_t>& bytes)>;

    GigeCamera(const GigeCameraConfig& config, Log log);
    ~GigeCamera();
    GigeCamera(const GigeCamera&) = delete;
    GigeCamera& operator=(const GigeCamera&) = delete;

    // Opens the packet socket on the interface; false with `error` set.
    bool open(std::string* error);
    // Serves frames until `stop` is set (checked every 100 ms).
    void run(const std::atomic<bool>& stop);

    const uint8_t* currentIp() const { return m_ip; }

private:
    void handleFrame(const uint8_t* f, int n);
    void handleArp(const uint8_t* f, int n);
    void handleGvcp(const uint8_t* payload, int n, uint16_t srcPort);
    // Sends `ack` as `mode` says: whole (`copies` times), not at all, with an
    // error status, or cut to `shortLength` bytes plus once for another id.
    void sendAck(GigeCameraConfig::AckMode mode, uint16_t dstPort, std::vector<uint8_t> ack, size_t shortLength,
                 int copies);
    void sendUdpBroadcast(uint16_t dstPort, const std::vector<uint8_t>& payload);
    void sendFrame(const std::vector<uint8_t>& frame);

    GigeCameraConfig m_cfg;
    Log m_log;
    int m_fd = -1;
    int m_ifindex = 0;
    uint8_t m_ip[4];
    uint8_t m_mask[4];
    int m_arpAnswered = 0;
    uint16_t m_ipId = 1;
};

// True when this process runs in the named network namespace of "ip netns"
// (/run/netns/NAME); the GigE peers refuse to run anywhere else.
bool InNamedNetworkNamespace(const std::string& name);

// "02:00:00:00:01:64" and "10.0.0.5" into bytes; false when malformed.
bool ParseMac(const std::string& text, uint8_t mac[6]);
bool ParseIPv4(const std::string& text, uint8_t ip[4]);
std::string HexBytes(const std::vector<uint8_t>& bytes);
