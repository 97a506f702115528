#include "settings/usbstick.h"

#include "base/devicesettings.h"

#include <QFile>

QString UsbStick::mountPoint()
{
    return DeviceSettings::instance().systemPath(QStringLiteral("/opt"));
}

bool UsbStick::mounted()
{
    // Recording only, without a private system root: this machine's own
    // "/opt" is never taken for a stick, so nothing is ever written there.
    const DeviceSettings& ds = DeviceSettings::instance();
    if (ds.actionMode == DeviceSettings::ActionMode::Record && ds.systemPath(QStringLiteral("/opt")) == QLatin1String("/opt"))
        return false;
    QFile f(DeviceSettings::instance().systemPath(QStringLiteral("/proc/mounts")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Each line: device, mount point, type, options, ...
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[1] == "/opt")
            return true;
    }
    return false;
}

bool UsbStick::mountByManual()
{
    unmount(); // (fails when nothing is mounted there)
    const QString vfat = QStringLiteral("vfat"), opt = QStringLiteral("/opt");
    if (SystemActions::run(QStringLiteral("mount"), {QStringLiteral("-t"), vfat, QStringLiteral("/dev/sdb1"), opt}).ok)
        return true;
    return SystemActions::run(QStringLiteral("mount"), {QStringLiteral("-t"), vfat, QStringLiteral("/dev/sdc1"), opt}).ok;
}

SystemActions::Result UsbStick::unmount()
{
    return SystemActions::run(QStringLiteral("umount"), {QStringLiteral("/opt")});
}
