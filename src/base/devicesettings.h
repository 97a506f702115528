#pragma once
// Settings of this device that are not system parameters: read once at start
// from "device.ini" in the working folder. Every key has a default, so a
// missing file means all defaults. The key list is in the README.

#include <QString>

class DeviceSettings
{
public:
    enum class ActionMode { Record, Run };

    // The settings in force; loaded from "device.ini" on first use.
    static DeviceSettings& instance();
    // Reads the file again (tests write a new device.ini, then reload).
    static void reload(const QString& file = QStringLiteral("device.ini"));

    QString masterCode = QStringLiteral("6482");       // [access] masterCode
    ActionMode actionMode = ActionMode::Record;         // [system] actions = record|run
    QString rootDir = QStringLiteral("/");              // [system] root
    QString ioSerialDevice;                             // [io] serialDevice (empty: from the stored port index)
    int relayPort = 8890;                               // [link] port
    QString relayStartCommand = QStringLiteral("python3.4 ./cnt_net/runNetClient.py &"); // [link] startCommand
    QString frameShareKeyPath = QStringLiteral("/tmp"); // [link] frameShareKeyPath
    bool gigeRepair = false;                            // [camera] gigeRepair
    QString cameraDescription = QStringLiteral("cameras.ini"); // [camera] simulation
    QString updatePublicKey;                            // [update] publicKey
    QString internetTestAddress;                        // [network] internetTestAddress (IPv4 literal)

    // Maps an absolute system path ("/etc/network/interfaces", "/proc/mounts",
    // "/dev/led") under the configured root folder.
    QString systemPath(const QString& absolute) const;

private:
    void load(const QString& file);
};
