/*
 * Passes End Set's calls on to one camera view: its applied and edit stores, its masks and its
 * engine. The view is not owned and must outlive this object, and since the stores are handed out
 * by reference, changes to them land directly in the view.
 */
#include "setup/viewcamera.h"

#include "base/globals.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/cammerrecongnize.h"
#include "vision/cammerwidget.h"

int ViewCamera::number() const { return m_view->cameraIndex; }
CammerSingleton& ViewCamera::applied() { return *m_view->pSingleton; }
CammerSingleton& ViewCamera::edit() { return *m_view->pSingletonEdit; }
void ViewCamera::restoreMask() { m_view->RestorMask(); }
void ViewCamera::copyPara() { m_view->CopyPara(); }
void ViewCamera::backMask() { m_view->BackMask(); }
void ViewCamera::save() { m_view->pSingleton->SaveDatatoFile(); }

void ViewCamera::createShape(int d)
{
    // A view without an engine skips the step.
    if (m_view->pRecong)
        m_view->pRecong->CreateShape(d);
}

void ViewCamera::varTrain(int d)
{
    if (m_view->pRecong)
        m_view->pRecong->VarTrain(d);
}

EndOfSetup::Settings ViewCamera::CurrentSettings()
{
    EndOfSetup::Settings s;
    // Set ahead of the null test: without system parameters the detection count still holds, and
    // the rest keeps its defaults, machine type 0 and every detection off.
    s.detections = gDNum;
    if (!gpWPara)
        return s;
    s.machineType = gpWPara->machineType;
    s.cavityFollowsProduct = gpWPara->cavityFollowsProduct != 0;
    for (int d = 0; d < 8; ++d)
        s.detectEnabled[d] = gpWPara->detectEnabled[d] != 0;
    return s;
}
