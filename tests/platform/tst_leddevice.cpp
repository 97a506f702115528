// The list of lamp and backlight requests: it keeps the newest requests in
// order and stops growing, since the lamps change every machine cycle.

#include "platform/leddevice.h"

#include <QtTest>

class TstLedDevice : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewestRequests_data();
    void keepsTheNewestRequests();
};

void TstLedDevice::keepsTheNewestRequests_data()
{
    QTest::addColumn<int>("requests");
    QTest::newRow("none") << 0;
    QTest::newRow("a few") << 3;
    QTest::newRow("just at the bound") << LedDevice::kKeptRequests;
    QTest::newRow("one past the bound") << LedDevice::kKeptRequests + 1;
    QTest::newRow("a day of cycles") << 100000;
}

void TstLedDevice::keepsTheNewestRequests()
{
    QFETCH(int, requests);
    LedDevice::clearRequests();
    for (int i = 1; i <= requests; ++i)
        LedDevice::request(0x1000ul + unsigned(i));

    const QList<unsigned long> kept = LedDevice::requests();
    const int n = qMin(requests, LedDevice::kKeptRequests);
    QCOMPARE(kept.size(), n);
    for (int i = 0; i < n; ++i)
        QCOMPARE(kept[i], 0x1000ul + unsigned(requests - n + 1 + i));
    LedDevice::clearRequests();
    QVERIFY(LedDevice::requests().isEmpty());
}

QTEST_GUILESS_MAIN(TstLedDevice)
#include "tst_leddevice.moc"
