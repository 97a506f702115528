#pragma once
// Settings of this device that are not system parameters: read once at start
// from "device.ini" in the working folder. Every key has a default, so a
// missing file means all defaults. The key list is in the README.
//
// Nothing is refused in silence: a file that cannot be read as INI text
// keeps every default, a value not of its key's kind (a port that is no
// number in 1..65535, "maybe" for a switch) keeps that key's default, and a
// line that is no "key = value" or a key this device does not know is
// ignored; each writes a warning naming what was refused. The settings are
// often read before the log is open: those lines are written again once it
// is (InitLogging).

#include <QString>
#include <QStringList>

class DeviceSettings
{
public:
    enum class ActionMode { Record, Run };

    // The settings in force; loaded from "device.ini" on first use.
    static DeviceSettings& instance();
    // Reads the file again (tests write a new device.ini, then reload).
    static void reload(const QString& file = QStringLiteral("device.ini"));
    // Writes the warnings of a load that happened before the log was open
    // into the log (once).
    static void logEarlyWarnings();

    QString masterCode = QStringLiteral("6482");        // [access] masterCode (four digits or empty)
    ActionMode actionMode = ActionMode::Record;         // [system] actions = record|run
    QString rootDir = QStringLiteral("/");              // [system] root
    QString ioSerialDevice;                             // [io] serialDevice (empty: from the stored port index)
    int relayPort = 8890;                               // [link] port (1..65535)
    QString relayStartCommand = QStringLiteral("python3.4 ./cnt_net/runNetClient.py &"); // [link] startCommand
    QString frameShareKeyPath = QStringLiteral("/tmp"); // [link] frameShareKeyPath
    bool gigeRepair = false;                            // [camera] gigeRepair = true|false|1|0
    QString cameraDescription = QStringLiteral("cameras.ini"); // [camera] simulation
    QString updatePublicKey;                            // [update] publicKey
    QString internetTestAddress;                        // [network] internetTestAddress (IPv4 literal)

    // What the last load refused, one warning line each (also logged).
    QStringList warnings;

    // Maps an absolute system path ("/etc/network/interfaces", "/proc/mounts",
    // "/dev/led") under the configured root folder.
    QString systemPath(const QString& absolute) const;

private:
    void load(const QString& file);
    void warn(const QString& line);
};
