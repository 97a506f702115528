#pragma once
// The login levels (UserLevel): what a protected action may do, and the
// level text of the operation record. The level itself lives in the main
// window; `askPassword` opens the password box, which sets it.

#include <QString>

#include <functional>

namespace LoginLevels {
using Ask = std::function<void()>;

// The level a protected action runs at, 0 = refused: 2 while password
// protection is off, else the logged-in level, asking first when nobody is.
int checkPassword(bool pswUsed, const int& level, const Ask& askPassword);
// True only at level Advanced; below it the password box is asked first,
// whether password protection is on or not.
bool checkRoot(const int& level, const Ask& askPassword);
// The level kept when the settings screen opens: Advanced drops to Primary
// (to Unlogged while protection is off); other levels stay.
int settingsEntryLevel(int level, bool pswUsed);
// Text of a level in the current language: "Advanced", "Primary", "Unlogged".
QString levelText(int level);
}
