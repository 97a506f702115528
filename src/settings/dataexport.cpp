#include "settings/dataexport.h"

#include "base/devicesettings.h"
#include "settings/filecopy.h"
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
        return o;
    }
    for (const QString& rel : files) {
        // A stick pulled out leaves its empty mount point: nothing may be
        // written there.
        if (!stillMounted() || !FileCopy::copyFile(QDir(work).filePath(rel), QDir(o.folder).filePath(rel))) {
            o.failedAt = rel;
            LOG(ERROR) << "export stopped at " << rel.toStdString() << "; the raw images are kept";
            return o;
        }
        ++o.files;
        if (progress)
            progress(o.files, files.size());
    }
    o.ok = true;
    if (!stillMounted() || !QFileInfo(o.folder).isDir()) {
        o.ok = false;
        o.failedAt = o.folder;
        return o;
    }
    for (int c = 1; c <= cameras && c <= 8; ++c) {
        for (int d = 1; d <= detections && d <= 8; ++d) {
            QDir raw(QStringLiteral("./originalimage/cammer%1%2").arg(c).arg(d));
            if (!raw.exists())
                continue;
            for (const QFileInfo& fi : raw.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (fi.isDir() && !fi.isSymLink())
                    QDir(fi.absoluteFilePath()).removeRecursively();
                else
                    QFile::remove(fi.absoluteFilePath());
            }
        }
    }
    o.rawImagesCleared = true;
    UsbStick::unmount();
    return o;
}
