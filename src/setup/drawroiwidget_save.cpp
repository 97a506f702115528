// End Set: the change record, the commit and the retraining.
#include "setup/drawroiwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "cycle/window/mojuwizard.h"
#include "setup/endofsetup.h"
#include "setup/viewcamera.h"

#include <vector>

void DrawROIWidget::SlotSaveData()
{
    const int n = cameras();
    if (n < 1)
        return;
    std::vector<ViewCamera> views;
    views.reserve(size_t(n));
    for (int c = 0; c < n; ++c)
        if (CammerWidget* v = view(c))
            views.emplace_back(v);
    std::vector<SetupCamera*> list;
    for (ViewCamera& v : views)
        list.push_back(&v);
    EndOfSetup::Run(
        list, retrainPending, ViewCamera::CurrentSettings(), [this] { return ask(72); },
        [this](const QString& line) { record(line); });
}
