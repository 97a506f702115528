// The Network page's choices without its widgets: choosing a card, typing
// an address, the link-card box and the Wi-Fi card's live values.

#include "settings/networkpage.h"

#include <QtTest>

namespace {
// The three cards differ in what they lack: eth0 has all three entries and a MAC, eth1 has two
// entries and no MAC, and wlan0 has three all-zero entries and no MAC. The rows below depend on
// these shapes.
NetCard sample()
{
    NetCard c;
    c.interfaces.insert("eth0", {"10.1.1.5", "255.255.0.0", "10.1.1.1"});
    c.interfaces.insert("eth1", {"10.2.0.3", "255.255.255.0"});
    c.interfaces.insert("wlan0", {"0.0.0.0", "0.0.0.0", "0.0.0.0"});
    c.macs.insert("eth0", "00:11:22:33:44:55");
    return c;
}
} // namespace

class TestNetworkPage : public QObject
{
    Q_OBJECT
private slots:
    void chooseCard_data();
    void chooseCard();
    void storeEdit_data();
    void storeEdit();
    void linkCard();
    void wifiLive_data();
    void wifiLive();
};

void TestNetworkPage::chooseCard_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("hasTriple");
    QTest::addColumn<bool>("useCard");
    QTest::newRow("link card") << "eth0" << "eth0" << "00:11:22:33:44:55" << true << true;
    // The link text "null" means that no link card is set, so eth0 keeps its MAC and triple but is
    // not the card in use.
    QTest::newRow("other card") << "eth0" << "null" << "00:11:22:33:44:55" << true << false;
    // Being the link card is not enough for useCard: eth1 matches the link but holds no gateway,
    // so both flags stay false.
    QTest::newRow("two entries only") << "eth1" << "eth1" << "" << false << false;
    QTest::newRow("no item") << "" << "null" << "" << false << false;
}

void TestNetworkPage::chooseCard()
{
    QFETCH(QString, card);
    QFETCH(QString, link);
    const NetworkPage::CardView v = NetworkPage::chooseCard(sample(), card, link);
    QTEST(v.mac, "mac");
    QTEST(v.hasTriple, "hasTriple");
    QTEST(v.useCard, "useCard");
}

void TestNetworkPage::storeEdit_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("stored");
    QTest::newRow("address") << "eth0" << 0 << true;
    // Entries are indexed as address 0, netmask 1, gateway 2.
    QTest::newRow("gateway") << "eth0" << 2 << true;
    // wlan0 does have three entries, so this refusal comes from the kind of card and not from the
    // length of its list.
    QTest::newRow("Wi-Fi card") << "wlan0" << 0 << false;
    // Index 1 exists in eth1's list, yet the edit is refused because the list as a whole is short.
    QTest::newRow("card without three entries") << "eth1" << 1 << false;
    QTest::newRow("unknown card") << "eth7" << 0 << false;
}

void TestNetworkPage::storeEdit()
{
    QFETCH(QString, card);
    QFETCH(int, entry);
    NetCard c = sample();
    // The copy lets a refused edit prove that nothing moved, including that the unknown eth7 was
    // not added to the map.
    const NetCard before = c;
    QTEST(NetworkPage::storeEdit(c, card, entry, "192.168.9.9"), "stored");
    QFETCH(bool, stored);
    if (stored)
        QCOMPARE(c.interfaces.value(card).value(entry), QString("192.168.9.9"));
    else
        QVERIFY(c == before);
}

void TestNetworkPage::linkCard()
{
    QCOMPARE(NetworkPage::linkCardText(2, "eth0"), QString("eth0"));
    QCOMPARE(NetworkPage::linkCardText(0, "eth0"), QString("null"));
    // A long name is cut: 120 characters go in and 99 come out.
    QCOMPARE(NetworkPage::linkCardText(2, QString(120, 'e')).size(), 99);
}

void TestNetworkPage::wifiLive_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<bool>("show");
    QTest::addColumn<QString>("gateway");
    const QByteArray route("default via 192.168.8.1 dev wlan0 proto dhcp \n");
    QTest::newRow("live link card") << "wlan0" << "wlan0" << route << true << "192.168.8.1";
    QTest::newRow("not the link card") << "wlan0" << "eth0" << route << false << "";
    QTest::newRow("no live address") << "wlan1" << "wlan1" << route << false << "";
    QTest::newRow("no default route: gateway 0.0.0.0")
        << "wlan0" << "wlan0" << QByteArray("10.0.0.0/8 dev eth0 \n") << true << "0.0.0.0";
    QTest::newRow("gateway that is no address")
        << "wlan0" << "wlan0" << QByteArray("default via fe80::1 dev wlan0 \n") << false << "";
    QTest::newRow("wired card") << "eth0" << "eth0" << route << false << "";
}

void TestNetworkPage::wifiLive()
{
    QFETCH(QString, card);
    QFETCH(QString, link);
    QFETCH(QByteArray, route);
    // eth0 has a live address too, so the wired row is refused for its card and not for want of an
    // address.
    const QMap<QString, QString> live{{"wlan0", "192.168.8.20"}, {"eth0", "10.1.1.5"}};
    const NetworkPage::WifiLive w = NetworkPage::wifiLive(card, link, live, route);
    QTEST(w.show, "show");
    // Address and gateway are compared only when shown, so the empty gateway in the hidden rows is
    // not checked.
    if (w.show) {
        QCOMPARE(w.address, QString("192.168.8.20"));
        QTEST(w.gateway, "gateway");
    }
}

QTEST_GUILESS_MAIN(TestNetworkPage)
#include "tst_networkpage.moc"
