#pragma once
// A port on the loopback interface that nobody listened on just now (for a
// server or a peer the test starts on it right after); 0 when none was free.
// The test links Qt's network module.

#include <QHostAddress>
#include <QTcpServer>

inline quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}
