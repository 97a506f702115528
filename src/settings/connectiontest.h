#pragma once
// The Network page's connection test: the default gateway from
// "ip route show", a ping of it (local network), a ping of the device
// setting's internet test address, and the relay's connection state. The
// commands run through the system-action seam with argument lists; only
// values that read as dotted IPv4 addresses are ever passed to ping.
//
// Use from WizardParaWidget::SlotCheckPing:
//   pingStatus += "*"; repaint;
//   auto* t = new ConnectionTest(this);
//   connect(t, &ConnectionTest::finished, this, [this, t](const QString& s) { pingStatus = s; update(); t->deleteLater(); });
//   t->start();   // the commands run on a worker thread; the screen stays live

#include <QObject>
#include <QString>

class ConnectionTest : public QObject
{
    Q_OBJECT
public:
    struct Outcome {
        bool gatewayFound = false;
        bool lan = false;
        bool internet = false;
        bool internetAddressValid = true;   // the test address is an IPv4 literal
    };

    explicit ConnectionTest(QObject* parent = nullptr);

    // Runs the three commands in the calling thread (waits for them).
    static Outcome run(const QString& internetAddress);
    // The status line: entry 419 without a gateway, else LAN, internet and
    // server texts joined by ",".
    static QString statusText(const Outcome& o, bool serverConnected);
    // The configured internet test address ([network] internetTestAddress).
    static QString internetAddress();

    // Runs the test on a worker thread; finished() carries the status line.
    void start();

signals:
    void finished(const QString& status);
};
