#pragma once
// The screens a whole main window of the settings tests builds: the real
// settings screen, the placeholders for the rest.

#include "cycle/window/screenfactory.h"
#include "settings/wizardparawidget.h"

struct SettingsScreens : ScreenFactory {
    QWidget* settingsScreen(MoJuWizard* window) override { return new WizardParaWidget(window); }
};
