/*
 * Turns the stores' save notices into reports over the link; a notice that arrives while the link
 * is not ready is dropped, not queued.
 */
#include "link/storereports.h"

#include "link/network.h"
#include "store/wizardpara.h"

namespace {

bool linkReady()
{
    return gpWPara && gpWPara->cntNetEnable && gpNet && gpNet->serverOpen && gpNet->connected;
}

} // namespace

void StoreReports::parametersSaved()
{
    if (linkReady())
        gpNet->CNT_SendParam();
}

void StoreReports::roiDetectionSaved(int camera, int detect)
{
    if (linkReady())
        gpNet->CNT_SendROIParam(camera, detect);
}
