/*
 * Sends lamp requests to the panel driver through one process-wide descriptor and records them in
 * a mutex-guarded list, whether or not the device is open. The lock covers just the list; the
 * descriptor is read and changed without it.
 */
#include "platform/leddevice.h"

#include "base/devicesettings.h"

#include <QMutexLocker>
#include <glog/logging.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int gfLED = -1;

namespace {
QMutex gLock;
QList<unsigned long> gRequests;
} // namespace

QString LedDevice::path()
{
    return DeviceSettings::instance().systemPath(QStringLiteral("/dev/led"));
}

bool LedDevice::open()
{
    close();
    const QByteArray p = path().toLocal8Bit();
    gfLED = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    return gfLED >= 0;
}

void LedDevice::close()
{
    if (gfLED >= 0)
        ::close(gfLED);
    gfLED = -1;
}

void LedDevice::request(unsigned long request)
{
    {
        // The inner scope releases the lock before the ioctl, so a slow driver call does not hold
        // up readers.
        QMutexLocker lock(&gLock);
        if (gRequests.size() >= kKeptRequests)
            gRequests.removeFirst();
        gRequests << request;
    }
    // Descriptor 0 is a valid descriptor too.
    if (gfLED >= 0 && ::ioctl(gfLED, request) < 0) {
        LOG_EVERY_N(WARNING, 100) << "lamp request " << std::hex << request << " refused";
    }
}

QList<unsigned long> LedDevice::requests()
{
    QMutexLocker lock(&gLock);
    return gRequests;
}

void LedDevice::clearRequests()
{
    QMutexLocker lock(&gLock);
    gRequests.clear();
}
