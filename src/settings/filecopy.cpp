#include "settings/filecopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <glog/logging.h>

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
