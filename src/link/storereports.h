#pragma once
// The link's side of the stores: what they saved goes to the data system
// (parameter report, ROI report of the detection) when the link is switched
// on, its server open and a relay connected. Installed at start-up.

#include "store/storehost.h"

class StoreReports : public StoreHost
{
public:
    void parametersSaved() override;
    void roiDetectionSaved(int camera, int detect) override;
};
