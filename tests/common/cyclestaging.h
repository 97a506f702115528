#pragma once
// Sets a test's cycle up in a given state: `edit` changes a copy of the
// cycle's state, which the cycle then takes up whole.

#include "cycle/inspection/inspectioncycle.h"

template <class Edit>
void stageCycle(InspectionCycle& cycle, Edit edit)
{
    InspectionCycle::State state = cycle.state();
    edit(state);
    cycle.restoreState(state);
}
