/*
 * Holds the host pointer atomically and answers with a neutral object while it is null.
 */
#include "vision/visionhost.h"

#include <atomic>

namespace {
const VisionHost gNeutral;
std::atomic<const VisionHost*> gHost{nullptr};
} // namespace

const VisionHost& VisionHost::instance()
{
    const VisionHost* h = gHost.load();
    return h ? *h : gNeutral;
}

void VisionHost::install(const VisionHost* host)
{
    gHost = host;
}
