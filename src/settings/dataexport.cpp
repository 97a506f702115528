#include "settings/dataexport.h"

#include "base/devicesettings.h"
#include "settings/filecopy.h"
#include "settings/longwork.h"
#include "settings/usbstick.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <glog/logging.h>

bool DataExport::isSecret(const QString& rel)
{
    static const QStringList secrets = {QStringLiteral("cnt_net/wlanpwd.conf"), QStringLiteral("cnt_net/sysconf.db"),
                                        QStringLiteral("device.ini")};
    const QString clean = QDir::cleanPath(rel);
    for (const QString& s : secrets)
        if (clean.startsWith(s))  // also journals and temporary copies
            return true;
    return false;
}

QStringList DataExport::fileList(const QString& folder, const QStringList& skip)
{
    QStringList skipped;
    for (const QString& s : skip)
        if (!s.isEmpty())
            skipped << QFileInfo(s).absoluteFilePath();
    const QDir base(folder);
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue;
        bool skip = false;
        for (const QString& s : skipped)
            if (fi.absoluteFilePath().startsWith(s + '/'))
                skip = true;
        const QString rel = base.relativeFilePath(path);
        if (!skip && !isSecret(rel))
            files << rel;
    }
    files.sort();
    return files;
}

namespace {

// The end of every export that found its stick, done or not: the stick is
// unmounted after its pause.
DataExport::Outcome unmountAfter(const DataExport::Outcome& o)
{
    LongWork::pause(300);
    UsbStick::unmount();
    return o;
}

} // namespace

DataExport::Outcome DataExport::run(const QString& stick, int cameras, int detections,
                                    const std::function<bool()>& stillMounted, const Progress& progress)
{
    Outcome o;
    const QString work = QDir::currentPath();
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    o.folder = QDir(stick).filePath(name + '/' + QFileInfo(work).fileName());
    const QStringList files = fileList(work, {stick, DeviceSettings::instance().rootDir == "/" ? QString()
                                                                                              : DeviceSettings::instance().rootDir});
    if (!stillMounted() || !QDir().mkpath(o.folder)) {
        o.failedAt = o.folder;
        LOG(ERROR) << "export: cannot make " << o.folder.toStdString() << "; the raw images are kept";
        return unmountAfter(o);
    }
    for (const QString& rel : files) {
        // A stick pulled out leaves its empty mount point: nothing may be
        // written there.
        if (!stillMounted() || !FileCopy::copyFile(QDir(work).filePath(rel), QDir(o.folder).filePath(rel))) {
            o.failedAt = rel;
            LOG(ERROR) << "export stopped at " << rel.toStdString() << "; the raw images are kept";
            return unmountAfter(o);
        }
        ++o.files;
        if (progress)
            progress(o.files, files.size());
    }
    LongWork::pause(100);
    o.ok = true;
    if (!stillMounted() || !QFileInfo(o.folder).isDir()) {
        o.ok = false;
        o.failedAt = o.folder;
        LOG(ERROR) << "export: the stick is gone after the copy; the raw images are kept";
        return unmountAfter(o);
    }
    for (int c = 1; c <= cameras && c <= 8; ++c) {
        for (int d = 1; d <= detections && d <= 8; ++d) {
            QDir raw(QStringLiteral("./originalimage/cammer%1%2").arg(c).arg(d));
            if (raw.exists())
                for (const QFileInfo& fi :
                     raw.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                    if (fi.isDir() && !fi.isSymLink())
                        QDir(fi.absoluteFilePath()).removeRecursively();
                    else
                        QFile::remove(fi.absoluteFilePath());
                }
            LongWork::pause(100);
        }
    }
    o.rawImagesCleared = true;
    return unmountAfter(o);
}
