/*
 * Runs discovery rounds on one socket: SendDiscovery clears the table and broadcasts under a fresh
 * id, while the receiver thread loops through receive, decode and add until the destructor stops
 * it. The id, the table and its count are shared with that thread, so they are accessed under
 * m_Lock once it runs.
 */
#include "vision/gevdiscovery.h"

#include <chrono>
#include <cstring>

CGevDiscovery::CGevDiscovery(const char* filter, uint32_t address, bool autoSend)
    : m_Socket(address, kGvcpPort), m_Filter(filter ? filter : ""), m_AutoSend(autoSend)
{
    std::memset(m_DevList, 0, sizeof(m_DevList));
    // Started last, because the thread uses the socket, filter and table at once.
    m_Thread = std::thread(&CGevDiscovery::RevThread, this);
}

CGevDiscovery::~CGevDiscovery()
{
    // The loop checks the flag only between receives, so the join waits for the current one to
    // end. The members must outlive the thread.
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

void CGevDiscovery::SendDiscovery()
{
    DiscoveryCmd cmd;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_DevCount = 0;
        // Wraps from 65535 to 0. A new id makes late answers to an earlier round fail the decode.
        m_ReqId = uint16_t(m_ReqId + 1);
        cmd = EncodeDiscoveryCmd(m_ReqId);
    }
    m_Socket.send(cmd.data(), int(cmd.size()));
}

bool CGevDiscovery::DiscoveryReceive(gvcp_discovery_ack_s* ack)
{
    // A little more than an acknowledge, so an oversized datagram is seen as such.
    uint8_t buf[kDiscoveryAckLength + 64];
    std::memset(buf, 0, sizeof(buf));
    std::memset(ack, 0, sizeof(*ack));
    const int n = m_Socket.recv(buf, sizeof(buf));
    if (n < 0) {
        // No socket (or a receive error): keep the 200 ms pace instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
    }
    if (n == 0)
        return false;
    uint16_t reqId;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        reqId = m_ReqId;
    }
    return DecodeDiscoveryAck(buf, n, reqId, ack);
}

void CGevDiscovery::DeviceListAdd(const gvcp_discovery_ack_s& ack)
{
    if (!MatchesManufacturerFilter(ack, m_Filter.c_str()))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (uint32_t i = 0; i < m_DevCount; ++i) {
        // Both must match: one MAC seen with two addresses gets two entries.
        if (std::memcmp(m_DevList[i].mac, ack.mac, sizeof(ack.mac)) == 0
            && std::memcmp(m_DevList[i].currentIp, ack.currentIp, sizeof(ack.currentIp)) == 0)
            return;
    }
    if (m_DevCount >= uint32_t(kMaxDevices))
        return;
    m_DevList[m_DevCount++] = ack;
}

uint32_t CGevDiscovery::GetDiscoveryList(gvcp_discovery_ack_s* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Entries of `out` beyond the count stay untouched.
    std::memcpy(out, m_DevList, m_DevCount * sizeof(gvcp_discovery_ack_s));
    return m_DevCount;
}

void CGevDiscovery::RevThread()
{
    gvcp_discovery_ack_s ack;
    while (!m_Stop) {
        if (DiscoveryReceive(&ack))
            DeviceListAdd(ack);
    }
}
