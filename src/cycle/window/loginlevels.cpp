/*
 * Turns the login level and the protection switch into the level an action may run at, opening the
 * password box when needed. `level` is a reference, so the value read after `askPassword` returns
 * is the one the box has set, not the one before it.
 */
#include "cycle/window/loginlevels.h"

#include "base/texttable.h"
#include "base/types.h"

int LoginLevels::checkPassword(bool pswUsed, const int& level, const Ask& askPassword)
{
    if (!pswUsed)
        return UserLevel::Advanced;
    if (level != UserLevel::Unlogged)
        return level;
    if (askPassword)
        askPassword();
    return level;
}

bool LoginLevels::checkRoot(const int& level, const Ask& askPassword)
{
    if (level == UserLevel::Advanced)
        return true;
    if (askPassword)
        askPassword();
    return level == UserLevel::Advanced;
}

int LoginLevels::settingsEntryLevel(int level, bool pswUsed)
{
    if (level != UserLevel::Advanced)
        return level;
    return pswUsed ? UserLevel::Primary : UserLevel::Unlogged;
}

QString LoginLevels::levelText(int level)
{
    if (level == UserLevel::Advanced)
        return LanStr(154);
    if (level == UserLevel::Primary)
        return LanStr(155);
    return LanStr(156);
}
