#pragma once
// A file's bytes, or `ifMissing` when it cannot be read (a test that must
// tell a missing file from an empty one passes a text of its own).

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray readFile(const QString& path, const QByteArray& ifMissing = {})
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : ifMissing;
}
