#pragma once
// A UDP broadcast pair on one interface: datagrams go from the interface
// address to 255.255.255.255:remotePort, and the broadcast replies come back
// to the same local port on a second socket bound to 255.255.255.255.

#include <cstdint>
#include <netinet/in.h>

class CBroadcastSocket
{
public:
    // `address` is the interface address as a number (first octet highest).
    CBroadcastSocket(uint32_t address, uint16_t remotePort);
    ~CBroadcastSocket();
    CBroadcastSocket(const CBroadcastSocket&) = delete;
    CBroadcastSocket& operator=(const CBroadcastSocket&) = delete;

    // One datagram to 255.255.255.255; bytes sent, -1 without a send socket.
    int send(const void* data, int length);
    // One datagram into `buffer`; 0 when nothing arrived within 200 ms, -1
    // without a receive socket or on a receive error.
    int recv(void* buffer, int size);

private:
    void Init();
    void closeAll();

    int m_SendFd = -1;
    int m_RecvFd = -1;
    sockaddr_in m_DestAddr{};
    uint32_t m_LocalIp = 0;
    uint16_t m_Port = 0;
};
