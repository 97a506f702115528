#pragma once
// Helpers of the link tests that run the server: a free loopback port and a
// "PARAM.db" with the link switched on.

#include "store/newdatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>

inline quint16 freeLinkPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

inline bool writeLinkOnDb()
{
    return NewDatabase::write(QStringLiteral("PARAM.db"), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("create table sysparam (name text, value text)"))
               && q.exec(QStringLiteral("insert into sysparam values ('CntNet', '1')"));
    });
}
