#pragma once
// The device network's files and command outputs, without widgets or disk:
// the staging texts written under "./cnt_net/" ("ls_interfaces",
// "ls_hostname", "ls_hosts"), the MAC register "registermac.txt", the
// reading of "ip route show" and ping outputs, and the checks a value must
// pass before it may reach a system file or a command line.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace NetworkFiles {

// "./cnt_net/ls_interfaces": the loopback stanza, then six lines per card
// in name order (not "lo", not a Wi-Fi card, whose name holds "wlan").
QByteArray interfacesText(const QMap<QString, QStringList>& cards);
// "./cnt_net/ls_hostname": the name alone, no line end.
QByteArray hostnameText(const QString& hostName);
// "./cnt_net/ls_hosts" from the whole old hosts file: the two lines naming
// this host, an empty line, then the old file from its first comment line on
// (all of it when it has none), each line followed by a line feed. Old
// lines above that comment are dropped, except those naming "localhost",
// which follow the two new lines. The old bytes are kept as they are (their
// own encoding and line ends).
QByteArray hostsText(const QByteArray& oldHosts, const QString& hostName);

// The MAC register: lines "MAC=address;netmask;gateway\n". A line that
// does not cut at "=" into exactly two pieces is dropped; values keep their
// line end.
QMap<QString, QString> parseRegister(const QByteArray& text);
QByteArray registerText(const QMap<QString, QString>& reg);
QString registerValue(const QStringList& triple);

// The gateway in "ip route show" output: the piece after the first piece
// holding "via" that is followed by at least two more (output cut at single
// blanks); `fallback` when there is none.
QString gatewayFromRoute(const QByteArray& output, const QString& fallback);
// A ping output shows a reply: a line holding "time=" whose value (the text
// after it without its unit, read as a number) is not 0.
bool pingReplied(const QByteArray& output);

// RFC 1123 host name: labels of 1..63 letters, digits and "-", neither
// starting nor ending with "-", separated by ".", at most 64 characters.
bool isHostName(const QString& name);
// A host name the device may be given (it also names the device to the data
// system): one such label, not digits alone, which would read as an address.
bool isPlainHostName(const QString& name);
// Dotted IPv4 text: four decimal octets 0..255, nothing else.
bool isDottedIPv4(const QString& text);
// A plain interface name: 1..15 characters of letters, digits, "-", "_",
// "." and ":", not "." or "..".
bool isInterfaceName(const QString& name);

// The first value of the card map or host name that may not be written,
// described for a warning ("eth0 address 1.2.3"); empty when all are good.
// Wi-Fi cards are not written, so their values are not checked.
QString firstInvalid(const QMap<QString, QStringList>& cards, const QString& hostName);

}
