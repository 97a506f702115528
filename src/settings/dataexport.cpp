#include "settings/dataexport.h"

#include "base/devicesettings.h"
#include "base/texttable.h"
#include "settings/filecopy.h"
#include "settings/longwork.h"
#include "settings/maintenancetexts.h"
#include "settings/usbstick.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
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
        if (skip || isSecret(rel))
            continue;
        // A FIFO would block its reader for ever, a socket cannot be read:
        // plain files only.
        const QString kind = FileCopy::notPlain(path);
        if (!kind.isEmpty()) {
            LOG(WARNING) << "export: " << rel.toStdString() << " is " << kind.toStdString() << "; skipped";
            continue;
        }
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

using DataExport::Cause;
using FileCopy::Result;

// A file written while it is copied (a log, a picture being saved) is
// copied again, a few times.
constexpr int kCopyTries = 3;

// `plain`: copied as bytes (not as a database).
FileCopy::Copy copyOne(const QString& from, const QString& to, bool* plain)
{
    FileCopy::Copy c;
    for (int t = 0; t < kCopyTries; ++t) {
        // Databases are written by their own threads meanwhile: one
        // committed state of each, never the bytes of half a commit.
        *plain = !FileCopy::isDatabase(from);
        if (!*plain)
            return FileCopy::copyDatabase(from, to);
        c = FileCopy::copyPlain(from, to);
        if (c.result != Result::Changed)
            return c;
    }
    return c;
}

// What a write onto the stick that failed with `error` says of it.
Cause writeCause(int error, const std::function<bool()>& stillMounted)
{
    if (!stillMounted())
        return Cause::StickGone;
    return error == ENOSPC || error == EDQUOT ? Cause::StickFull : Cause::Unwritable;
}

Cause copyCause(const FileCopy::Copy& c, const std::function<bool()>& stillMounted)
{
    switch (c.result) {
    case Result::Changed:
        return Cause::Changing;
    case Result::Locked:
        return Cause::Locked;
    case Result::ReadFailed:
        return stillMounted() ? Cause::Unreadable : Cause::StickGone;
    default:
        return writeCause(c.error, stillMounted);
    }
}

// A file on the stick, with what its copy read of it (plain files; a
// database's copy was checked whole by SQLite).
struct Copied {
    QString rel;
    bool plain = false;
    FileCopy::Source source;
};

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
// unmounted after its pause. An unmount that fails fails an export that
// had not failed before.
DataExport::Outcome unmountAfter(DataExport::Outcome o)
{
    LongWork::pause(300);
    const SystemActions::Result r = UsbStick::unmount();
    if (r.ok)
        return o;
    const QString detail = QStringLiteral("umount exited with %1").arg(r.exitCode);
    LOG(ERROR) << "export: the stick was not unmounted (" << detail.toStdString() << ")";
    if (o.ok) {
        o.ok = false;
        o.cause = Cause::NotUnmounted;
        o.failedAt = UsbStick::mountPoint();
        o.detail = detail;
    }
    return o;
}

DataExport::Outcome stop(DataExport::Outcome o, Cause cause, const QString& at, const QString& detail)
{
    o.ok = false;
    o.cause = cause;
    o.failedAt = at;
    o.detail = detail;
    LOG(ERROR) << "export stopped at " << at.toStdString() << ": " << detail.toStdString()
               << "; the raw images are kept";
    return unmountAfter(o);
}

// `rel` as the box can show it on one line: its last parts, as many as
// fit, or the end of its name.
QString shown(const QString& rel)
{
    constexpr int kMax = 22;
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return rel;
    QString out = parts.last();
    if (out.size() > kMax)
        return QStringLiteral("...") + out.right(kMax - 3);
    int first = parts.size() - 1;
    while (first > 0 && parts[first - 1].size() + 1 + out.size() + (first > 1 ? 4 : 0) <= kMax)
        out = parts[--first] + QLatin1Char('/') + out;
    if (first > 0 && out.size() + 4 <= kMax)
        out = QStringLiteral(".../") + out;
    return out;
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
    if (!stillMounted())
        return stop(o, Cause::StickGone, o.folder, QStringLiteral("no stick"));
    errno = 0;
    if (!QDir().mkpath(o.folder)) {
        const int error = errno;
        return stop(o, writeCause(error, stillMounted), o.folder,
                    QStringLiteral("cannot make the folder: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    QList<Copied> copied;
    int done = 0;
    for (const QString& rel : files) {
        // A stick pulled out leaves its empty mount point: nothing may be
        // written there.
        if (!stillMounted())
            return stop(o, Cause::StickGone, rel, QStringLiteral("the stick is gone"));
        bool plain = true;
        const FileCopy::Copy c = copyOne(QDir(work).filePath(rel), QDir(o.folder).filePath(rel), &plain);
        switch (c.result) {
        case Result::Done:
            copied << Copied{rel, plain, c.source};
            ++o.files;
            break;
        case Result::Gone:
            LOG(WARNING) << "export: " << rel.toStdString() << " went away before its copy";
            break;
        case Result::NotPlain:
            LOG(WARNING) << "export: " << rel.toStdString() << " is " << c.why.toStdString() << "; skipped";
            break;
        default:
            return stop(o, copyCause(c, stillMounted), rel, c.why);
        }
        if (progress)
            progress(++done, files.size());
    }
    LongWork::pause(100);
    if (!stillMounted() || !QFileInfo(o.folder).isDir())
        return stop(o, Cause::StickGone, o.folder, QStringLiteral("the stick is gone after the copy"));
    // On the stick's disk before anything here goes: a stick pulled or the
    // power lost after the removal keeps every frame removed.
    if (const int error = FileCopy::flush(o.folder)) {
        LOG(ERROR) << "export: the stick's flush failed";
        const Cause cause = writeCause(error, stillMounted);
        return stop(o, cause == Cause::Unwritable ? Cause::NotFlushed : cause, o.folder,
                    QString::fromLocal8Bit(std::strerror(error)));
    }
    for (const Copied& c : copied) {
        if (!c.plain)
            continue;
        const QString differs = FileCopy::checkCopy(QDir(o.folder).filePath(c.rel), c.source);
        if (!differs.isEmpty())
            return stop(o, stillMounted() ? Cause::Differs : Cause::StickGone, c.rel, differs);
    }
    o.ok = true;
    // Only what was copied and not written since goes: a frame the cycle
    // saved during the copy was never listed, and one written again since
    // its copy differs from it; both stay for the next export.
    int kept = 0;
    for (int c = 1; c <= cameras && c <= 8; ++c) {
        for (int d = 1; d <= detections && d <= 8; ++d) {
            const QString raw = QStringLiteral("originalimage/cammer%1%2").arg(c).arg(d);
            for (const Copied& e : copied) {
                if (!e.rel.startsWith(raw + '/'))
                    continue;
                const QString here = QDir(work).filePath(e.rel);
                if (!e.plain || !FileCopy::unchanged(here, e.source)) {
                    ++kept;
                    LOG(WARNING) << "export: " << e.rel.toStdString() << " changed since its copy; kept";
                } else if (!QFile::remove(here)) {
                    LOG(WARNING) << "export: " << e.rel.toStdString() << " copied but not removed";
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

QString DataExport::message(const Outcome& o)
{
    using T = MaintenanceTexts::Id;
    const auto text = [](T id) { return MaintenanceTexts::text(id); };
    // The file it stopped at, and why.
    const auto at = [&](T why) { return text(T::ExportFailedAt).arg(shown(o.failedAt), text(why)); };
    switch (o.cause) {
    case Cause::None:
        return o.ok ? LanStr(147) : text(T::ExportFailed);
    case Cause::StickGone:
    case Cause::StickFull:
        return text(T::ExportFailed);
    case Cause::NotFlushed:
        return text(T::ExportNotFlushed);
    case Cause::NotUnmounted:
        return text(T::ExportNotUnmounted);
    case Cause::Locked:
        return at(T::ExportLocked);
    case Cause::Unreadable:
        return at(T::ExportUnreadable);
    case Cause::Unwritable:
        return at(T::ExportUnwritable);
    case Cause::Changing:
        return at(T::ExportChanging);
    case Cause::Differs:
        return at(T::ExportDiffers);
    }
    return text(T::ExportFailed);
}
