#pragma once
// The camera vendor's force-IP command (0xF008, acknowledge 0xF009), broadcast
// from one interface. Every command of the process takes the next request id
// of one shared counter, so the first command carries id 1.

#include "vision/broadcastsocket.h"

#include <cstdint>

class CGevForceIp
{
public:
    // `address`: the interface address as a number (first octet highest).
    explicit CGevForceIp(uint32_t address);

    // Tells the camera with `mac` to take `address`/`mask` with `gateway` (all
    // byte arrays in network order). With `wantAck` the command is sent up to
    // 4 times, each followed by up to 200 receive attempts; true only for an
    // acknowledge of this command with status 0.
    bool GevSetForceIpCustom(const uint8_t mac[6], const uint8_t address[4], const uint8_t mask[4],
                             const uint8_t gateway[4], uint8_t byte26, uint8_t byte27, int wantAck);

    static constexpr int kSends = 4;
    static constexpr int kReceiveAttempts = 200;

private:
    CBroadcastSocket m_Socket;
    uint8_t m_RecvTempBuf[576];
};
