/*
 * Neutral state answers, defined here so the header needs neither ShowState nor CycleRunState().
 */
#include "vision/viewscreenhost.h"

#include "base/types.h"
#include "vision/cameraglobals.h"

int ViewScreenHost::showState() const
{
    return ShowState::Live;
}

int ViewScreenHost::runState() const
{
    return CycleRunState();
}
