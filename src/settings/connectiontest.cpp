/*
 * Tests the connection in stages and turns the result into one line of text. start() takes the
 * test address on the calling thread, runs the blocking commands on a worker, then posts the
 * Outcome to the application object's thread, where statusText() formats it and finished() is
 * emitted. run() and statusText() share no state beyond that Outcome.
 */
#include "settings/connectiontest.h"

#include "base/devicesettings.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "link/network.h"
#include "settings/networkfiles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <glog/logging.h>

ConnectionTest::ConnectionTest(QObject* parent) : QObject(parent) {}

QString ConnectionTest::internetAddress()
{
    return DeviceSettings::instance().internetTestAddress;
}

ConnectionTest::Outcome ConnectionTest::run(const QString& internetAddress)
{
    Outcome o;
    const SystemActions::Result route = SystemActions::run(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show")});
    // The fallback word passed here is the one compared below, so the two literals must stay
    // equal.
    const QString gateway = NetworkFiles::gatewayFromRoute(route.output, QStringLiteral("null"));
    // Neither ping runs in this case, and internetAddressValid keeps its default of true although
    // the address was not looked at.
    if (gateway == QLatin1String("null"))
        return o;
    o.gatewayFound = true;
    // The deadline is in seconds and bounds the whole ping, so both calls together wait about 5
    // seconds at most (2 + 3). Success is judged from the printed output, not the exit code.
    auto ping = [](const QString& address, int deadline) {
        const SystemActions::Result r = SystemActions::run(QStringLiteral("ping"),
                                                           {address, QStringLiteral("-w"), QString::number(deadline)});
        return NetworkFiles::pingReplied(r.output);
    };
    // A gateway that is no address (an IPv6 route, a damaged output) is not
    // passed to ping: the local network counts as not reached.
    if (NetworkFiles::isDottedIPv4(gateway))
        o.lan = ping(gateway, 2);
    else
        LOG(WARNING) << "connection test: gateway \"" << gateway.toStdString() << "\" is no IPv4 address";
    o.internetAddressValid = NetworkFiles::isDottedIPv4(internetAddress);
    if (o.internetAddressValid)
        o.internet = ping(internetAddress, 3);
    else
        LOG(WARNING) << "connection test: internetTestAddress \"" << internetAddress.toStdString()
                     << "\" is no IPv4 address; the internet is not tested";
    return o;
}

QString ConnectionTest::statusText(const Outcome& o, bool serverConnected)
{
    if (!o.gatewayFound)
        return LanStr(419);
    // With the LAN reached, the internet not reached and the server connected, this joins entries
    // 420, 423 and 439.
    return LanStr(o.lan ? 420 : 421) + ',' + LanStr(o.internet ? 422 : 423) + ',' + LanStr(serverConnected ? 439 : 440);
}

void ConnectionTest::start()
{
    const QString address = internetAddress();
    // The test object may be deleted while the commands run. The worker needs only the static
    // run(), and the pointer is checked just before finished() is emitted.
    QPointer<ConnectionTest> self(this);
    QThread* worker = QThread::create([self, address] {
        const Outcome o = run(address);
        // The relay's state is read back on the GUI thread, at the end.
        QMetaObject::invokeMethod(
            qApp, [self, o] {
                if (self)
                    emit self->finished(statusText(o, gpNet && gpNet->connected));
            },
            Qt::QueuedConnection);
    });
    // The thread object has no parent, so it must delete itself when it ends.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
