#pragma once
// GVCP discovery on one interface: broadcasts the discovery command and keeps
// a table of the devices that acknowledged it. A receiver thread runs from
// construction to destruction and appends every acknowledge of the current
// request that passes the manufacturer filter.

#include "vision/broadcastsocket.h"
#include "vision/gvcpframes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CGevDiscovery
{
public:
    static constexpr int kMaxDevices = 250;

    // `address`: the interface address as a number (first octet highest).
    CGevDiscovery(const char* filter, uint32_t address, bool autoSend);
    ~CGevDiscovery();
    CGevDiscovery(const CGevDiscovery&) = delete;
    CGevDiscovery& operator=(const CGevDiscovery&) = delete;

    // Empties the device table and broadcasts a discovery command with the
    // next request id.
    void SendDiscovery();
    // Waits up to 200 ms for one acknowledge of the current request.
    bool DiscoveryReceive(gvcp_discovery_ack_s* ack);
    // Adds an acknowledge unless filtered out, already listed or the table is full.
    void DeviceListAdd(const gvcp_discovery_ack_s& ack);
    // Copies the table into `out` (room for kMaxDevices); returns the count.
    uint32_t GetDiscoveryList(gvcp_discovery_ack_s* out);

private:
    void RevThread();

    CBroadcastSocket m_Socket;
    std::recursive_mutex m_Lock;
    uint16_t m_ReqId = 0;
    std::string m_Filter;
    bool m_AutoSend = false;
    gvcp_discovery_ack_s m_DevList[kMaxDevices];
    uint32_t m_DevCount = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
