/*
 * Keeps the per-camera counters as plain text: text() lays out the pairs, write() replaces the
 * file with them and read() takes them back by word position. Reading never reports an error,
 * since a word it cannot use becomes 0.
 */
#include "cycle/statistics/countfile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <glog/logging.h>

int gAllNum[8] = {};
int gFailNum[8] = {};

void CountFile::read(int all[8], int fail[8], const QString& file)
{
    for (int i = 0; i < 8; ++i)
        all[i] = fail[i] = 0;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> words = f.readAll().simplified().split(' ');
    // Even words are totals, odd ones NG counts: word 5 goes to fail[2]. Words after the sixteenth
    // are ignored.
    for (int k = 0; k < 16 && k < words.size(); ++k) {
        bool ok = false;
        const qlonglong v = words[k].toLongLong(&ok);
        const int value = (ok && v >= 0 && v <= 100000000) ? int(v) : 0;
        (k % 2 ? fail : all)[k / 2] = value;
    }
}

bool CountFile::write(const int all[8], const int fail[8], const QString& file, QString* why)
{
    // Written aside and renamed, so a kill never leaves half a file.
    QSaveFile f(file);
    const QByteArray bytes = text(all, fail);
    // commit() is reached only after a complete write; otherwise the old file stays as it was.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (why)
        *why = f.errorString();
    return false;
}

QByteArray CountFile::text(const int all[8], const int fail[8])
{
    QByteArray text;
    for (int i = 0; i < 8; ++i)
        text += QByteArray::number(all[i]) + ' ' + QByteArray::number(fail[i]) + ' ';
    return text;
}

void CountFile::writeNow()
{
    QString why;
    if (!write(gAllNum, gFailNum, QLatin1String(kFile), &why))
        LOG(ERROR) << "cannot write " << kFile << " (" << why.toStdString() << ")";
}
