#include "store/sidefile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool SideFile::write(const QString& file, const QByteArray& content, QString* why)
{
    const QString temp = file + QStringLiteral(".tmp");
    QFile f(temp);
    QString failed;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failed = f.errorString();
    else if (f.write(content) != content.size() || !f.flush())
        failed = f.errorString();
    else if (::fsync(f.handle()) != 0)
        failed = QString::fromLocal8Bit(std::strerror(errno));
    f.close();
    if (failed.isEmpty() && f.error() != QFileDevice::NoError)
        failed = f.errorString();
    if (failed.isEmpty() && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
        failed = QString::fromLocal8Bit(std::strerror(errno));
    if (failed.isEmpty())
        return true;
    QFile::remove(temp);
    if (why)
        *why = failed;
    return false;
}

bool SideFile::read(const QString& file, QByteArray* content, QString* why)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = f.errorString();
        return false;
    }
    *content = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (why)
            *why = f.errorString();
        return false;
    }
    return true;
}

QString SideFile::keepAside(const QString& file, const QString& tag)
{
    const QString base
        = file + QLatin1Char('.') + tag + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-hhmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0)
        return QString();
    return aside;
}
