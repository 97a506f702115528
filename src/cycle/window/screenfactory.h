#pragma once
// The screens above the main window (set-up panel, settings screen, help,
// camera renumbering, link settings, IO function dialog) are built through
// this factory, which the application installs. Until it does, and for the
// screens not built yet, the base class gives plain screens with a title and
// a return button (PlaceholderScreen): help and link settings itself; for
// the four the window is handed to it gives none, and the window makes its
// own plain screen in their place.

#include <QWidget>

class MoJuWizard;

class ScreenFactory
{
public:
    virtual ~ScreenFactory() = default;

    virtual QWidget* setupPanel(MoJuWizard* window);        // drawROIWidget
    virtual QWidget* settingsScreen(MoJuWizard* window);    // wizardParaWidget
    virtual QWidget* help(QWidget* parent);                 // helpWidget (after gLan is known)
    // The base class's renumbering keeps every camera at its own number.
    virtual QWidget* cameraRenumbering(MoJuWizard* window); // widgetChangeCamera (after numCamera is final)
    virtual QWidget* linkSettings(QWidget* parent);         // otherNetWidget
    // The IO function dialog, built after the settings screen and filled
    // from it (its init()); returned hidden.
    virtual QWidget* ioNames(MoJuWizard* window);
    // Prepares and shows the set-up panel (`page`: also switch its page).
    virtual void resetSetupPanel(QWidget* panel, bool page);

    static ScreenFactory& instance();
    // Installs `factory` (owned by the caller; null: the plain screens).
    static void install(ScreenFactory* factory);
};
