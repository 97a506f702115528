/*
 * Local time comes from the system clock unless a valid QDateTime is stored.
 */
#include "ui/uiclock.h"

namespace {
QDateTime gFixed;
}

QDateTime UiClock::now()
{
    return gFixed.isValid() ? gFixed : QDateTime::currentDateTime();
}

void UiClock::setNow(const QDateTime& t)
{
    gFixed = t;
}

void UiClock::reset()
{
    gFixed = QDateTime();
}
