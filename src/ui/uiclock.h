#pragma once
// The local clock as the toolkit reads it (the administrator code's time
// digits, the date-time editor). Tests set a fixed time.

#include <QDateTime>

namespace UiClock {
QDateTime now();
// From now on now() answers `t` (local time) until reset().
void setNow(const QDateTime& t);
void reset();
}
