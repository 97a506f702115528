#pragma once
// The relay client's server settings in its own SQLite file
// "./cnt_net/sysconf.db", table "info_sysconf" (entry name, value): the
// information and file servers' addresses and ports. The file, table and rows
// belong to the relay; only rows that exist are read and updated.

#include <QMap>
#include <QString>
#include <QStringList>

// The four rows' names in their order.
QStringList RelayServerRows();
// The values of the rows that exist (none when the file is missing or cannot be opened).
QMap<QString, QString> ReadRelayServers(const QString& path);
// Sets each existing row named in `values` (bound values). False when the
// file is missing: nothing changed, the relay need not restart.
bool UpdateRelayServers(const QString& path, const QMap<QString, QString>& values);
