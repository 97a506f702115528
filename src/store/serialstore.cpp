#include "store/serialstore.h"

#include <QSqlQuery>
#include <QVariant>
#include <cstring>

namespace {

QString rowName(int i)
{
    return QStringLiteral("serialNB%1").arg(i);
}

} // namespace

int SerialStore::load(QSqlDatabase db, char (&serials)[8][kSerialSize])
{
    int count = 0;
    for (int i = 0; i < 8; ++i) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select value from sysparam where name=?"));
        q.addBindValue(rowName(i));
        if (q.exec() && q.next()) {
            const QByteArray v = q.value(0).toString().toLatin1();
            if (v.size() >= 9 && v.size() <= kSerialSize - 1) {
                std::memcpy(serials[i], v.constData(), v.size());
                serials[i][v.size()] = '\0';
                ++count;
            }
            continue;
        }
        std::strcpy(serials[i], "0");
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("insert into sysparam values(?, '0')"));
        ins.addBindValue(rowName(i));
        ins.exec();
    }
    return count;
}

int SerialStore::load(char (&serials)[8][kSerialSize])
{
    return load(QSqlDatabase::database(QString::fromLatin1(kConnection)), serials);
}

bool SerialStore::store(QSqlDatabase db, const char (&serials)[8][kSerialSize])
{
    bool ok = true;
    for (int i = 0; i < 8; ++i) {
        const QString value = QString::fromLatin1(serials[i], int(strnlen(serials[i], kSerialSize)));
        QSqlQuery look(db);
        look.prepare(QStringLiteral("select value from sysparam where name=?"));
        look.addBindValue(rowName(i));
        const bool exists = look.exec() && look.next();
        QSqlQuery q(db);
        if (exists) {
            q.prepare(QStringLiteral("update sysparam set value=? where name=?"));
            q.addBindValue(value);
            q.addBindValue(rowName(i));
        } else {
            q.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
            q.addBindValue(rowName(i));
            q.addBindValue(value);
        }
        ok = q.exec() && ok;
    }
    return ok;
}

bool SerialStore::store(const char (&serials)[8][kSerialSize])
{
    return store(QSqlDatabase::database(QString::fromLatin1(kConnection)), serials);
}
