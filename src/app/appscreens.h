#pragma once
// The screens of the layers above the main window, built for it: the
// set-up panel, the settings screen, the help viewer, the camera
// renumbering dialog (its Confirm leads to the settings' power-off action),
// the IO function dialog (built on the settings screen's IO page) and the
// link settings dialog.

#include "cycle/window/screenfactory.h"

class AppScreens : public ScreenFactory
{
public:
    QWidget* setupPanel(MoJuWizard* window) override;
    void resetSetupPanel(QWidget* panel, bool page) override;
    QWidget* settingsScreen(MoJuWizard* window) override;
    QWidget* help(QWidget* parent) override;
    QWidget* cameraRenumbering(MoJuWizard* window) override;
    QWidget* ioNames(MoJuWizard* window) override;
    QWidget* linkSettings(QWidget* parent) override;
};
