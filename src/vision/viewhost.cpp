#include "vision/viewhost.h"

namespace {
ViewHost* gInstalled = nullptr;
}

ViewHost& ViewHost::instance()
{
    static ViewHost neutral;
    return gInstalled ? *gInstalled : neutral;
}

void ViewHost::install(ViewHost* host)
{
    gInstalled = host;
}
