/*
 * Process-wide state behind static accessors. The host pointer is borrowed, so install(nullptr)
 * has to run before a host is destroyed; the QPointer clears itself when its Edit dies.
 */
#include "ui/uihost.h"

#include "ui/edit.h"

#include <QPointer>

namespace {
UiHost gNeutral;
UiHost* gHost = nullptr;
QPointer<Edit> gCurrentEdit;
int gUserLevel = 0;
} // namespace

UiHost& UiHost::instance()
{
    return gHost ? *gHost : gNeutral;
}

void UiHost::install(UiHost* host)
{
    gHost = host;
}

Edit* UiHost::currentEdit()
{
    return gCurrentEdit.data();
}

void UiHost::setCurrentEdit(Edit* edit)
{
    gCurrentEdit = edit;
}

int UiHost::userLevel()
{
    return gUserLevel;
}

void UiHost::setUserLevel(int level)
{
    gUserLevel = level;
}

int& UiHost::userLevelStorage()
{
    return gUserLevel;
}
