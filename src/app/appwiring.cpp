#include "app/appwiring.h"

#include "app/appscreens.h"
#include "cycle/window/screenfactory.h"
#include "cycle/files/updatescript.h"
#include "settings/mainwindowcalls.h"
#include "settings/maintenance.h"
#include "settings/programupdate.h"

void AppWiring::install()
{
    static AppScreens screens;
    ScreenFactory::install(&screens);
    // Start-up runs "./update.sh" only when it is the verified update's script.
    UpdateScript::setVerifier(ProgramUpdate::acceptPendingScript);
    // Every reboot, power-off and exit of the settings closes the databases first.
    Maintenance::setFlush(MainWindowCalls::flushAll);
}
