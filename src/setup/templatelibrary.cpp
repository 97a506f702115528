/*
 * Keeps the slot flags, their count, the slot buffers and the files on disk in step when templates
 * come and go, and reports deletions over the link while it is up. gTempNum is the number of slots
 * in use, and detectionOk has to pass before a flag or buffer is indexed. Names and slot choices
 * come from TemplateFiles and PictureBrowser.
 */
#include "setup/templatelibrary.h"

#include "base/globals.h"
#include "link/network.h"
#include "setup/picturebrowser.h"
#include "setup/templatefiles.h"
#include "store/wizardpara.h"
#include "vision/bmpfiles.h"
#include "vision/viewbuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

bool linkOn() { return gpWPara && gpWPara->cntNetEnable && gpNet && gpNet->serverOpen && gpNet->connected; }

bool detectionOk(const ViewBuffers& v, int d)
{
    // Both lists need gTempNum entries because the functions below index them up to gTempNum - 1.
    // The range of d is tested first, as it indexes the arrays of lists.
    return d >= 0 && d < ViewBuffers::kDetections && int(v.templateValid[d].size()) >= gTempNum
           && int(v.pTemplate[d].size()) >= gTempNum && gTempNum >= 1;
}

} // namespace

void TemplateLibrary::noticeDeleted(int camera, int d, const QString& name)
{
    // The link counts from 1: camera 0, detection 1 is sent as 1, 2.
    if (linkOn())
        gpNet->CNT_SendDelTempPic(camera + 1, d + 1, name);
}

bool TemplateLibrary::WriteSlot(const ViewBuffers& view, int d, int s)
{
    return detectionOk(view, d) && s < gTempNum && BmpFiles::WriteTemplate(view, d, s);
}

int TemplateLibrary::Add(ViewBuffers& view, int d, const unsigned char* frame)
{
    if (!frame || !detectionOk(view, d))
        return -1;
    const QString folder = TemplateFiles::Folder(view.cameraIndex, d);
    const PictureBrowser::AddChoice c = PictureBrowser::ChooseAddSlot(
        view.templateValid[d], view.validTemplates[d], gTempNum, TemplateFiles::OldestFirst(folder));
    if (c.slot < 1)
        return -1;
    // The buffer is fetched before a file or flag is touched, so that giving up here leaves both
    // as they were.
    unsigned char* slot = view.TemplateForWrite(d, c.slot);
    if (!slot)
        return -1;
    if (!c.deleteFile.isEmpty()) {
        QFile::remove(folder + QLatin1Char('/') + c.deleteFile);
        noticeDeleted(view.cameraIndex, d, QStringLiteral("template%1").arg(c.deleteNumber));
    }
    // Overwriting a used slot leaves the count alone; only a free slot adds one.
    if (c.grows) {
        view.templateValid[d][size_t(c.slot)] = 1;
        ++view.validTemplates[d];
    }
    std::memcpy(slot, frame, size_t(gColorLen));
    // WriteSlot takes the picture from the view, so the flag and the buffer must be set before it.
    WriteSlot(view, d, c.slot);
    return c.slot;
}

bool TemplateLibrary::DeleteSlot(ViewBuffers& view, int d, int s)
{
    // The flag is read last, once d and s are known to be in range. Deleting the same slot twice
    // returns false the second time, so the count drops only once.
    if (!detectionOk(view, d) || s < 1 || s >= gTempNum || !view.templateValid[d][size_t(s)])
        return false;
    view.templateValid[d][size_t(s)] = 0;
    --view.validTemplates[d];
    QFile::remove(TemplateFiles::FilePath(view.cameraIndex, d, s));
    noticeDeleted(view.cameraIndex, d, QStringLiteral("template%1.bmp").arg(s));
    return true;
}

void TemplateLibrary::DeleteAll(ViewBuffers& view, int detections)
{
    view.shownTemplate = 0;
    for (int d = 0; d < detections && d < ViewBuffers::kDetections; ++d) {
        if (!detectionOk(view, d))
            continue;
        view.validTemplates[d] = 1;
        for (int s = 1; s < gTempNum; ++s)
            view.templateValid[d][size_t(s)] = 0;
        const QString folder = TemplateFiles::Folder(view.cameraIndex, d);
        // The pattern is wider than the "template*.bmp" of OldestFirst, so leftovers with other
        // endings go too. A folder that does not exist gives an empty list and nothing is deleted.
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("template*")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : TemplateFiles::DeleteOnEmpty(names)) {
            QFile::remove(folder + QLatin1Char('/') + name);
            noticeDeleted(view.cameraIndex, d, name);
        }
    }
}
