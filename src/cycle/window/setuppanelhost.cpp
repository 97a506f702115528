/*
 * Keeps the installed host and falls back to a static neutral one, whose actions go to SetupWindow
 * or straight to the view.
 */
#include "cycle/window/setuppanelhost.h"

#include "cycle/window/setupwindow.h"
#include "vision/cammerwidget.h"

namespace {
SetupPanelHost* g_host = nullptr;
}

SetupPanelHost& SetupPanelHost::instance()
{
    static SetupPanelHost neutral;
    return g_host ? *g_host : neutral;
}

void SetupPanelHost::install(SetupPanelHost* host)
{
    // Only the pointer is kept, so a host must be replaced here before it is destroyed.
    g_host = host;
}

void SetupPanelHost::restart()
{
    SetupWindow::instance().hideSetupScreen();
}

void SetupPanelHost::clickReCheck()
{
    SetupWindow::instance().reDetect();
}

void SetupPanelHost::polygonButton(CammerWidget* view)
{
    if (view)
        view->SavePolygon();
}
