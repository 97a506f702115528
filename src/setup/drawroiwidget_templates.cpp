// The template library and the picture browser of the set-up panel.
#include "setup/drawroiwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/window/mojuwizard.h"
#include "io/controlport.h"
#include "setup/picturebrowser.h"
#include "setup/templatefiles.h"
#include "setup/templatelibrary.h"
#include "store/wizardpara.h"
#include "ui/combobox.h"
#include "vision/cammerrecongnize.h"
#include "vision/cammerwidget.h"

#include <QDir>
#include <QFileInfo>

#include <glog/logging.h>

#include <cstring>

void DrawROIWidget::SlotAddTemp()
{
    if (!gpWPara)
        return;
    const bool alarm = alarmStop();
    // Taken before the password and the question, so both concern the alarm stop that held when
    // the button was pressed and close as a refusal once it ends.
    const Asked about = asked();
    const bool fromLive = alarm && gSource == ImageSource::Live;
    if (fromLive) {
        CammerWidget* v = shownView();
        if (!v || v->resultOk) {
            warn(107);
            return;
        }
        if (gpWPara->doorClearsAlarm && !gisSafeDoorOpen) {
            warn(195);
            return;
        }
    }
    // A new template needs slot 1 or higher, so a library of fewer than two slots can take none.
    if (gTempNum < 2) {
        warn(258);
        return;
    }
    if (gpWPara->pswAddTemplate && checkPassword(about) == 0)
        return;
    // A live alarm picture belongs to the detection the cycle is running, any other picture to the
    // one being edited. The clamp keeps the index inside the eight entries per view.
    const int d = std::clamp(fromLive ? m_win->cycle().state().curDetect : m_win->editDetect, 0, 7);
    if (!ask(about, 108))
        return;
    // View and source are looked up after both boxes are answered, so the picture comes from what
    // is shown then.
    CammerWidget* v = shownView();
    if (!v)
        return;
    // During an alarm stop the live picture or a recent NG picture may become a template; without
    // one, only a recent NG picture while set-up is open.
    const bool sourceOk
        = alarm ? (gSource == ImageSource::Live || gSource == ImageSource::RecentNg)
                : (m_win->cycle().state().showState == ShowState::Setup && gSource == ImageSource::RecentNg);
    if (!sourceOk)
        return;

    const int c = m_win->showCammer;
    const unsigned char* frame = nullptr;
    if (gSource == ImageSource::Live) {
        frame = v->AlignedFrame(); // finished where the engine aligned only its regions
    } else {
        const int e = std::clamp(m_win->editDetect, 0, 7);
        // The ring index is held to 0 to 2, and a null frame ends as a refusal in the check below.
        frame = v->pRecentNg[e][std::clamp(v->shownRecentNg, 0, 2)];
    }
    // A full library whose folder holds no file that may be replaced takes
    // nothing: refused before the record line, which comes before the slot
    // is chosen and the file written and reported.
    const bool takes = frame
                       && PictureBrowser::ChooseAddSlot(v->templateValid[d], v->validTemplates[d], gTempNum,
                                                        TemplateFiles::OldestFirst(TemplateFiles::Folder(c, d)))
                                  .slot
                              >= 1;
    if (!takes) {
        LOG(WARNING) << "camera " << c + 1 << " detection " << d + 1 << ": no template slot can be replaced";
        warn(258);
        return;
    }
    record(LanStr(109).arg(c + 1));
    if (TemplateLibrary::Add(*v, d, frame) < 0) {
        LOG(ERROR) << "camera " << c + 1 << " detection " << d + 1 << ": the template could not be added";
        warn(258);
        return;
    }
    // A template from the live picture is trained at once because SlotReCheck inspects again
    // straight away. The camera's bit marks its alarm as lifted: index 2 gives mask 4. A template
    // from the NG ring only sets the flag, and End Set trains it later.
    if (gSource == ImageSource::Live) {
        if (v->pRecong)
            v->pRecong->VarTrain(m_win->cycle().state().curDetect);
        v->noDetect[d] = true;
        if (c >= 0 && c < 8)
            m_win->cycle().markLifted(1u << c, d, 5);
        SlotReCheck();
    } else {
        retrainPending[c] = true;
    }
}

void DrawROIWidget::SlotTempDeleteCur()
{
    CammerWidget* v = shownView();
    if (!v)
        return;
    // Slot 0 is refused, so the first template stays when single templates are deleted.
    if (v->shownTemplate == 0) {
        warn(68);
        return;
    }
    if (!ask(69))
        return;
    const int c = m_win->showCammer;
    // Kept because SlotTempNext may move shownTemplate, while the record must name the deleted
    // slot; index 2 is recorded as 3.
    const int s = v->shownTemplate;
    if (TemplateLibrary::DeleteSlot(*v, std::clamp(m_win->editDetect, 0, 7), s))
        retrainPending[c] = true;
    SlotTempNext();
    record(LanStr(70).arg(c + 1).arg(s + 1));
}

// Covers every view in use, not just the one shown. The engines are not retrained here: the flags
// leave that to the next End Set, which trains them even if the user declines to save other edits.
void DrawROIWidget::SlotTempDeleteAll()
{
    for (int c = 0; c < cameras(); ++c)
        if (CammerWidget* v = view(c)) {
            TemplateLibrary::DeleteAll(*v, gDNum);
            retrainPending[c] = true;
        }
    record(LanStr(71));
}

void DrawROIWidget::SlotTempLast()
{
    stepPicture(false);
}

void DrawROIWidget::SlotTempNext()
{
    stepPicture(true);
}

void DrawROIWidget::stepPicture(bool forward)
{
    CammerWidget* v = shownView();
    const int d = m_win->editDetect;
    // The template slot and detection must be in range for every source, since the detection also
    // indexes the per-view arrays used below.
    if (!v || v->shownTemplate < 0 || v->shownTemplate >= gTempNum || d < 0 || d >= gDNum || d >= 8)
        return;
    switch (gSource) {
    case ImageSource::Template:
        v->shownTemplate = PictureBrowser::StepTemplate(v->templateValid[d], v->shownTemplate, forward);
        showTemplateSlot();
        break;
    case ImageSource::Live:
        v->update();
        break;
    case ImageSource::RecentNg:
        v->shownRecentNg = PictureBrowser::StepRecentNg(v->recentNgCount[d], v->shownRecentNg, forward);
        showRecentNgSlot();
        break;
    case ImageSource::OkRecord:
    case ImageSource::NgRecord:
        // recordCount comes from the last LoadPic, so nothing is stepped until a folder with
        // pictures has been read.
        if (recordCount == 0)
            return;
        recordIndex = PictureBrowser::StepRecord(recordCount, recordIndex, forward);
        // LoadPic lists the folder again and may correct the index just stepped, so it runs before
        // the repaint.
        LoadPic();
        v->update();
        break;
    default:
        break;
    }
}

void DrawROIWidget::LoadPic()
{
    recordCamera = cameraCombo->currentIndex();
    recordDetect = detectCombo->currentIndex();
    // A combo without a selection gives -1; this and other values out of range fall back to the
    // first entry, keeping the alarmDir lookup in bounds.
    if (recordCamera < 0 || recordCamera >= cameras())
        recordCamera = 0;
    if (recordDetect < 0 || recordDetect >= gDNum || recordDetect >= 8)
        recordDetect = 0;
    const QDir& dir = m_win->alarmDir[recordCamera][recordDetect][recordKind == 1 ? 1 : 0];
    // Sorted by time, newest first, so index 0 is the latest picture.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    recordCount = int(files.size());
    if (files.isEmpty()) {
        recordIndex = 0;
        recordName.clear();
        return;
    }
    // The folder may have shrunk since the last step: with index 9 and six files left, the index
    // becomes 5.
    recordIndex = std::clamp(recordIndex, 0, recordCount - 1);
    const QFileInfo& f = files[recordIndex];
    // The filter guarantees a four-character ending, so "12.jpg" becomes "12".
    recordName = f.fileName().chopped(4);
    recordPicture.load(f.filePath());
}

void DrawROIWidget::GetTempTIme(int camera, int detection, int slot)
{
    TemplateFiles::GetTempTIme(camera, detection, slot);
}
