/*
 * Keeps the one installed ViewHost and supplies the neutral answers used until there is one.
 */
#include "vision/viewhost.h"

#include "base/types.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

namespace {
ViewHost* g_host = nullptr;
}

ViewHost& ViewHost::instance()
{
    static ViewHost neutral;
    // Looked up on every call, so install(nullptr) brings the neutral host back.
    return g_host ? *g_host : neutral;
}

void ViewHost::install(ViewHost* host)
{
    g_host = host;
}

int ViewHost::showState() const
{
    return ShowState::Live;
}

int ViewHost::runState() const
{
    return CycleRunState();
}

void ViewHost::drawPolygonButton(CammerWidget* view)
{
    if (view)
        view->SavePolygon();
}
