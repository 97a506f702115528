#include "settings/filecopy.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <glog/logging.h>
#include <sqlite3.h>

namespace {

// One connection of our own, closed on every path out.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
    QString error() const { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }
};

bool openDatabase(Connection& c, const QString& file, int flags, int lockWaitMs)
{
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &c.db, flags, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(c.db, lockWaitMs);
    return true;
}

// The answer of "pragma integrity_check": "ok" for a whole file.
QString integrity(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    QString answer = QStringLiteral("cannot be checked");
    if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        QStringList lines;
        while (sqlite3_step(st) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (!lines.isEmpty())
            answer = lines.join(QStringLiteral("; "));
    }
    sqlite3_finalize(st);
    return answer;
}

enum class Snapshot { Whole, Broken, Failed };

// SQLite's online backup of `from` into the new file `part`.
Snapshot snapshot(const QString& from, const QString& part, int lockWaitMs, QString* why)
{
    Connection source, copy;
    // Read-write but never created: a journal left by a writer that died is
    // rolled back first, as any connection of the program does.
    if (!openDatabase(source, from, SQLITE_OPEN_READWRITE, lockWaitMs)) {
        *why = source.error();
        return Snapshot::Failed;
    }
    if (!openDatabase(copy, part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, lockWaitMs)) {
        *why = copy.error();
        return Snapshot::Failed;
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup) {
        *why = copy.error();
        return Snapshot::Failed;
    }
    // Every page in one step, under one read lock: one committed state. A
    // writer in its commit is waited for (the busy time-out, then again
    // until the bound).
    QDeadlineTimer bound(lockWaitMs);
    int rc = sqlite3_backup_step(backup, -1);
    while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !bound.hasExpired()) {
        QThread::msleep(20);
        rc = sqlite3_backup_step(backup, -1);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
        *why = QString::fromUtf8(sqlite3_errstr(rc));
        return Snapshot::Broken;
    }
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        *why = QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finished));
        return Snapshot::Failed;
    }
    *why = integrity(copy.db);
    if (*why == QLatin1String("ok"))
        return Snapshot::Whole;
    // A copy that fails its check is a broken source's true copy, or a
    // copy gone wrong on its way.
    return integrity(source.db) == QLatin1String("ok") ? Snapshot::Failed : Snapshot::Broken;
}

} // namespace

QByteArray FileCopy::sha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

bool FileCopy::sameContent(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (!fa.isFile() || !fb.isFile() || fa.size() != fb.size())
        return false;
    const QByteArray ha = sha256(a);
    return !ha.isEmpty() && ha == sha256(b);
}

bool FileCopy::isDatabase(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

QString FileCopy::journalOf(const QString& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (path.endsWith(QLatin1String(suffix)) && path.size() > int(qstrlen(suffix)))
            return path.chopped(int(qstrlen(suffix)));
    return {};
}

bool FileCopy::copyDatabase(const QString& from, const QString& to, int lockWaitMs)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    QString why;
    const Snapshot taken = snapshot(from, part, lockWaitMs, &why);
    bool ok = taken == Snapshot::Whole;
    // rename(2) replaces the target in one step.
    if (ok && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0) {
        ok = false;
        why = QStringLiteral("not renamed into place");
    }
    if (!ok) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
    if (taken == Snapshot::Broken) {
        // Nothing writes a broken file: its bytes are what there is to keep.
        LOG(WARNING) << "database " << from.toStdString() << " is broken in itself (" << why.toStdString()
                     << "); copied as it is";
        return copyFile(from, to);
    }
    if (!ok)
        LOG(ERROR) << "database copy failed: " << from.toStdString() << " -> " << to.toStdString() << ": "
                   << why.toStdString();
    return ok;
}

bool FileCopy::copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    bool ok = QFile::copy(from, part);
    ok = ok && sha256(part) == sha256(from) && !sha256(part).isEmpty();
    // rename(2) replaces the target in one step.
    if (ok)
        ok = ::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok) {
        QFile::remove(part);
        LOG(ERROR) << "copy failed: " << from.toStdString() << " -> " << to.toStdString();
    }
    return ok;
}

bool FileCopy::copyTree(const QString& from, const QString& to)
{
    bool ok = QDir().mkpath(to);
    const QString root = QFileInfo(from).absoluteFilePath();
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir src(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue;
        const QString target = QDir(to).filePath(src.relativeFilePath(path));
        if (fi.isDir())
            ok = QDir().mkpath(target) && ok;
        else
            ok = copyFile(path, target) && ok;
    }
    return ok;
}
