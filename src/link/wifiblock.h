#pragma once
// The device's Wi-Fi network block for wpa_supplicant, written by the link
// settings dialog to "./cnt_net/wlanpwd.conf" and copied into the system's
// "/etc/wpa_supplicant/". The block holds the key derived from the pass
// phrase (as wpa_passphrase derives it), never the pass phrase itself.

#include <QByteArray>
#include <QString>

// Empty when `ssid` may go into the block; else the reason it may not: empty,
// over 32 bytes, or holding quotes, backslashes or control characters.
QString WifiNameProblem(const QString& ssid);
// Empty when the pass phrase is 8 to 63 printable characters without quotes
// or backslashes; else the reason.
QString WifiPassphraseProblem(const QString& passphrase);
// The 256-bit key of a pass phrase for a network, 64 hex digits.
QByteArray WifiPsk(const QString& ssid, const QString& passphrase);
// The block's exact bytes.
QByteArray WifiBlock(const QString& ssid, const QByteArray& psk);
// The network name of the last block in a configuration text (empty when none).
QString WifiNameOf(const QByteArray& text);

// Checks, writes the block for this user alone and copies it into the
// system's folder. False with `error` set when it is refused or not written.
bool WriteWifiBlock(const QString& ssid, const QString& passphrase, QString* error);
const char* WifiBlockPath();
