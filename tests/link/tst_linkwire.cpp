// The link against the test relay over real TCP on 127.0.0.1: frames on the
// wire, stop and wait, re-send and drop, queueing while no relay is there,
// heartbeat and restart, switches, peer checks and throughput.

#include "app/systemactions.h"
#include "common/testfolder.h"
#include "link/network.h"
#include "relay.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>
#include <unistd.h>

using Sender = std::function<void(CNT_Net&)>;
Q_DECLARE_METATYPE(Sender)

namespace {

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

void writeParamDb(const QString& cntNet)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("create table sysparam (name text, value text)"));
        if (!cntNet.isNull()) {
            q.prepare(QStringLiteral("insert into sysparam values ('CntNet', ?)"));
            q.addBindValue(cntNet);
            q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

const QString kStart = QStringLiteral("python3.4 ./cnt_net/runNetClient.py &");

// A working folder with the link switched on (or as given), one device and one relay.
struct Rig {
    explicit Rig(const QString& cntNet = QStringLiteral("1 0"), const QByteArray& whichsend = {},
                 bool paramDb = true)
    {
        if (paramDb)
            writeParamDb(cntNet);
        if (!whichsend.isEmpty())
            folder.write(QStringLiteral("cnt_net/whichsend.config"), whichsend);
        net = std::make_unique<CNT_Net>();
        net->netCard.hostName = QStringLiteral("dev-7");
    }
    bool connectRelay(TestRelay& r)
    {
        r.connectTo(port);
        return QTest::qWaitFor([&] { return r.isConnected() && net->connected; }, 5000);
    }
    bool connectRelay() { return connectRelay(relay); }
    QList<int> types() const
    {
        QList<int> t;
        for (const auto& f : relay.frames)
            t << f.type;
        return t;
    }
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> b;
        for (const auto& f : relay.frames)
            b << f.body;
        return b;
    }

    quint16 port = freePort();
    TestFolder folder{QStringLiteral("[link]\nport=%1\n").arg(port)};
    std::unique_ptr<CNT_Net> net;
    TestRelay relay;
};

void sendRecords(CNT_Net& net, int n, int from = 0)
{
    for (int i = from; i < from + n; ++i)
        net.CNT_SendRecord(QDateTime::fromMSecsSinceEpoch(1700000000000 + i), QStringLiteral("L1"),
                           QStringLiteral("r%1").arg(i));
}

QByteArray recordBody(int i)
{
    return "device_id=dev-7&operater=L1&utc=" + QByteArray::number(1700000000000 + i) + "&description=r" +
           QByteArray::number(i);
}

} // namespace

class TestLinkWire : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void framesOnTheWire_data();
    void framesOnTheWire();
    void nextWaitsForAcknowledgement();
    void unansweredWrittenTwiceThenDropped();
    void answerWithoutOutstandingMessageIsIgnored();
    void answerBeforeTheWaitIsNotMissed();
    void queuedWhileAloneArriveInOrder();
    void messageInFlightGoesToTheNextRelay();
    void silentRelayIsRestarted();
    void heartbeatBoundary_data();
    void heartbeatBoundary();
    void restartRequest_data();
    void restartRequest();
    void switches_data();
    void switches();
    void linkOff_data();
    void linkOff();
    void relayOfAnotherUserRefused();
    void secondRelayRefused();
    void throughput();
};

void TestLinkWire::init()
{
    CNT_Net::tuning() = CNT_Net::Tuning{};
}

void TestLinkWire::framesOnTheWire_data()
{
    QTest::addColumn<Sender>("send");
    QTest::addColumn<int>("type");
    // The body; "{now}" stands for the current time in ms.
    QTest::addColumn<QByteArray>("body");

    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1735689600123);
    QTest::newRow("record") << Sender([t](CNT_Net& n) { n.CNT_SendRecord(t, "Primary", "Mould open"); }) << 1
                            << QByteArray("device_id=dev-7&operater=Primary&utc=1735689600123&description=Mould open");
    QTest::newRow("record with chinese text")
        << Sender([t](CNT_Net& n) { n.CNT_SendRecord(t, QStringLiteral("一级"), QStringLiteral("检测到模具异常报警")); })
        << 1 << QStringLiteral("device_id=dev-7&operater=一级&utc=1735689600123&description=检测到模具异常报警").toUtf8();
    QTest::newRow("record text with separators goes as it is")
        << Sender([t](CNT_Net& n) { n.CNT_SendRecord(t, "A", "x=1&y=2"); }) << 1
        << QByteArray("device_id=dev-7&operater=A&utc=1735689600123&description=x=1&y=2");
    QTest::newRow("alarm picture")
        << Sender([](CNT_Net& n) { n.CNT_SendAlarmPic("/m/alarmimage/1/camera1/detect2/NG/2025-01-01_08.15.00.jpg"); })
        << 5 << QByteArray("/m/alarmimage/1/camera1/detect2/NG/2025-01-01_08.15.00.jpg");
    QTest::newRow("template picture")
        << Sender([](CNT_Net& n) { n.CNT_SendTempPic(QStringLiteral("/m/cammer12/模板template3.bmp")); }) << 6
        << QStringLiteral("/m/cammer12/模板template3.bmp").toUtf8();
    QTest::newRow("template deleted")
        << Sender([](CNT_Net& n) { n.CNT_SendDelTempPic(2, 1, "template3"); }) << 11
        << QByteArray("deviceId=dev-7&cameraId=2&detectId=1&template=template3&utc={now}&operator=--");
    QTest::newRow("product list request") << Sender([](CNT_Net& n) { n.CNT_SendGetProduct(); }) << 14 << QByteArray();
    QTest::newRow("remind list request") << Sender([](CNT_Net& n) { n.CNT_SendGetRemindList(); }) << 17
                                         << QByteArray();
    QTest::newRow("ng video start") << Sender([](CNT_Net& n) { n.CNT_SendSaveNgVideo(1, 1); }) << 15
                                    << QByteArray("device_id=dev-7&camera_id=1&product=no set&isng=1");
    QTest::newRow("ng video end") << Sender([](CNT_Net& n) { n.CNT_SendSaveNgVideo(1, 0); }) << 15
                                  << QByteArray("device_id=dev-7&camera_id=1&product=no set&isng=0");
}

void TestLinkWire::framesOnTheWire()
{
    QFETCH(Sender, send);
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    Rig rig;
    QVERIFY(rig.connectRelay());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    send(*rig.net);
    QTRY_COMPARE(rig.relay.frames.size(), 1);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const TestRelay::Frame f = rig.relay.frames.first();

    QByteArray expected = body;
    const int now = expected.indexOf("{now}");
    if (now >= 0) {
        const QByteArray got = f.body.mid(now, 13);
        QVERIFY2(got.toLongLong() >= before && got.toLongLong() <= after, got.constData());
        expected.replace("{now}", got);
    }
    QCOMPARE(f.raw, QByteArray::number(type) + ':' + QByteArray::number(expected.size()) + ":..!" + expected);
    QTRY_COMPARE(rig.net->queuedCount(), 0);
}

void TestLinkWire::nextWaitsForAcknowledgement()
{
    Rig rig;
    rig.relay.setAck(TestRelay::Ack::Late, 300);
    QVERIFY(rig.connectRelay());
    sendRecords(*rig.net, 3);
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay.frames.size(), 3, 5000);
    QCOMPARE(rig.bodies(), (QList<QByteArray>{recordBody(0), recordBody(1), recordBody(2)}));
    // Each one goes out only after the late answer to the one before.
    for (int i = 1; i < 3; ++i)
        QVERIFY2(rig.relay.frames[i].ms - rig.relay.frames[i - 1].ms >= 290,
                 qPrintable(QString::number(rig.relay.frames[i].ms - rig.relay.frames[i - 1].ms)));
    QTRY_COMPARE(rig.net->queuedCount(), 0);
}

void TestLinkWire::unansweredWrittenTwiceThenDropped()
{
    CNT_Net::tuning().ackWaitMs = 300;
    Rig rig;
    rig.relay.scriptAcks({TestRelay::Ack::Never, TestRelay::Ack::Never});
    QVERIFY(rig.connectRelay());
    sendRecords(*rig.net, 2);
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay.frames.size(), 3, 5000);
    QCOMPARE(rig.bodies(), (QList<QByteArray>{recordBody(0), recordBody(0), recordBody(1)}));
    const auto& f = rig.relay.frames;
    QVERIFY(f[1].ms - f[0].ms >= 290);
    QVERIFY(f[2].ms - f[1].ms >= 290);
    QTRY_COMPARE(rig.net->queuedCount(), 0);
    QTest::qWait(400);
    QCOMPARE(rig.relay.frames.size(), 3);  // the answered one is not written again

    // The next unanswered message starts with a fresh count of two writes.
    rig.relay.scriptAcks({TestRelay::Ack::Never, TestRelay::Ack::Never});
    sendRecords(*rig.net, 1, 5);
    QTRY_COMPARE_WITH_TIMEOUT(rig.net->queuedCount(), 0, 5000);
    QCOMPARE(rig.bodies().mid(3), (QList<QByteArray>{recordBody(5), recordBody(5)}));
}

void TestLinkWire::answerWithoutOutstandingMessageIsIgnored()
{
    Rig rig;
    QVERIFY(rig.connectRelay());
    // The relay lost its server: the device stops writing but keeps records.
    rig.relay.sendReline();
    QTRY_VERIFY(!rig.net->connected);
    sendRecords(*rig.net, 3);
    QTest::qWait(200);
    QCOMPARE(rig.relay.frames.size(), 0);
    // Stale answers for nothing that went out take nothing from the queue.
    rig.relay.sendBack();
    QTest::qWait(100);
    rig.relay.sendBack();
    QTest::qWait(100);
    QCOMPARE(rig.net->queuedCount(), 3);
    rig.relay.sendHeart();
    QTRY_COMPARE(rig.relay.frames.size(), 3);
    QCOMPARE(rig.bodies(), (QList<QByteArray>{recordBody(0), recordBody(1), recordBody(2)}));
    QTRY_COMPARE(rig.net->queuedCount(), 0);

    // A repeated answer after the last message was taken leaves the next one
    // to its own answer: unanswered, it is written twice.
    CNT_Net::tuning().ackWaitMs = 300;
    rig.relay.sendBack();
    QTest::qWait(100);
    rig.relay.scriptAcks({TestRelay::Ack::Never, TestRelay::Ack::Never});
    sendRecords(*rig.net, 1, 9);
    QTRY_COMPARE_WITH_TIMEOUT(rig.net->queuedCount(), 0, 5000);
    QCOMPARE(rig.bodies().mid(3), (QList<QByteArray>{recordBody(9), recordBody(9)}));
}

void TestLinkWire::answerBeforeTheWaitIsNotMissed()
{
    // The sender pauses between handing over a write and waiting, long enough
    // for the relay's answer to come first; the answer still counts.
    CNT_Net::tuning().ackWaitStartDelayMs = 150;
    Rig rig;
    QVERIFY(rig.connectRelay());
    QElapsedTimer t;
    t.start();
    sendRecords(*rig.net, 5);
    QTRY_COMPARE_WITH_TIMEOUT(rig.net->queuedCount(), 0, 10000);
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(rig.relay.frames.size(), 5);
}

void TestLinkWire::queuedWhileAloneArriveInOrder()
{
    Rig rig;
    QVERIFY(rig.net->serverOpen);
    QVERIFY(!rig.net->connected);
    sendRecords(*rig.net, 5);
    rig.net->CNT_SendCancle();
    QTest::qWait(100);
    QCOMPARE(rig.net->queuedCount(), 6);
    QVERIFY(rig.connectRelay());
    QTRY_COMPARE(rig.relay.frames.size(), 6);
    QCOMPARE(rig.bodies().mid(0, 5),
             (QList<QByteArray>{recordBody(0), recordBody(1), recordBody(2), recordBody(3), recordBody(4)}));
    QCOMPARE(rig.relay.frames[5].type, 20);
    QTRY_COMPARE(rig.net->queuedCount(), 0);
}

void TestLinkWire::messageInFlightGoesToTheNextRelay()
{
    Rig rig;
    rig.relay.setAck(TestRelay::Ack::Never);
    QVERIFY(rig.connectRelay());
    sendRecords(*rig.net, 2);
    QTRY_COMPARE(rig.relay.frames.size(), 1);
    rig.relay.disconnectFromDevice();
    QTRY_VERIFY(!rig.net->connected);
    TestRelay next;
    QVERIFY(rig.connectRelay(next));
    QTRY_COMPARE(next.frames.size(), 2);
    QCOMPARE(next.frames[0].body, recordBody(0));
    QCOMPARE(next.frames[1].body, recordBody(1));
}

void TestLinkWire::silentRelayIsRestarted()
{
    CNT_Net::tuning().heartbeatMs = 200;
    CNT_Net::tuning().heartbeatLimitMs = 150;
    Rig rig;
    rig.folder.write(QStringLiteral("cnt_net/runNetClient.py"), "# relay\n");
    QVERIFY(rig.connectRelay());
    // Heard often enough: kept.
    rig.relay.setHeartbeat(50);
    QTest::qWait(700);
    QVERIFY(rig.net->connected);
    QVERIFY(!SystemActions::recorded().contains(kStart));
    // Silent past the limit: lost, and the relay client is started again.
    rig.relay.setHeartbeat(0);
    QTRY_VERIFY(SystemActions::recorded().contains(kStart));
    QVERIFY(!rig.net->connected);
}

void TestLinkWire::heartbeatBoundary_data()
{
    QTest::addColumn<int>("silence");
    QTest::addColumn<bool>("kept");
    QTest::newRow("just heard") << 10 << true;
    QTest::newRow("59000 ms") << 59000 << true;
    QTest::newRow("59001 ms") << 59001 << false;
    QTest::newRow("two minutes") << 120000 << false;
}

void TestLinkWire::heartbeatBoundary()
{
    QFETCH(int, silence);
    QFETCH(bool, kept);
    Rig rig;
    rig.folder.write(QStringLiteral("cnt_net/runNetClient.py"), "# relay\n");
    const QDateTime heard = QDateTime::currentDateTime();
    rig.net->lastHeard = heard;
    rig.net->connected = !kept;
    rig.net->CheckHeartbeat(heard.toMSecsSinceEpoch() + silence);
    QCOMPARE(bool(rig.net->connected), kept);
    QCOMPARE(SystemActions::recorded().contains(kStart), !kept);
    QCOMPARE(rig.net->lastHeard.toMSecsSinceEpoch(), heard.toMSecsSinceEpoch() + silence);
}

void TestLinkWire::restartRequest_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("script");
    QTest::addColumn<QString>("recorded");  // empty: nothing started
    QTest::newRow("stock command") << QString() << true << kStart;
    QTest::newRow("stock command, script missing") << QString() << false << QString();
    QTest::newRow("own relay command, started detached")
        << QStringLiteral("startCommand=\"/opt/relay --port 9 &\"\n") << false << QStringLiteral("/opt/relay --port 9 &");
    QTest::newRow("own command run to its end")
        << QStringLiteral("startCommand=\"/usr/bin/systemctl restart relay\"\n") << false
        << QStringLiteral("/usr/bin/systemctl restart relay");
}

void TestLinkWire::restartRequest()
{
    QFETCH(QString, ini);
    QFETCH(bool, script);
    QFETCH(QString, recorded);
    const quint16 port = freePort();
    TestFolder folder(QStringLiteral("[link]\nport=%1\n").arg(port) + ini);
    writeParamDb(QStringLiteral("1"));
    if (script)
        folder.write(QStringLiteral("cnt_net/runNetClient.py"), "# relay\n");
    CNT_Net net;
    TestRelay relay;
    relay.connectTo(port);
    QTRY_VERIFY(net.connected);
    relay.sendReline();
    QTRY_VERIFY(!net.connected);
    QTest::qWait(50);
    QCOMPARE(SystemActions::recorded(), recorded.isEmpty() ? QStringList() : QStringList{recorded});
}

void TestLinkWire::switches_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("arrive");  // of records (1), product request (14), remind request (17)
    QTest::newRow("no file") << QByteArray() << QList<int>{1, 14, 17};
    QTest::newRow("record off") << QByteArray(R"({"1": false})") << QList<int>{14, 17};
    QTest::newRow("zero is not off") << QByteArray(R"({"1": 0, "14": false})") << QList<int>{1, 17};
    QTest::newRow("unknown type") << QByteArray(R"({"21": false})") << QList<int>{1, 14, 17};
    QTest::newRow("broken file") << QByteArray(R"({"1": false)") << QList<int>{1, 14, 17};
}

void TestLinkWire::switches()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, arrive);
    Rig rig(QStringLiteral("1"), file);
    QVERIFY(rig.connectRelay());
    sendRecords(*rig.net, 1);
    rig.net->CNT_SendGetProduct();
    rig.net->CNT_SendGetRemindList();
    rig.net->CNT_SendAlarmPic(QStringLiteral("/end"));  // marks the end
    QTRY_VERIFY(!rig.relay.frames.isEmpty() && rig.relay.frames.last().type == 5);
    QCOMPARE(rig.types(), arrive + QList<int>{5});
}

void TestLinkWire::linkOff_data()
{
    QTest::addColumn<QString>("cntNet");
    QTest::addColumn<bool>("paramDb");
    QTest::newRow("switch 0") << QStringLiteral("0 1 1") << true;
    QTest::newRow("no CntNet row") << QString() << true;
    QTest::newRow("no PARAM.db") << QString() << false;
}

void TestLinkWire::linkOff()
{
    QFETCH(QString, cntNet);
    QFETCH(bool, paramDb);
    Rig rig(cntNet, {}, paramDb);
    QVERIFY(!rig.net->serverOpen);
    QVERIFY(!rig.net->isListening());
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), rig.port);
    QVERIFY(!probe.waitForConnected(1000));
    // Senders do nothing and a missing database is not created.
    sendRecords(*rig.net, 1);
    QCOMPARE(rig.net->queuedCount(), 0);
    QCOMPARE(QFile::exists(QStringLiteral("PARAM.db")), paramDb);
    QVERIFY(!QFile::exists(QStringLiteral("cnt_net/data")));
}

void TestLinkWire::relayOfAnotherUserRefused()
{
    CNT_Net::tuning().relayUid = int(geteuid()) + 1;
    Rig rig;
    QSignalSpy gone(&rig.relay, &TestRelay::disconnectedFromDevice);
    sendRecords(*rig.net, 1);
    rig.relay.connectTo(rig.port);
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(!rig.net->connected);
    QCOMPARE(rig.relay.frames.size(), 0);
    QCOMPARE(rig.net->queuedCount(), 1);

    // The device's own user is welcome.
    CNT_Net::tuning().relayUid = int(geteuid());
    QVERIFY(rig.connectRelay());
    QTRY_COMPARE(rig.relay.frames.size(), 1);
}

void TestLinkWire::secondRelayRefused()
{
    Rig rig;
    QVERIFY(rig.connectRelay());
    TestRelay second;
    QSignalSpy gone(&second, &TestRelay::disconnectedFromDevice);
    second.connectTo(rig.port);
    QTRY_COMPARE(gone.count(), 1);
    // The first connection carries on.
    QVERIFY(rig.relay.isConnected());
    QVERIFY(rig.net->connected);
    sendRecords(*rig.net, 2);
    QTRY_COMPARE(rig.relay.frames.size(), 2);
    QCOMPARE(second.frames.size(), 0);
    QTRY_COMPARE(rig.net->queuedCount(), 0);
}

void TestLinkWire::throughput()
{
    Rig rig;
    rig.relay.setHeartbeat(100);
    QVERIFY(rig.connectRelay());
    QElapsedTimer t;
    t.start();
    sendRecords(*rig.net, 1000);
    // A real event loop, as on the device (the test macros poll with pauses).
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (rig.net->queuedCount() == 0 || t.elapsed() > 20000)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const qint64 ms = t.elapsed();
    QCOMPARE(rig.net->queuedCount(), 0);
    qInfo("1000 records acknowledged in %lld ms", ms);
    QCOMPARE(rig.relay.frames.size(), 1000);
    QCOMPARE(rig.relay.frames.last().body, recordBody(999));
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(TestLinkWire)
#include "tst_linkwire.moc"
