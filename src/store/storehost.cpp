/*
 * Keeps the one save listener, falling back to a do-nothing object.
 */
#include "store/storehost.h"

namespace {
StoreHost gNeutral;
StoreHost* gHost = nullptr;
} // namespace

StoreHost& StoreHost::instance()
{
    return gHost ? *gHost : gNeutral;
}

void StoreHost::install(StoreHost* host)
{
    gHost = host;
}
