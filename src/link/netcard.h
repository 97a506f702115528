#pragma once
// Snapshot of the device's network configuration: cards with address,
// netmask and gateway, their MACs and the host name. Read from the system's
// files (under the device settings' root folder), never from the databases.

#include <QMap>
#include <QString>
#include <QStringList>

struct NetCard {
    // Card name -> [address, netmask, gateway], ordered by name.
    QMap<QString, QStringList> interfaces;
    // Card name -> MAC text ("00:11:22:33:44:55").
    QMap<QString, QString> macs;
    QString hostName;

    bool operator==(const NetCard& o) const
    {
        return interfaces == o.interfaces && macs == o.macs && hostName == o.hostName;
    }
    bool operator!=(const NetCard& o) const { return !(*this == o); }
};

// Address, netmask and gateway of a card that has none configured, and of
// every Wi-Fi card.
QStringList defaultCardTriple();

// The card map from "/etc/network/interfaces" and the cards present in
// "/proc/net/dev".
QMap<QString, QStringList> ReadNetCardInterfaces();
// The MAC of every present card but the loopback, from "/sys/class/net/%1/address".
QMap<QString, QString> ReadNetCardMacs();
// The host name this machine reports.
QString ReadNetHostName();
