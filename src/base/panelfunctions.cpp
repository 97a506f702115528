#include "base/panelfunctions.h"

#include "base/devicesettings.h"
#include "base/systemactions.h"

#include <QFile>
#include <QThread>
#include <glog/logging.h>

#include <cstdlib>

bool FindU()
{
    QFile f(DeviceSettings::instance().systemPath(QStringLiteral("/proc/mounts")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = f.readAll();
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[1] == "/opt")
            return true;
    }
    return false;
}

bool FindU_ByManual()
{
    SystemActions::run(QStringLiteral("umount"), {QStringLiteral("/opt")});
    for (const char* device : {"/dev/sdb1", "/dev/sdc1"})
        if (SystemActions::run(QStringLiteral("mount"),
                               {QStringLiteral("-t"), QStringLiteral("vfat"), QLatin1String(device), QStringLiteral("/opt")})
                .ok)
            return true;
    return false;
}

void StopWTD()
{
    QThread::sleep(1);
}

void Exit(int status)
{
    QThread::sleep(1);
    LOG(INFO) << "exit " << status;
    google::FlushLogFiles(google::GLOG_INFO);
    std::exit(status);
}
