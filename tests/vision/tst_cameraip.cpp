// The camera address repair end to end, against simulated cameras. Every case
// runs in network namespaces of its own: the repair in a near namespace whose
// only interfaces are veth ends, a camera on the far end of each pair. Needs
// root and the "ip" command; skips without them. The cases run in parallel,
// since a silent camera keeps the repair busy for almost three minutes.
#include "common/testfolder.h"

#include <QtTest>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <memory>
#include <unistd.h>

namespace {

// The leading 02 octet marks a locally administered address, so these are unicast addresses that
// belong to no vendor range. Near ends and cameras each have two, because the two-interface case
// must tell its links apart.
const char kNearMac[] = "02:00:00:00:0a:05";
const char kNearMacB[] = "02:00:00:00:0b:05";
const char kCamMac[] = "02:00:00:00:01:64";
const char kCamMacB[] = "02:00:00:00:02:64";
const QString kPrefix = QStringLiteral("mmgige");
// Exit code of a run in which nothing could be tested (CTest: skipped).
const int kSkipExitCode = 77;

// One parsed line of a camera's log: a time in milliseconds, a kind such as "forceip", and the hex
// payload as raw bytes. Times are only compared within the log of one camera.
struct Event {
    qint64 ms = 0;
    QString kind;
    QByteArray bytes;
};

// Starts out as a description (tag and arguments); setUp() adds the log path and process, and
// initTestCase() fills the events once the process has been stopped.
struct Camera {
    QString tag;
    QStringList args;
    QString log;
    // Parented to the test object, so copying this struct copies a plain pointer and not
    // ownership.
    QProcess* proc = nullptr;
    QVector<Event> events;

    // Keeps the order of the log, so an index into the result is the n-th event of that kind. The
    // result is empty if the camera saw none.
    QVector<Event> of(const QString& kind) const
    {
        QVector<Event> r;
        for (const Event& e : events)
            if (e.kind == kind)
                r << e;
        return r;
    }
};

struct Link {
    QString nearCidr;   // address of the near end, with prefix
    QString nearMac;
    QVector<Camera> cameras;
};

// Links, tag and passes are the input. The namespaces, the repair process and its output are
// filled in by setUp() and initTestCase(), and the test slots read only what was collected there.
struct Scenario {
    QString tag;
    QVector<Link> links;
    int passes = 1;
    QString nearNs;
    QStringList farNs;
    QProcess* repair = nullptr;
    // Output lines of the repair, compared as a whole with one "result n" per pass.
    QStringList results;
    QString error;

    // Indexes without a check. The slots compare the results first, and that comparison ends the
    // slot for an unknown tag before this is reached.
    Camera& camera(int link = 0, int index = 0) { return links[link].cameras[index]; }
};

QByteArray macBytes(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(':', ""));
}

QByteArray addrBytes(const char* dotted)
{
    const uint32_t a = inet_addr(dotted);
    return QByteArray(reinterpret_cast<const char*>(&a), 4);
}

QString dotted(const QByteArray& b)
{
    return QStringLiteral("%1.%2.%3.%4").arg(uint8_t(b[0])).arg(uint8_t(b[1])).arg(uint8_t(b[2])).arg(uint8_t(b[3]));
}

// The force-IP command a camera must receive, written out field by field.
QByteArray expectedForceIp(uint16_t id, const char* mac, const QByteArray& address, const char* mask)
{
    // With the two id bytes the header is 8 bytes long. After it come 6 + 4 + 4 + 4 + 2 + 36 = 56
    // bytes (0x38), 64 in all. The new address starts at 8 + 6 = 14, which is where the tests cut
    // it out with mid(14, 4).
    QByteArray f = QByteArray::fromHex("4211f0080038");
    f.append(char(id >> 8)).append(char(id));
    f += macBytes(mac) + address + addrBytes(mask) + addrBytes("0.0.0.0");
    f.append('\0').append('\1');
    f += QByteArray(36, '\0');
    return f;
}

QByteArray expectedArp(const char* mac, const char* sender, const QByteArray& probed)
{
    // An Ethernet broadcast carrying an ARP request. The probed address starts at 6 + 6 + 10 + 6 +
    // 4 + 6 = 38, hence mid(38, 4) in the tests. It ends at 42, and 18 zero bytes pad the frame to
    // 60, the Ethernet minimum without checksum.
    return QByteArray::fromHex("ffffffffffff") + macBytes(mac) + QByteArray::fromHex("08060001080006040001")
        + macBytes(mac) + addrBytes(sender) + QByteArray(6, '\0') + probed + QByteArray(18, '\0');
}

uint32_t number(const QByteArray& b)
{
    // Reads the bytes as big-endian into host order. The uint8_t casts matter where char is
    // signed: a byte such as 192 would otherwise be sign-extended and overwrite the higher bits.
    return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) | (uint32_t(uint8_t(b[2])) << 8)
        | uint8_t(b[3]);
}

// Whether `address` is a host of net/prefix other than `own`, its network
// and its broadcast address.
bool isFreeHostOf(const QByteArray& address, const char* own, int prefix)
{
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 is handled apart.
    const uint32_t mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    const uint32_t a = number(address), o = ntohl(inet_addr(own));
    // The last two conditions refuse host bits of all zeros and all ones. For /31 the host part is
    // 0 or 1 and both are refused; for /32 it can only be 0. So neither prefix has a free host, as
    // noRoomNoRepair() expects.
    return (a & mask) == (o & mask) && a != o && (a & ~mask) != 0 && (a & ~mask) != ~mask;
}

} // namespace

// Runs all scenarios once, in initTestCase(), and lets the slots examine the stored output and
// camera logs. A slot therefore starts no process itself, and a new case needs both a scenario
// added there and a slot that looks it up by tag. Processes and namespaces are released in
// tearDown(), which cleanupTestCase() and the destructor both call.
class TestCameraIp : public QObject
{
    Q_OBJECT
public:
    // Also when the set-up failed half-way: nothing may outlive the test.
    ~TestCameraIp() override { tearDown(); }
    // This machine cannot run the test at all (reported to CTest as skipped).
    bool skippedAll() const { return m_skippedAll; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void wrongSubnetCameraGetsFreeAddress();
    void duplicateAcknowledgeListedOnce();
    void otherManufacturerIgnored();
    void incompleteOrForeignDiscoveryIgnored_data();
    void incompleteOrForeignDiscoveryIgnored();
    void everyCandidateTakenSendsNothing();
    void takenCandidatesSkipped();
    void silentCameraGivesUp_data();
    void silentCameraGivesUp();
    void errorStatusNotCounted();
    void loopbackOnly();
    void twoInterfacesOneCameraEach();
    void smallSubnetAvoidsNetworkAndBroadcast();
    void noRoomNoRepair_data();
    void noRoomNoRepair();

private:
    void tearDown();
    bool ip(const QStringList& args, QString* error = nullptr);
    QString makeNamespace(const QString& tag);
    void sweepStaleNamespaces();
    bool setUp(Scenario& s);
    void addScenario(const Scenario& s) { m_scenarios.insert(s.tag, s); }
    Scenario& scenario(const QString& tag);
    static Camera camera(const QString& tag, const QStringList& extra = {}, const char* mac = kCamMac,
                         const char* address = "192.168.1.64");

    std::unique_ptr<TestFolder> m_folder;
    QString m_ip;
    QString m_cameraProgram;
    QString m_repairProgram;
    // Names still to be deleted by tearDown(), recorded as soon as each namespace exists, so that
    // a set-up broken off half-way is cleaned up too.
    QStringList m_namespaces;
    // Holds copies keyed by tag. Changes made to a local Scenario after addScenario() have no
    // effect on the stored one.
    QMap<QString, Scenario> m_scenarios;
    bool m_skippedAll = false;
};

// Every case is skipped: this machine cannot make or enter network namespaces.
#define SKIP_ALL(why) \
    do { \
        m_skippedAll = true; \
        QSKIP(why); \
    } while (0)

// Runs one ip command to its end. A failed start, a crash, a non-zero exit code or more than 15
// seconds all count as failure; `error`, if given, is written only then.
bool TestCameraIp::ip(const QStringList& args, QString* error)
{
    QProcess p;
    p.start(m_ip, args);
    const bool ok = p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return ok;
}

QString TestCameraIp::makeNamespace(const QString& tag)
{
    // The process id sits between prefix and underscore, for example "mmgige4711_wrong", which
    // keeps parallel runs apart and lets sweepStaleNamespaces() find the owner.
    const QString name = QStringLiteral("%1%2_%3").arg(kPrefix).arg(getpid()).arg(tag);
    if (!ip({"netns", "add", name}))
        return {};
    m_namespaces << name;
    return name;
}

void TestCameraIp::sweepStaleNamespaces()
{
    // Left behind by an earlier run that was killed: our prefix, a dead pid.
    const QStringList names = QDir(QStringLiteral("/run/netns")).entryList({kPrefix + "*"}, QDir::Files | QDir::System);
    for (const QString& n : names) {
        // For "mmgige4711_wrongf0" the prefix is cut off and the part before the underscore kept,
        // giving "4711".
        const QString pid = n.mid(kPrefix.size()).section('_', 0, 0);
        bool numeric = false;
        pid.toInt(&numeric);
        // A name without a number in that place is left alone, and so is one whose process still
        // exists, since that may be another run in progress.
        if (numeric && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
            ip({"netns", "del", n});
    }
}

Camera TestCameraIp::camera(const QString& tag, const QStringList& extra, const char* mac, const char* address)
{
    Camera c;
    c.tag = tag;
    // `extra` goes last, so the first "--ip" in the list is the one written here; setUp() reads
    // the address that follows it.
    c.args = QStringList{"--mac", mac, "--ip", address, "--mask", "255.255.255.0"} + extra;
    return c;
}

// Builds the near namespace, then one veth pair and far namespace per link, then the cameras. It
// stops at the first failure and leaves what exists to tearDown(), which finds it through
// m_namespaces and the process pointers.
bool TestCameraIp::setUp(Scenario& s)
{
    s.nearNs = makeNamespace(s.tag);
    if (s.nearNs.isEmpty() || !ip({"-n", s.nearNs, "link", "set", "lo", "up"}, &s.error))
        return false;
    for (int l = 0; l < s.links.size(); ++l) {
        Link& link = s.links[l];
        const QString far = makeNamespace(s.tag + "f" + QString::number(l));
        const QString nearIf = QStringLiteral("gv%1").arg(l);
        if (far.isEmpty())
            return false;
        s.farNs << far;
        // The peer is created directly inside the far namespace, so each far end can be called
        // "cam" and carry the same address without a clash. The near ends share one namespace and
        // need the numbered names gv0, gv1.
        if (!ip({"-n", s.nearNs, "link", "add", nearIf, "address", link.nearMac, "type", "veth", "peer", "name", "cam",
                 "netns", far}, &s.error)
            || !ip({"-n", s.nearNs, "addr", "add", link.nearCidr, "dev", nearIf}, &s.error)
            || !ip({"-n", s.nearNs, "link", "set", nearIf, "up"}, &s.error)
            || !ip({"-n", far, "addr", "add", "192.0.2.1/32", "dev", "cam"}, &s.error)
            || !ip({"-n", far, "link", "set", "cam", "up"}, &s.error))
            return false;
        for (Camera& c : link.cameras) {
            // A route back to the camera's first address, so that its replies
            // pass a reverse-path filter of the near namespace.
            const QString from = c.args.at(c.args.indexOf("--ip") + 1);
            if (!ip({"-n", s.nearNs, "route", "add", from + "/32", "dev", nearIf}, &s.error))
                return false;
            // The link number keeps the logs of scenario "two" apart, where both cameras have the
            // tag "cam": two-0-cam.log and two-1-cam.log. Cameras on the same link need different
            // tags.
            c.log = m_folder->file(QStringLiteral("%1-%2-%3.log").arg(s.tag).arg(l).arg(c.tag));
            c.proc = new QProcess(this);
            // "ip netns exec" replaces itself with the program it runs, so terminating or killing
            // this process reaches the camera itself.
            c.proc->start(m_ip, QStringList{"netns", "exec", far, m_cameraProgram, "--netns", far, "--interface", "cam", "--log", c.log}
                              + c.args);
            // Waiting for "ready" ensures that the camera is up before initTestCase() starts any
            // repair. Otherwise a discovery could be sent before anybody listens.
            if (!c.proc->waitForReadyRead(10000) || !c.proc->readAllStandardOutput().startsWith("ready")) {
                s.error = QStringLiteral("camera %1 did not start: %2")
                              .arg(c.tag, QString::fromLocal8Bit(c.proc->readAllStandardError()));
                return false;
            }
        }
    }
    return true;
}

Scenario& TestCameraIp::scenario(const QString& tag)
{
    // An unknown tag gives an empty scenario, whose empty results fail the first comparison of a
    // slot.
    static Scenario none;
    auto it = m_scenarios.find(tag);
    return it == m_scenarios.end() ? none : *it;
}

void TestCameraIp::initTestCase()
{
    // QSKIP inside initTestCase() makes Qt Test skip the remaining test functions too, so one
    // missing precondition skips the whole run.
    if (geteuid() != 0)
        SKIP_ALL("needs root to make network namespaces");
    m_ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (m_ip.isEmpty())
        SKIP_ALL("needs the ip command");
    const QString build = qEnvironmentVariable("MM_BUILD_DIR", QCoreApplication::applicationDirPath() + "/../..");
    m_cameraProgram = build + "/tests/peers/gigecamera";
    m_repairProgram = build + "/tests/peers/gigerepair";
    QVERIFY2(QFileInfo(m_cameraProgram).isExecutable() && QFileInfo(m_repairProgram).isExecutable(),
             "build the test peers first");
    // Needed before setUp(), which places the camera logs in this folder.
    m_folder = std::make_unique<TestFolder>();
    sweepStaleNamespaces();
    const QString probe = makeNamespace("probe");
    if (probe.isEmpty())
        SKIP_ALL("cannot make network namespaces here");
    // Made is not entered: in a chroot whose root is no mount point, entering
    // one (as "ip -n" and "ip netns exec" do) fails.
    QString error;
    if (!ip({"-n", probe, "link", "set", "lo", "up"}, &error) || !ip({"netns", "exec", probe, "true"}, &error)) {
        qInfo("%s", qPrintable(error));
        SKIP_ALL("cannot enter network namespaces here");
    }

    const QStringList other{"--info", "MV-X1 other maker"};
    auto oneCamera = [](const QString& tag, const QString& cidr, const Camera& c, int passes = 1) {
        Scenario s;
        s.tag = tag;
        s.passes = passes;
        s.links = {Link{cidr, kNearMac, {c}}};
        return s;
    };
    Scenario wrong = oneCamera("wrong", "10.0.0.5/24", camera("cam"), 2);
    wrong.links[0].cameras << camera("valid", {}, "02:00:00:00:01:77", "10.0.0.77");
    addScenario(wrong);
    addScenario(oneCamera("dup", "10.0.0.5/24", camera("cam", {"--duplicate"})));
    addScenario(oneCamera("maker", "10.0.0.5/24", camera("cam", other)));
    addScenario(oneCamera("derr", "10.0.0.5/24", camera("cam", {"--discovery-ack", "error"})));
    addScenario(oneCamera("dbrk", "10.0.0.5/24", camera("cam", {"--discovery-ack", "broken"})));
    addScenario(oneCamera("arpall", "10.0.0.5/24", camera("cam", {"--arp-answers", "all"})));
    addScenario(oneCamera("arp2", "10.0.0.5/24", camera("cam", {"--arp-answers", "2"})));
    addScenario(oneCamera("silent", "10.0.0.5/24", camera("cam", {"--forceip-ack", "none"})));
    addScenario(oneCamera("fbrk", "10.0.0.5/24", camera("cam", {"--forceip-ack", "broken"})));
    addScenario(oneCamera("ferr", "10.0.0.5/24", camera("cam", {"--forceip-ack", "error"})));
    addScenario(oneCamera("s30", "10.9.0.5/30", camera("cam")));
    addScenario(oneCamera("s31", "10.8.0.4/31", camera("cam")));
    addScenario(oneCamera("s32", "10.7.0.4/32", camera("cam")));
    Scenario two = oneCamera("two", "10.0.0.5/24", camera("cam"));
    two.links << Link{"172.16.0.5/16", kNearMacB, {camera("cam", {}, kCamMacB, "192.168.2.64")}};
    addScenario(two);
    // Without links the near namespace has nothing but its loopback interface.
    Scenario lo;
    lo.tag = "lo";
    addScenario(lo);

    // Set-up is finished for all scenarios before the first repair starts.
    for (Scenario& s : m_scenarios)
        QVERIFY2(setUp(s), qPrintable(s.tag + ": " + s.error));
    // Started without waiting, so that the repairs overlap; the loop after this one collects them.
    for (Scenario& s : m_scenarios) {
        s.repair = new QProcess(this);
        s.repair->start(m_ip, {"netns", "exec", s.nearNs, m_repairProgram, "--netns", s.nearNs, "--passes", QString::number(s.passes)});
    }
    for (Scenario& s : m_scenarios) {
        // Waiting in turn costs about as long as the slowest scenario. The silent cases set that
        // length: three gaps of at least 40 s each are over 120 s.
        QVERIFY2(s.repair->waitForFinished(280000), qPrintable(s.tag + ": repair did not finish"));
        s.results = QString::fromLocal8Bit(s.repair->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    for (Scenario& s : m_scenarios) {
        for (Link& l : s.links) {
            for (Camera& c : l.cameras) {
                // The camera is stopped before its log is read, so that the log is no longer
                // growing.
                c.proc->terminate();
                c.proc->waitForFinished(5000);
                QFile f(c.log);
                QVERIFY(f.open(QIODevice::ReadOnly));
                for (const QByteArray& line : f.readAll().split('\n')) {
                    const QList<QByteArray> parts = line.split(' ');
                    // Expected form is "time kind hex". The empty piece after the final newline
                    // splits into one part and is dropped here.
                    if (parts.size() == 3)
                        c.events << Event{parts[0].toLongLong(), QString::fromLatin1(parts[1]),
                                          QByteArray::fromHex(parts[2])};
                }
            }
        }
    }
}

void TestCameraIp::cleanupTestCase()
{
    tearDown();
}

// May run twice, from cleanupTestCase() and from the destructor. The second call finds the
// processes stopped and the list of namespaces empty.
void TestCameraIp::tearDown()
{
    for (Scenario& s : m_scenarios) {
        for (Link& l : s.links) {
            for (Camera& c : l.cameras) {
                if (c.proc && c.proc->state() != QProcess::NotRunning) {
                    c.proc->kill();
                    c.proc->waitForFinished(5000);
                }
            }
        }
        if (s.repair && s.repair->state() != QProcess::NotRunning) {
            s.repair->kill();
            s.repair->waitForFinished(5000);
        }
    }
    // Comes after the processes have been stopped, because a process inside keeps a namespace
    // alive even when its name is gone. Deleting a namespace also removes its veth ends and with
    // them their peers, so links need no clean-up of their own.
    for (const QString& n : m_namespaces)
        ip({"netns", "del", n});
    m_namespaces.clear();
    m_folder.reset();
}

void TestCameraIp::wrongSubnetCameraGetsFreeAddress()
{
    Scenario& s = scenario("wrong");
    // The second pass finds the camera at its new address and leaves it.
    QCOMPARE(s.results, QStringList({"result 1", "result 0"}));
    const Camera& cam = s.camera(0, 0);
    const QVector<Event> discoveries = cam.of("discovery");
    // One discovery for each of the two passes, but only one force-IP command below: the second
    // pass had nothing to repair.
    QCOMPARE(discoveries.size(), 2);
    QCOMPARE(discoveries[0].bytes, QByteArray::fromHex("4211000200000001"));

    const QVector<Event> forceIp = cam.of("forceip");
    QCOMPARE(forceIp.size(), 1);
    const QByteArray address = forceIp[0].bytes.mid(14, 4);
    QVERIFY2(isFreeHostOf(address, "10.0.0.5", 24), qPrintable(dotted(address)));
    // Narrower than isFreeHostOf(): the last byte must also not be below 10.
    QVERIFY(uint8_t(address[3]) >= 10 && uint8_t(address[3]) <= 254);
    QVERIFY2(address != addrBytes("10.0.0.77"), "the other camera's address is taken");
    QCOMPARE(forceIp[0].bytes, expectedForceIp(1, kCamMac, address, "255.255.255.0"));
    QCOMPARE(cam.of("address").size(), 1);
    QCOMPARE(cam.of("address")[0].bytes, address + addrBytes("255.255.255.0"));

    // The address was probed, with a well-formed request, before it was given.
    const QVector<Event> arp = cam.of("arp");
    QVERIFY(!arp.isEmpty());
    // Only the last probe is compared, since earlier ones may have hit an address in use, such as
    // 10.0.0.77.
    QCOMPARE(arp.last().bytes, expectedArp(kNearMac, "10.0.0.5", address));
    // Equal times are accepted, as both events can fall in the same millisecond.
    QVERIFY(arp.last().ms <= forceIp[0].ms);

    // The camera that fits its subnet saw the broadcast command but kept its address.
    QCOMPARE(s.camera(0, 1).of("forceip").size(), 1);
    QVERIFY(s.camera(0, 1).of("address").isEmpty());
}

void TestCameraIp::duplicateAcknowledgeListedOnce()
{
    Scenario& s = scenario("dup");
    QCOMPARE(s.results, QStringList({"result 1"}));
    QCOMPARE(s.camera().of("forceip").size(), 1);
}

void TestCameraIp::otherManufacturerIgnored()
{
    Scenario& s = scenario("maker");
    QCOMPARE(s.results, QStringList({"result 0"}));
    // Shows that the camera was reached, so the missing probe and command come from its being
    // ignored and not from a dead link.
    QCOMPARE(s.camera().of("discovery").size(), 1);
    QVERIFY(s.camera().of("arp").isEmpty());
    QVERIFY(s.camera().of("forceip").isEmpty());
}

void TestCameraIp::incompleteOrForeignDiscoveryIgnored_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("error status") << "derr";
    QTest::newRow("short, and for another request") << "dbrk";
}

void TestCameraIp::incompleteOrForeignDiscoveryIgnored()
{
    QFETCH(QString, tag);
    Scenario& s = scenario(tag);
    QCOMPARE(s.results, QStringList({"result 0"}));
    QCOMPARE(s.camera().of("discovery").size(), 1);
    QVERIFY(s.camera().of("forceip").isEmpty());
}

void TestCameraIp::everyCandidateTakenSendsNothing()
{
    Scenario& s = scenario("arpall");
    QCOMPARE(s.results, QStringList({"result 0"}));
    const QVector<Event> arp = s.camera().of("arp");
    // The repair gives up after five taken candidates, and each of them must still have been a
    // valid host of the subnet.
    QCOMPARE(arp.size(), 5);
    for (const Event& e : arp)
        QVERIFY2(isFreeHostOf(e.bytes.mid(38, 4), "10.0.0.5", 24), qPrintable(dotted(e.bytes.mid(38, 4))));
    QVERIFY(s.camera().of("forceip").isEmpty());
}

void TestCameraIp::takenCandidatesSkipped()
{
    Scenario& s = scenario("arp2");
    QCOMPARE(s.results, QStringList({"result 1"}));
    const QVector<Event> arp = s.camera().of("arp");
    // The camera answers for two candidates, so the third is the first free one. Its address,
    // arp[2], must be the one handed out.
    QCOMPARE(arp.size(), 3);
    const QVector<Event> forceIp = s.camera().of("forceip");
    QCOMPARE(forceIp.size(), 1);
    QCOMPARE(forceIp[0].bytes.mid(14, 4), arp[2].bytes.mid(38, 4));
}

void TestCameraIp::silentCameraGivesUp_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("no acknowledge") << "silent";
    QTest::newRow("only short and foreign acknowledges") << "fbrk";
}

void TestCameraIp::silentCameraGivesUp()
{
    QFETCH(QString, tag);
    Scenario& s = scenario(tag);
    QCOMPARE(s.results, QStringList({"result 0"}));
    const QVector<Event> forceIp = s.camera().of("forceip");
    // The first command and three repeats.
    QCOMPARE(forceIp.size(), 4);
    for (int i = 1; i < forceIp.size(); ++i) {
        // The same command again, after 200 receive attempts of 200 ms each.
        QCOMPARE(forceIp[i].bytes, forceIp[0].bytes);
        // 200 x 200 ms = 40000 ms is the least a full round of attempts takes; the upper bound
        // leaves room for a slow machine.
        const qint64 gap = forceIp[i].ms - forceIp[i - 1].ms;
        QVERIFY2(gap >= 40000 && gap < 60000, qPrintable(QString::number(gap)));
    }
    // Byte 7 is the low byte of the request id. As the repeats are identical to the first command,
    // they carry the same id 1.
    QCOMPARE(uint8_t(forceIp[0].bytes[7]), uint8_t(1));
}

void TestCameraIp::errorStatusNotCounted()
{
    Scenario& s = scenario("ferr");
    QCOMPARE(s.results, QStringList({"result 0"}));
    // An error status still answers the command, so there is no repeat, unlike the four sends to a
    // silent camera.
    QCOMPARE(s.camera().of("forceip").size(), 1);
}

void TestCameraIp::loopbackOnly()
{
    // -1 tells having no interface to work on apart from 0, where interfaces were searched and
    // nothing was repaired.
    QCOMPARE(scenario("lo").results, QStringList({"result -1"}));
}

void TestCameraIp::twoInterfacesOneCameraEach()
{
    Scenario& s = scenario("two");
    QCOMPARE(s.results, QStringList({"result 2"}));
    const QVector<Event> a = s.camera(0).of("forceip");
    const QVector<Event> b = s.camera(1).of("forceip");
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    const QByteArray addrA = a[0].bytes.mid(14, 4), addrB = b[0].bytes.mid(14, 4);
    QVERIFY2(isFreeHostOf(addrA, "10.0.0.5", 24), qPrintable(dotted(addrA)));
    QVERIFY2(isFreeHostOf(addrB, "172.16.0.5", 16), qPrintable(dotted(addrB)));
    // One request id counter for every command of the pass.
    QCOMPARE(a[0].bytes, expectedForceIp(1, kCamMac, addrA, "255.255.255.0"));
    // Id 2 on the second link shows that the count goes on across interfaces, and the mask follows
    // that link's own /16 prefix.
    QCOMPARE(b[0].bytes, expectedForceIp(2, kCamMacB, addrB, "255.255.0.0"));
    QCOMPARE(s.camera(1).of("arp").last().bytes, expectedArp(kNearMacB, "172.16.0.5", addrB));
}

void TestCameraIp::smallSubnetAvoidsNetworkAndBroadcast()
{
    // 10.9.0.4/30: .4 network, .5 the interface, .7 broadcast; only .6 is left.
    Scenario& s = scenario("s30");
    QCOMPARE(s.results, QStringList({"result 1"}));
    const QVector<Event> forceIp = s.camera().of("forceip");
    QCOMPARE(forceIp.size(), 1);
    QCOMPARE(forceIp[0].bytes, expectedForceIp(1, kCamMac, addrBytes("10.9.0.6"), "255.255.255.252"));
    // The number of probes is left open, because with one candidate the same address may be tried
    // more than once.
    for (const Event& e : s.camera().of("arp"))
        QCOMPARE(e.bytes.mid(38, 4), addrBytes("10.9.0.6"));
}

void TestCameraIp::noRoomNoRepair_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("/31") << "s31";
    QTest::newRow("/32") << "s32";
}

void TestCameraIp::noRoomNoRepair()
{
    QFETCH(QString, tag);
    Scenario& s = scenario(tag);
    QCOMPARE(s.results, QStringList({"result 0"}));
    // Discovery still takes place on such a subnet; the repair stops before probing, as there is
    // no address to offer.
    QCOMPARE(s.camera().of("discovery").size(), 1);
    QVERIFY(s.camera().of("arp").isEmpty());
    QVERIFY(s.camera().of("forceip").isEmpty());
}

// As QTEST_GUILESS_MAIN, with an exit code of its own when nothing could run.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TestCameraIp test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int rc = QTest::qExec(&test, argc, argv);
    // The skip code replaces only a zero result, so a failure recorded in a skipped run is still
    // reported as a failure.
    return rc == 0 && test.skippedAll() ? kSkipExitCode : rc;
}
#include "tst_cameraip.moc"
