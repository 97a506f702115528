/*
 * Builds one force-IP command, broadcasts it and, if asked, polls for its acknowledge, blocking
 * the caller meanwhile.
 */
#include "vision/gevforceip.h"

#include "vision/gvcpframes.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {
uint16_t CmdID = 0; // used by the GUI thread alone
}

CGevForceIp::CGevForceIp(uint32_t address)
    : m_Socket(address, kGvcpPort)
{
    std::memset(m_RecvTempBuf, 0, sizeof(m_RecvTempBuf));
}

bool CGevForceIp::GevSetForceIpCustom(const uint8_t mac[6], const uint8_t address[4], const uint8_t mask[4],
                                      const uint8_t gateway[4], uint8_t byte26, uint8_t byte27, int wantAck)
{
    CmdID = uint16_t(CmdID + 1);
    // Resends keep this id, so a late answer to an earlier send still counts.
    const uint16_t id = CmdID;
    const ForceIpCmd cmd = EncodeForceIpCmd(id, mac, address, mask, gateway, byte26, byte27, wantAck != 0);
    for (int sent = 0; sent < kSends; ++sent) {
        if (m_Socket.send(cmd.data(), int(cmd.size())) != int(cmd.size()))
            return false;
        // Without an acknowledge, true means only that the whole command was sent.
        if (!wantAck)
            return true;
        for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
            std::memset(m_RecvTempBuf, 0, sizeof(m_RecvTempBuf));
            const int n = m_Socket.recv(m_RecvTempBuf, sizeof(m_RecvTempBuf));
            if (n > 0) {
                const ForceIpAck ack = DecodeForceIpAck(m_RecvTempBuf, n, id);
                // A foreign datagram just uses up an attempt; a refusal by the camera ends the
                // call without a resend.
                if (ack != ForceIpAck::NotMatching)
                    return ack == ForceIpAck::Success;
            }
            // 200 pauses of 5 ms make at least one second per unanswered send.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return false;
}
