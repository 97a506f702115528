#include "base/devicesettings.h"

#include <QDir>
#include <QSettings>

static DeviceSettings* gDeviceSettings = nullptr;

DeviceSettings& DeviceSettings::instance()
{
    if (!gDeviceSettings) {
        gDeviceSettings = new DeviceSettings;
        gDeviceSettings->load(QStringLiteral("device.ini"));
    }
    return *gDeviceSettings;
}

void DeviceSettings::reload(const QString& file)
{
    if (!gDeviceSettings)
        gDeviceSettings = new DeviceSettings;
    *gDeviceSettings = DeviceSettings();
    gDeviceSettings->load(file);
}

void DeviceSettings::load(const QString& file)
{
    if (!QFile::exists(file))
        return;
    QSettings s(file, QSettings::IniFormat);
    masterCode = s.value("access/masterCode", masterCode).toString();
    const QString mode = s.value("system/actions", "record").toString().trimmed().toLower();
    actionMode = (mode == "run") ? ActionMode::Run : ActionMode::Record;
    rootDir = s.value("system/root", rootDir).toString();
    ioSerialDevice = s.value("io/serialDevice", ioSerialDevice).toString();
    relayPort = s.value("link/port", relayPort).toInt();
    relayStartCommand = s.value("link/startCommand", relayStartCommand).toString();
    frameShareKeyPath = s.value("link/frameShareKeyPath", frameShareKeyPath).toString();
    gigeRepair = s.value("camera/gigeRepair", gigeRepair).toBool();
    cameraDescription = s.value("camera/simulation", cameraDescription).toString();
    updatePublicKey = s.value("update/publicKey", updatePublicKey).toString();
    internetTestAddress = s.value("network/internetTestAddress", internetTestAddress).toString();
}

QString DeviceSettings::systemPath(const QString& absolute) const
{
    if (rootDir.isEmpty() || rootDir == "/")
        return absolute;
    QString rel = absolute;
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    return QDir(rootDir).filePath(rel);
}
