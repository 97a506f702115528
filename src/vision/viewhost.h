#pragma once
// What a camera view needs of the main window and of the set-up panel above
// it, one small role each, declared here in the camera layer and installed
// from above:
//   ViewScreenHost     the main screen's state and the shown camera
//   ViewToolHost       the editor's drawing tool, free hand, copy tool
//   ViewStatusHost     the status lines' count-down and counters
//   ViewSidePanelHost  the side panel and the draw-hint timer
//   ViewSetupHost      the set-up panel's polygon button and camera choice
//   ViewPictureHost    the result picture the set-up panel browses
//   ViewResultHost     the result-picture states and the door trigger
// Each role answers with its neutral default until its host is installed,
// so a test installs only the roles it drives. The main window implements
// them all.

#include "vision/viewpicturehost.h"
#include "vision/viewresulthost.h"
#include "vision/viewscreenhost.h"
#include "vision/viewsetuphost.h"
#include "vision/viewsidepanelhost.h"
#include "vision/viewstatushost.h"
#include "vision/viewtoolhost.h"
