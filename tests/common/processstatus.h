#pragma once
// A size the kernel reports for this process in /proc/self/status, in KiB:
// "VmRSS" (resident), "RssAnon" (anonymous memory: zero pages that were only
// read do not count)...; -1 when the line is not there.

#include <QByteArray>
#include <QFile>
#include <QString>

inline long processStatusKiB(const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = field + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}
