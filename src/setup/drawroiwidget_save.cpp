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
    saveEdits([this] { return ask(72); });
}

bool DrawROIWidget::saveEdits(const std::function<bool()>& askSave)
{
    // Counted before the camera check and the question, so that even a run without cameras or one
    // answered NO tells a waiting doorReDetect not to ask about the edits again.
    ++m_saveRuns;
    const int n = cameras();
    if (n < 1)
        return false;
    std::vector<ViewCamera> views;
    views.reserve(size_t(n));
    for (int c = 0; c < n; ++c)
        if (CammerWidget* v = view(c))
            views.emplace_back(v);
    // list points into views, so it is filled only after views has stopped growing.
    std::vector<SetupCamera*> list;
    for (ViewCamera& v : views)
        list.push_back(&v);
    return EndOfSetup::Run(list, retrainPending, ViewCamera::CurrentSettings(), askSave,
                           [this](const QString& line) { record(line); });
}
