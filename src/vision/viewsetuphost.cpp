/*
 * Without an installed panel the button saves the polygon directly; a null view is ignored.
 */
#include "vision/viewsetuphost.h"

#include "vision/cammerwidget.h"

void ViewSetupHost::drawPolygonButton(CammerWidget* view)
{
    if (view)
        view->SavePolygon();
}
