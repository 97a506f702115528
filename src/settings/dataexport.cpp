#include "settings/dataexport.h"

#include "base/devicesettings.h"
#include "settings/filecopy.h"
#include "settings/longwork.h"
#include "settings/usbstick.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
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
    // A database's journal belongs to its writer: the database is copied as
    // one committed state, and a journal beside that copy would be played
    // back onto it.
    files.removeIf([&](const QString& rel) {
        const QString db = FileCopy::journalOf(rel);
        return !db.isEmpty() && FileCopy::isDatabase(base.filePath(db));
    });
    files.sort();
    return files;
}

namespace {

// A file written while it is copied (a log, a picture being saved) differs
// from its copy and is copied again, a few times.
constexpr int kCopyTries = 3;

enum class Copied { Done, Gone, Failed };

Copied copyOne(const QString& from, const QString& to)
{
    for (int t = 0; t < kCopyTries; ++t) {
        if (!QFileInfo::exists(from))
            return Copied::Gone;
        // Databases are written by their own threads meanwhile: one
        // committed state of each, never the bytes of half a commit.
        if (FileCopy::isDatabase(from))
            return FileCopy::copyDatabase(from, to) ? Copied::Done : Copied::Failed;
        if (FileCopy::copyFile(from, to))
            return Copied::Done;
    }
    return QFileInfo::exists(from) ? Copied::Failed : Copied::Gone;
}

// Sub-folders of `dir` left empty, deepest first (one that holds anything
// stays).
void removeEmptyFolders(const QString& dir)
{
    QStringList folders;
    QDirIterator it(dir, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink())
            folders << path;
    }
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& f : folders)
        QDir().rmdir(f);
}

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
    QStringList copied;
    int done = 0;
    for (const QString& rel : files) {
        // A stick pulled out leaves its empty mount point: nothing may be
        // written there.
        const Copied c
            = stillMounted() ? copyOne(QDir(work).filePath(rel), QDir(o.folder).filePath(rel)) : Copied::Failed;
        if (c == Copied::Failed) {
            o.failedAt = rel;
            LOG(ERROR) << "export stopped at " << rel.toStdString() << "; the raw images are kept";
            return unmountAfter(o);
        }
        if (c == Copied::Done) {
            copied << rel;
            ++o.files;
        } else {
            LOG(WARNING) << "export: " << rel.toStdString() << " went away before its copy";
        }
        if (progress)
            progress(++done, files.size());
    }
    LongWork::pause(100);
    o.ok = true;
    if (!stillMounted() || !QFileInfo(o.folder).isDir()) {
        o.ok = false;
        o.failedAt = o.folder;
        LOG(ERROR) << "export: the stick is gone after the copy; the raw images are kept";
        return unmountAfter(o);
    }
    // Only what was copied and is found whole on the stick goes: a frame
    // the cycle saved during the copy was never listed, and one written
    // again since its copy differs from it; both stay for the next export.
    int kept = 0;
    for (int c = 1; c <= cameras && c <= 8; ++c) {
        for (int d = 1; d <= detections && d <= 8; ++d) {
            const QString raw = QStringLiteral("originalimage/cammer%1%2").arg(c).arg(d);
            for (const QString& rel : copied) {
                if (!rel.startsWith(raw + '/'))
                    continue;
                const QString here = QDir(work).filePath(rel);
                if (!FileCopy::sameContent(here, QDir(o.folder).filePath(rel))) {
                    ++kept;
                    LOG(WARNING) << "export: " << rel.toStdString() << " differs from its copy; kept";
                } else if (!QFile::remove(here)) {
                    LOG(WARNING) << "export: " << rel.toStdString() << " copied but not removed";
                }
            }
            removeEmptyFolders(QDir(work).filePath(raw));
            LongWork::pause(100);
        }
    }
    if (kept)
        LOG(WARNING) << "export: " << kept << " raw images changed after their copy; kept";
    o.rawImagesCleared = true;
    return unmountAfter(o);
}
