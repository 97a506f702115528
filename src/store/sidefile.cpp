/*
 * Saves a small file so that an interrupted write can be recognised and completed later. write()
 * builds the whole file under a temporary name before it takes the real one; settle() deals with a
 * temporary found at the next start, and has to run before read(). Both readers judge the bytes
 * with check(), but differ on a missing check line: read() accepts it, settle() does not.
 */
#include "store/sidefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const QByteArray kCheck = QByteArrayLiteral("-- whole ");
// 74 bytes in all; the 9 must stay the length of kCheck, as check() counts back from the end with
// this size.
constexpr qsizetype kCheckSize = 9 + 64 + 1; // the mark, the hash in hex, the line end

QByteArray checkLine(const QByteArray& content)
{
    return kCheck + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + '\n';
}

// Whether `bytes` ends in a check line; then whether it matches the bytes before it.
enum class Check { None, Matches, Differs };
// The mark is looked for at a fixed distance from the end, so the same words inside the content do
// no harm. With 5 bytes of content the file has 79, and the mark must start at offset 79 - 74 = 5.
Check check(const QByteArray& bytes)
{
    if (bytes.size() < kCheckSize || !bytes.endsWith('\n')
        || bytes.mid(bytes.size() - kCheckSize, kCheck.size()) != kCheck)
        return Check::None;
    const QByteArray content = bytes.left(bytes.size() - kCheckSize);
    return bytes.right(kCheckSize) == checkLine(content) ? Check::Matches : Check::Differs;
}
} // namespace

bool SideFile::write(const QString& file, const QByteArray& content, QString* why)
{
    const QString temp = file + QStringLiteral(".tmp");
    QFile f(temp);
    QString failed;
    const QByteArray bytes = content + checkLine(content);
    // The first failing step ends the chain and leaves its text in `failed`. flush() hands Qt's
    // buffer to the system first, since fsync only covers what the system already has.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failed = f.errorString();
    else if (f.write(bytes) != bytes.size() || !f.flush())
        failed = f.errorString();
    else if (::fsync(f.handle()) != 0)
        failed = QString::fromLocal8Bit(std::strerror(errno));
    // Closing can fail too, so the error is looked at once more before the rename.
    f.close();
    if (failed.isEmpty() && f.error() != QFileDevice::NoError)
        failed = f.errorString();
    // Renamed only after the sync, so that `file` never names data still on its way to the disk.
    // Both names lie in one folder, where rename replaces the old file in one step.
    if (failed.isEmpty() && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
        failed = QString::fromLocal8Bit(std::strerror(errno));
    if (failed.isEmpty())
        return true;
    QFile::remove(temp);
    if (why)
        *why = failed;
    return false;
}

bool SideFile::read(const QString& file, QByteArray* content, QString* why, bool* checked)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll() returns the bytes it got even when reading broke off, so only the error state
    // tells.
    if (f.error() != QFileDevice::NoError) {
        if (why)
            *why = f.errorString();
        return false;
    }
    const Check found = check(bytes);
    if (checked)
        *checked = found == Check::Matches;
    switch (found) {
    case Check::None: // an earlier version's file, one written by hand, or one cut short
        *content = bytes;
        return true;
    case Check::Matches:
        *content = bytes.left(bytes.size() - kCheckSize);
        return true;
    case Check::Differs:
        break;
    }
    if (why)
        *why = QStringLiteral("its content does not match its check line");
    return false;
}

QString SideFile::settle(const QString& file)
{
    const QString temp = file + QStringLiteral(".tmp");
    if (!QFileInfo::exists(temp))
        return QString();
    QFile f(temp);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // Taken before close(), after which isOpen() would be false.
    const bool readable = f.isOpen() && f.error() == QFileDevice::NoError;
    f.close();
    // write() ends every temporary with a check line, so one without it was cut short.
    if (readable && check(bytes) == Check::Matches) {
        // Asked before the rename, after which `file` exists in either case.
        const bool beside = QFileInfo::exists(file);
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
            return temp + QStringLiteral(" is whole, left by a write that ended before its rename, but cannot take the place of ")
                   + file + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
        return temp + QStringLiteral(", whole and left by a write that ended before its rename, is taken as ") + file
               + (beside ? QStringLiteral(" in place of the older one") : QString());
    }
    const QString aside = keepAside(temp, QStringLiteral("torn"));
    return temp + QStringLiteral(" is not whole (a write that ended in its middle); ")
           + (aside.isEmpty() ? QStringLiteral("it cannot be moved aside") : QStringLiteral("kept as ") + aside)
           + QStringLiteral(", not used");
}

QString SideFile::keepAside(const QString& file, const QString& tag)
{
    const QString base
        = file + QLatin1Char('.') + tag + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-hhmmss"));
    QString aside = base;
    // rename would silently replace a file of that name, so a free one is sought first.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0)
        return QString();
    return aside;
}

QString SideFile::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
