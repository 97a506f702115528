#include "ui/uihost.h"

#include "cycle/mojuwizard.h"
#include "ui/edit.h"

#include <QPointer>

namespace {
QPointer<Edit> gCurrentEdit;
int gLevelWithoutWindow = 0;
std::function<void()>& waker()
{
    static std::function<void()> w;
    return w;
}
} // namespace

Edit* UiHost::currentEdit()
{
    return gCurrentEdit.data();
}

void UiHost::setCurrentEdit(Edit* edit)
{
    gCurrentEdit = edit;
}

void UiHost::repaintMainWindow()
{
    if (gpWin)
        gpWin->update();
}

int UiHost::userLevel()
{
    return gpWin ? gpWin->userLevel : gLevelWithoutWindow;
}

void UiHost::setUserLevel(int level)
{
    if (gpWin)
        gpWin->userLevel = level;
    else
        gLevelWithoutWindow = level;
}

void UiHost::setScreenWaker(std::function<void()> w)
{
    waker() = std::move(w);
}

void UiHost::wakeScreen()
{
    if (waker())
        waker()();
}
