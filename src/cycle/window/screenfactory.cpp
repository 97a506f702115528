/*
 * Hands out the installed factory or a built-in plain one, and supplies the fallback screens. The
 * choice is made at each instance() call, so a reference kept from before an install still points
 * to the earlier factory.
 */
#include "cycle/window/screenfactory.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "cycle/window/placeholderscreen.h"

namespace {
ScreenFactory* gInstalled = nullptr;
} // namespace

ScreenFactory& ScreenFactory::instance()
{
    static ScreenFactory plain;
    return gInstalled ? *gInstalled : plain;
}

void ScreenFactory::install(ScreenFactory* factory)
{
    gInstalled = factory;
}

QWidget* ScreenFactory::setupPanel(MoJuWizard*)
{
    return nullptr;
}

QWidget* ScreenFactory::settingsScreen(MoJuWizard*)
{
    return nullptr;
}

QWidget* ScreenFactory::help(QWidget* parent)
{
    return new PlaceholderScreen(parent, PlaceholderScreen::Plain, LanStr(111));
}

QWidget* ScreenFactory::cameraRenumbering(MoJuWizard*)
{
    // Overwrites whatever numbering gCamNO held, so entry 3 is 3 again after each call.
    for (int i = 0; i < 8; ++i)
        gCamNO[i] = i;
    return nullptr;
}

QWidget* ScreenFactory::linkSettings(QWidget* parent)
{
    auto* s = new PlaceholderScreen(parent, PlaceholderScreen::Plain, QString());
    s->hide();
    return s;
}

QWidget* ScreenFactory::ioNames(MoJuWizard*)
{
    return nullptr;
}

void ScreenFactory::resetSetupPanel(QWidget* panel, bool)
{
    // A null panel is accepted and skipped; raise() puts the panel above its sibling widgets.
    if (panel) {
        panel->show();
        panel->raise();
    }
}
