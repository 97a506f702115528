#include "link/linkprotocol.h"

#include <QIODevice>
#include <QStringList>
#include <cjson/cJSON.h>

QByteArray CNT_Frame(int type, const QByteArray& body)
{
    QByteArray out = QByteArray::number(type) + ':' + QByteArray::number(body.size()) + ":..!";
    out += body;
    return out;
}

CNT_Reply CNT_ParseReply(const QString& text)
{
    CNT_Reply r;
    const QStringList parts = text.split(QStringLiteral("\r\n\r\n"), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return r;
    const QStringList lines = parts[0].split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    const QString& first = lines.first();
    if (first.contains(QLatin1String("/back/"))) {
        r.kind = CNT_Reply::Back;
        return r;
    }
    if (first.contains(QLatin1String("/heart/"))) {
        r.kind = CNT_Reply::Heart;
        return r;
    }
    if (first.contains(QLatin1String("/reline/"))) {
        r.kind = CNT_Reply::Reline;
        return r;
    }
    int id = 0;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1String("SessionId")))
            continue;
        const QStringList kv = line.split(':', Qt::KeepEmptyParts);
        if (kv.size() == 2) {
            bool ok = false;
            const int v = kv[1].toInt(&ok, 10);
            id = ok ? v : 0;
        }
    }
    if (id != 0) {
        r.kind = CNT_Reply::Session;
        r.sessionId = id;
        r.body = parts[1];
    }
    return r;
}

QString CNT_ReadReply(QIODevice* dev)
{
    // A read of exactly the buffer size has no terminating zero of its own:
    // the text ends at the bytes read, never past them.
    QByteArray bytes = dev->read(kReplyReadSize);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QMap<int, bool> CNT_ParseWhichSend(const QByteArray& text)
{
    QMap<int, bool> which;
    for (int n = 0; n < kSendTypeCount; ++n)
        which.insert(n, true);
    QByteArray t = text;
    const int zero = t.indexOf('\0');
    if (zero >= 0)
        t.truncate(zero);
    cJSON* root = cJSON_Parse(t.constData());
    if (!root)
        return which;
    for (int n = 0; n < kSendTypeCount; ++n) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, QByteArray::number(n).constData());
        if (item)
            which[n] = !cJSON_IsFalse(item);
    }
    cJSON_Delete(root);
    return which;
}
