#pragma once
// Who is at the other end of a loopback TCP connection: the owner of the
// peer's socket, from the kernel's table of TCP sockets ("/proc/net/tcp").

#include <QByteArray>
#include <QtGlobal>

// The uid owning the socket whose local port is `peerPort` and whose remote
// end is 127.0.0.1:`serverPort`; -1 when the table has no such socket.
int PeerUidFromTcpTable(const QByteArray& table, quint16 peerPort, quint16 serverPort);

// The same, read from this machine's table.
int LoopbackPeerUid(quint16 peerPort, quint16 serverPort);
