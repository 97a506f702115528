#pragma once
// A camera view as End Set sees it (EndOfSetup): its two ROI stores, its
// mask copies, its store's table and its engine.

#include "setup/endofsetup.h"

#include <vector>

class CammerWidget;

class ViewCamera : public SetupCamera
{
public:
    explicit ViewCamera(CammerWidget* view) : m_view(view) {}

    int number() const override;
    CammerSingleton& applied() override;
    CammerSingleton& edit() override;
    void restoreMask() override;
    void copyPara() override;
    void backMask() override;
    void save() override;
    void createShape(int d) override;
    void varTrain(int d) override;

    // End Set's settings from the applied system parameters and gDNum.
    static EndOfSetup::Settings CurrentSettings();

private:
    CammerWidget* m_view;
};
