#include "settings/filecopy.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <glog/logging.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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

FileCopy::Copy failed(FileCopy::Result result, int error, const QString& why)
{
    FileCopy::Copy c;
    c.result = result;
    c.error = error;
    c.why = why;
    return c;
}

FileCopy::Copy failedErrno(FileCopy::Result result, int error)
{
    return failed(result, error, QString::fromLocal8Bit(std::strerror(error)));
}

enum class Snapshot { Whole, Broken, Failed };

// SQLite's online backup of `from` into the new file `part`; what failed in
// `fault`.
Snapshot snapshot(const QString& from, const QString& part, int lockWaitMs, FileCopy::Copy* fault)
{
    using FileCopy::Result;
    Connection source, copy;
    // Read-write but never created: a journal left by a writer that died is
    // rolled back first, as any connection of the program does.
    if (!openDatabase(source, from, SQLITE_OPEN_READWRITE, lockWaitMs)) {
        *fault = failed(Result::ReadFailed, 0, source.error());
        return Snapshot::Failed;
    }
    if (!openDatabase(copy, part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, lockWaitMs)) {
        *fault = failed(Result::WriteFailed, 0, copy.error());
        return Snapshot::Failed;
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup) {
        *fault = failed(Result::WriteFailed, 0, copy.error());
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
        fault->why = QString::fromUtf8(sqlite3_errstr(rc));
        return Snapshot::Broken;
    }
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        const int code = rc != SQLITE_DONE ? rc : finished;
        const QString why = QString::fromUtf8(sqlite3_errstr(code));
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            *fault = failed(Result::Locked, 0, why);
        else if (code == SQLITE_FULL)
            *fault = failed(Result::WriteFailed, ENOSPC, why);
        else if (code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ)
            *fault = failed(Result::ReadFailed, EIO, why);
        else
            *fault = failed(Result::WriteFailed, 0, why);
        return Snapshot::Failed;
    }
    const QString check = integrity(copy.db);
    if (check == QLatin1String("ok"))
        return Snapshot::Whole;
    // A copy that fails its check is a broken source's true copy, or a
    // copy gone wrong on its way.
    fault->why = check;
    if (integrity(source.db) != QLatin1String("ok"))
        return Snapshot::Broken;
    *fault = failed(Result::WriteFailed, 0, QStringLiteral("the copy fails its check: ") + check);
    return Snapshot::Failed;
}

std::function<int(const QString&)> gFlushHook;

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 wallClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

bool sameFile(const struct stat& st, const FileCopy::Source& s)
{
    return S_ISREG(st.st_mode) && quint64(st.st_dev) == s.device && quint64(st.st_ino) == s.inode
           && qint64(st.st_size) == s.size && nanoseconds(st.st_mtim) == s.modifiedNs
           && nanoseconds(st.st_ctim) == s.changedNs;
}

QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a plain file");
}

// The copy's buffer, one per thread that copies.
char* chunk(size_t* size)
{
    constexpr size_t kChunk = 1 << 20;
    static thread_local std::unique_ptr<char[]> buffer(new char[kChunk]);
    *size = kChunk;
    return buffer.get();
}

// Opens the plain file `path` for reading, never a FIFO, socket, device or
// link (nothing else is opened, and an open never waits); -1 with `c` set
// when it is not one or cannot be opened.
int openPlain(const QString& path, struct stat* st, FileCopy::Copy* c)
{
    using FileCopy::Result;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), st) != 0) {
        *c = failedErrno(errno == ENOENT ? Result::Gone : Result::ReadFailed, errno);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *c = failed(Result::NotPlain, 0, kindOf(st->st_mode));
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *c = errno == ELOOP ? failed(Result::NotPlain, 0, kindOf(S_IFLNK))
                            : failedErrno(errno == ENOENT ? Result::Gone : Result::ReadFailed, errno);
        return -1;
    }
    // Replaced by something else since the look.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *c = failed(Result::NotPlain, 0, kindOf(st->st_mode));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        data += w;
        size -= size_t(w);
    }
    return true;
}

ssize_t readSome(int fd, char* data, size_t size)
{
    ssize_t r;
    do
        r = ::read(fd, data, size);
    while (r < 0 && errno == EINTR);
    return r;
}

// CRC-32 and size of what `fd` holds from its current place, every chunk
// read also written to `copyTo` where there is one (>= 0). Done, or
// ReadFailed / WriteFailed with errno set.
FileCopy::Result sum(int fd, qint64* size, quint32* crc, int copyTo = -1)
{
    size_t room = 0;
    char* buffer = chunk(&room);
    uLong c = crc32(0L, Z_NULL, 0);
    qint64 total = 0;
    for (;;) {
        const ssize_t r = readSome(fd, buffer, room);
        if (r < 0)
            return FileCopy::Result::ReadFailed;
        if (r == 0)
            break;
        c = crc32_z(c, reinterpret_cast<const Bytef*>(buffer), size_t(r));
        total += r;
        if (copyTo >= 0 && !writeAll(copyTo, buffer, size_t(r)))
            return FileCopy::Result::WriteFailed;
    }
    *size = total;
    *crc = quint32(c);
    return FileCopy::Result::Done;
}

// `from` written to the new file `part`, read once and summed on the way;
// `part` is flushed to its disk first when `sync` is set. On a failure
// `part` is gone.
FileCopy::Copy writePart(const QString& from, const QString& part, bool sync)
{
    using FileCopy::Result;
    FileCopy::Copy c;
    struct stat st = {};
    const int in = openPlain(from, &st, &c);
    if (in < 0)
        return c;
    c.source.readFromNs = wallClockNs();
    c.source.device = quint64(st.st_dev);
    c.source.inode = quint64(st.st_ino);
    c.source.size = qint64(st.st_size);
    c.source.modifiedNs = nanoseconds(st.st_mtim);
    c.source.changedNs = nanoseconds(st.st_ctim);
    const QByteArray partName = QFile::encodeName(part);
    errno = 0;
    if (!QDir().mkpath(QFileInfo(part).absolutePath())) {
        c = errno ? failedErrno(Result::WriteFailed, errno)
                  : failed(Result::WriteFailed, 0, QStringLiteral("the folder cannot be made"));
        ::close(in);
        return c;
    }
    const int out
        = ::open(partName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        c = failedErrno(Result::WriteFailed, errno);
        ::close(in);
        return c;
    }
    qint64 total = 0;
    quint32 crc = 0;
    const Result passed = sum(in, &total, &crc, out);
    if (passed != Result::Done)
        c = failedErrno(passed, errno);
    if (c.result == Result::Done) {
        // Written to while it was read: its bytes are of no one moment.
        struct stat after = {};
        if (::fstat(in, &after) != 0 || !sameFile(after, c.source) || total != c.source.size)
            c = failed(Result::Changed, 0, QStringLiteral("written while it was read"));
    }
    if (c.result == Result::Done && sync && ::fsync(out) != 0)
        c = failedErrno(Result::WriteFailed, errno);
    // (A delayed write error may come only with the close.)
    if (::close(out) != 0 && c.result == Result::Done)
        c = failedErrno(Result::WriteFailed, errno);
    ::close(in);
    if (c.result != Result::Done) {
        ::unlink(partName.constData());
        return c;
    }
    c.source.crc = crc;
    return c;
}

// rename(2) replaces the target in one step.
bool renameInto(const QString& part, const QString& to, FileCopy::Copy* c)
{
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(QFile::encodeName(part).constData());
    *c = failedErrno(FileCopy::Result::WriteFailed, error);
    return false;
}

// One plain file copied, flushed, read back and renamed into place.
FileCopy::Copy copyChecked(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".part");
    FileCopy::Copy c = writePart(from, part, true);
    if (c.result == FileCopy::Result::Done) {
        const QString differs = FileCopy::checkCopy(part, c.source);
        if (!differs.isEmpty()) {
            ::unlink(QFile::encodeName(part).constData());
            c = failed(FileCopy::Result::WriteFailed, 0, differs);
        }
    }
    if (c.result == FileCopy::Result::Done)
        renameInto(part, to, &c);
    if (c.result != FileCopy::Result::Done)
        LOG(ERROR) << "copy failed: " << from.toStdString() << " -> " << to.toStdString() << ": "
                   << c.why.toStdString();
    return c;
}

} // namespace

QString FileCopy::notPlain(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {}; // gone: a copy of it says so
    return kindOf(st.st_mode);
}

FileCopy::Copy FileCopy::copyPlain(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".part");
    Copy c = writePart(from, part, false);
    if (c.result == Result::Done)
        renameInto(part, to, &c);
    return c;
}

void FileCopy::setFlushHook(std::function<int(const QString& folder)> hook)
{
    gFlushHook = std::move(hook);
}

int FileCopy::flush(const QString& folder)
{
    if (gFlushHook)
        return gFlushHook(folder);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = fd < 0 || ::syncfs(fd) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    return error;
}

QString FileCopy::checkCopy(const QString& path, const Source& source)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("the copy cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
    // Flushed pages are clean: dropped, so that the read below comes from
    // the disk and not from what was written into memory.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    qint64 size = 0;
    quint32 crc = 0;
    const bool read = sum(fd, &size, &crc) == Result::Done;
    const int error = errno;
    ::close(fd);
    if (!read)
        return QStringLiteral("the copy cannot be read: ") + QString::fromLocal8Bit(std::strerror(error));
    if (size != source.size)
        return QStringLiteral("the copy holds %1 bytes, not %2").arg(size).arg(source.size);
    if (crc != source.crc)
        return QStringLiteral("the copy's bytes differ from those written");
    return {};
}

bool FileCopy::unchanged(const QString& path, const Source& source)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !sameFile(st, source))
        return false;
    // A file changed within a tick of the clock of its read can keep its
    // times on a file system that keeps coarse ones: one changed in the
    // second before its read is read again.
    constexpr qint64 kCoarseNs = 1000000000;
    if (source.changedNs < source.readFromNs - kCoarseNs)
        return true;
    Copy c;
    const int fd = openPlain(path, &st, &c);
    if (fd < 0)
        return false;
    qint64 size = 0;
    quint32 crc = 0;
    const bool read = sum(fd, &size, &crc) == Result::Done;
    ::close(fd);
    return read && size == source.size && crc == source.crc;
}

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

bool FileCopy::isDatabase(const QString& path)
{
    struct stat st = {};
    Copy c;
    const int fd = openPlain(path, &st, &c);
    if (fd < 0)
        return false;
    char head[16];
    const bool is
        = readSome(fd, head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
    ::close(fd);
    return is;
}

QString FileCopy::journalOf(const QString& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (path.endsWith(QLatin1String(suffix)) && path.size() > int(qstrlen(suffix)))
            return path.chopped(int(qstrlen(suffix)));
    return {};
}

FileCopy::Copy FileCopy::copyDatabase(const QString& from, const QString& to, int lockWaitMs)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    Copy c;
    const Snapshot taken = snapshot(from, part, lockWaitMs, &c);
    if (taken == Snapshot::Whole)
        renameInto(part, to, &c);
    if (c.result != Result::Done || taken != Snapshot::Whole) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
    if (taken == Snapshot::Broken) {
        // Nothing writes a broken file: its bytes are what there is to keep.
        LOG(WARNING) << "database " << from.toStdString() << " is broken in itself (" << c.why.toStdString()
                     << "); copied as it is";
        return copyChecked(from, to);
    }
    if (c.result != Result::Done)
        LOG(ERROR) << "database copy failed: " << from.toStdString() << " -> " << to.toStdString() << ": "
                   << c.why.toStdString();
    return c;
}

bool FileCopy::copyFile(const QString& from, const QString& to)
{
    return copyChecked(from, to).result == Result::Done;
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
        if (fi.isDir()) {
            ok = QDir().mkpath(target) && ok;
            continue;
        }
        const QString kind = notPlain(path);
        if (!kind.isEmpty())
            LOG(WARNING) << "copy: " << path.toStdString() << " is " << kind.toStdString() << "; skipped";
        else
            ok = copyFile(path, target) && ok;
    }
    return ok;
}
