// The relay's list replies and the port check: the product merge with the
// user's choice, the reminder rows, the receive counters and which ports
// received data; and the replies' way from the relay over TCP.

#include "common/testfolder.h"
#include "link/network.h"
#include "link/relayreplies.h"
#include "store/newdatabase.h"
#include "store/wizardpara.h"
#include "base/globals.h"
#include "linkon.h"
#include "relay.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

using Rows = QList<QStringList>;
using Counts = QMap<QString, qint64>;
using Active = QMap<QString, bool>;

// QTest runs each private slot as a test and feeds products() and reminders() row by row from the
// _data slot of the same name; the other three carry their own input.
class TestRelayReplies : public QObject
{
    Q_OBJECT
private slots:
    void products_data();
    void products();
    void reminders_data();
    void reminders();
    void rxBytes();
    void portActivity();
    void repliesFromTheRelay();
};

void TestRelayReplies::products_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("hasItems");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("items");
    const QString yxz = QStringLiteral(R"({"result":[{"product_name":"Y"},{"product_name":"X"},{"product_name":"Z"}]})");
    // The user's choice moves to the front and its later copy is dropped: Y, X, Z with X chosen
    // gives X, Y, Z.
    QTest::newRow("choice kept first, once") << yxz << true << "X" << true << QStringList{"X", "Y", "Z"};
    QTest::newRow("choice not listed") << yxz << true << "W" << true << QStringList{"W", "Y", "X", "Z"};
    // Without items in the combo there is no choice to keep, so the relay's names stand alone in
    // their own order.
    QTest::newRow("empty combo") << QStringLiteral(R"({"result":[{"product_name":"Y"},{"product_name":"Z"}]})")
                                 << false << "" << true << QStringList{"Y", "Z"};
    // hasItems decides, not the text: an empty current name is still kept as an entry, so the
    // result is a list of one empty string, not an empty list.
    QTest::newRow("empty stored name") << QStringLiteral(R"({"result":[]})") << true << "" << true << QStringList{""};
    QTest::newRow("UTF-8 names") << QStringLiteral(R"({"result":[{"product_name":"外壳"}]})") << true << "外壳"
                                 << true << QStringList{"外壳"};
    // One entry without a name rejects the whole reply, including the valid Y before it. The items
    // column is not compared in rows where changed is false.
    QTest::newRow("object without name") << QStringLiteral(R"({"result":[{"product_name":"Y"},{"x":1}]})") << true
                                         << "X" << false << QStringList{};
    QTest::newRow("no result") << QStringLiteral(R"({"list":[]})") << true << "X" << false << QStringList{};
    QTest::newRow("not JSON") << QStringLiteral("result") << true << "X" << false << QStringList{};
}

void TestRelayReplies::products()
{
    QFETCH(QString, body);
    QFETCH(bool, hasItems);
    QFETCH(QString, current);
    const std::optional<QStringList> items = MergedProducts(body, hasItems, current);
    QTEST(items.has_value(), "changed");
    if (items)
        QTEST(*items, "items");
}

void TestRelayReplies::reminders_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<Rows>("rows");
    const qint64 t = 1767225600000;  // 2026-01-01 00:00:00 UTC
    // Expected times go through the local time zone, so the rows hold on a machine in any zone.
    auto local = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yy-MM-dd hh:mm:ss"));
    };
    // Chained arg() calls fill the lowest remaining marker each time, so the order must follow %1
    // to %5. The extra key x must not show up in the rows.
    auto item = [](const QString& op, qint64 c, qint64 n, int d, const QString& name) {
        return QStringLiteral(R"({"operator":"%1","create_utc":%2,"notify_utc":%3,"duration":%4,"reminder_name":"%5","x":0})")
            .arg(op).arg(c).arg(n).arg(d).arg(name);
    };
    // A zero time is a real value: it is shown as the epoch in local time, not as a blank cell.
    QTest::newRow("three in order")
        << QStringLiteral("{\"result\":[%1,%2,%3]}").arg(item("张", t, t + 60000, 30, "换模"), item("b", 0, t, 5, "r2"),
                                                          item("c", t, t, 0, "r3"))
        << true
        << Rows{{"张", local(t), local(t + 60000), "30", "换模"}, {"b", local(0), local(t), "5", "r2"},
                {"c", local(t), local(t), "0", "r3"}};
    // The second object lacks notify_utc, so its row stops after two cells and the complete third
    // object is not added. The reply still counts as parsed.
    QTest::newRow("gap ends the fill")
        << QStringLiteral(R"({"result":[%1,{"operator":"d","create_utc":5},%2]})").arg(item("a", t, t, 1, "r1"), item("c", t, t, 0, "r3"))
        << true << Rows{{"a", local(t), local(t), "1", "r1"}, {"d", local(5)}};
    // An empty list is a valid reply with no rows, unlike the missing result in the next row,
    // which gives no value at all.
    QTest::newRow("empty result") << QStringLiteral(R"({"result":[]})") << true << Rows{};
    QTest::newRow("no result") << QStringLiteral(R"({})") << false << Rows{};
}

void TestRelayReplies::reminders()
{
    QFETCH(QString, body);
    const std::optional<Rows> rows = ReminderRows(body);
    QTEST(rows.has_value(), "parsed");
    if (rows)
        QTEST(*rows, "rows");
}

void TestRelayReplies::rxBytes()
{
    // The two heading lines and lo must be left out, while wlan0 stays although its count is 0.
    // The eth0 count exceeds 32 bits, so it needs a qint64.
    const QString text = QStringLiteral(
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
        "    lo: 9812345     100    0    0    0     0          0         0  9812345     100\n"
        "  eth0: 123456789012  9000    0    0    0     0          0         0  55 5\n"
        "wlan0:       0       0    0    0    0     0          0         0        0       0\n");
    QCOMPARE(ReadRxBytes(text), (Counts{{"eth0", 123456789012LL}, {"wlan0", 0}}));
    QVERIFY(ReadRxBytes(QString()).isEmpty());
}

void TestRelayReplies::portActivity()
{
    // Carried through all three calls, which therefore depend on their order: each compares with
    // the counts the one before left here.
    Counts stored;
    // The first check only remembers: nothing is shown yet.
    QVERIFY(PortActivity(stored, Counts{{"eth0", 100}, {"eth1", 7}}).isEmpty());
    // eth0 rose from 100 to 101 and is active, eth1 stayed at 7 and is not. usb0 has no earlier
    // count to compare, so it is only remembered.
    QCOMPARE(PortActivity(stored, Counts{{"eth0", 101}, {"eth1", 7}, {"usb0", 1}}),
             (Active{{"eth0", true}, {"eth1", false}}));
    // eth0 at 101 again is now inactive, which shows that the second call updated the stored
    // counts. usb0 went from 1 to 9, and eth1, absent from the new counts, is not reported.
    QCOMPARE(PortActivity(stored, Counts{{"eth0", 101}, {"usb0", 9}}), (Active{{"eth0", false}, {"usb0", true}}));
}

void TestRelayReplies::repliesFromTheRelay()
{
    const quint16 port = freeLinkPort();
    TestFolder folder(QStringLiteral("[link]\nport=%1\n").arg(port));
    QVERIFY(writeLinkOnDb());
    WizardPara params;
    params.cntNetEnable = 1;
    gpWPara = &params;
    CNT_Net net;
    TestRelay relay;
    relay.connectTo(port);
    QTRY_VERIFY(net.connected);
    // Nobody listens yet: the reply is dropped. One reply per read, so each
    // waits for the one before.
    relay.sendSession(14, R"({"result":[{"product_name":"外壳"}]})");
    // Runs the event loop so that the first reply arrives before the spy exists; one still on its
    // way could be counted below.
    QTest::qWait(100);
    QSignalSpy spy(&net, &CNT_Net::sessionReply);
    relay.sendSession(14, R"({"result":[{"product_name":"外壳"}]})");
    QTRY_COMPARE(spy.size(), 1);
    relay.sendSession(17, R"({"result":[]})");
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toInt(), 14);
    // The spy holds the signal's arguments as number, then body. The non-ASCII name checks that
    // the text survives the trip over TCP.
    QCOMPARE(*MergedProducts(spy[0][1].toString(), false, {}), QStringList{QStringLiteral("外壳")});
    QCOMPARE(spy[1][0].toInt(), 17);
    // The global points to a local object, so it is cleared before params goes out of scope.
    gpWPara = nullptr;
}

QTEST_GUILESS_MAIN(TestRelayReplies)
#include "tst_relayreplies.moc"
