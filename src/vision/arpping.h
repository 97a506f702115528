#pragma once
// ARP probe of one candidate address before a camera is given it.

#include <cstdint>

// Sends one ARP request for `probed` from `sender` (both in network order, as
// in sockaddr_in) with the interface's `mac` out of `interfaceName`, and waits
// up to 1 s for a reply. 1: no reply, the address is free; 0: a reply came, or
// sending, waiting or reading failed; -1: the packet socket cannot be opened
// or bound (for example without the right to open raw sockets).
int arpping(uint32_t probed, uint32_t sender, const uint8_t* mac, const char* interfaceName);

// Milliseconds of the monotonic clock.
uint32_t GetTickCount();
