// The device network's staging files and their install into a fixture
// system root, byte for byte; the checks that refuse a value; the
// connection test's reading of route and ping outputs, its commands through
// the system-action seam, and one real ping between two network namespaces
// the test makes (root and the ip command; skipped without them).

#include "base/devicesettings.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "settings/connectiontest.h"
#include "settings/networkfiles.h"
#include "settings/networksetup.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

using Cards = QMap<QString, QStringList>;

// "eth0=10.1.1.5,255.255.0.0,10.1.1.1;wlan0=..." -> card map
Cards cards(const QString& text)
{
    // The map sorts by card name, so the order in the text is lost, and a repeated card keeps its
    // last value. A part without '=' gives a list with one empty string, not an empty list.
    Cards m;
    for (const QString& c : text.split(';', Qt::SkipEmptyParts)) {
        const QStringList kv = c.split('=');
        m.insert(kv[0], kv.value(1).split(','));
    }
    return m;
}

// The loopback block mixes LF and CRLF line ends, and the comparisons are byte for byte, so both
// kinds matter here.
const QByteArray kLoop("auto lo\niface lo inet loopback\r\n\r\n");
// Each card's block ends with a blank line, so the expected files are built by simply joining
// blocks after kLoop.
const QByteArray kEth0("auto eth0\niface eth0 inet static\naddress 10.1.1.5\nnetmask 255.255.0.0\ngateway 10.1.1.1\n\n");
// The first '#' matters: lines before it are the head, where the device's name line is replaced,
// and the text from it on is carried over unchanged.
const QByteArray kDebianHosts("127.0.0.1\tlocalhost\n127.0.1.1\tpanel\n\n# The following lines are desirable for IPv6 capable hosts\n"
                              "::1     localhost ip6-localhost ip6-loopback\n");

QByteArray bigChineseHosts()
{
    QByteArray h("127.0.0.1 localhost\n127.0.1.1 panel\n");
    for (int i = 0; h.size() < 9000; ++i)
        h += QString::fromUtf8("# 车间%1号机的注释行，保持原样\n10.9.%1.%2 host%1\n").arg(i / 250).arg(i % 250).toUtf8();
    return h;
}

} // namespace

class TestNetworkSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void install_data();
    void install();
    void linkOffKeepsAppliedHostName();
    void macRegister();
    void checks_data();
    void checks();
    void routeAndPing_data();
    void routeAndPing();
    void connectionTestCommands_data();
    void connectionTestCommands();
    void realPingBetweenNamespaces();
};

void TestNetworkSetup::initTestCase()
{
    // This has to come before the data functions, because one row of connectionTestCommands_data
    // takes its expected text straight from gaLanStr. Qt Test runs initTestCase ahead of them.
    FillTextTable();
    gLan = 1;
}

void TestNetworkSetup::install_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("oldInterfaces");
    QTest::addColumn<QByteArray>("oldHosts");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QByteArray>("interfaces");  // /etc/network/interfaces after
    QTest::addColumn<QByteArray>("hostname");    // /etc/hostname after
    QTest::addColumn<QByteArray>("hosts");       // /etc/hosts after

    const QByteArray oldIf("auto lo\niface lo inet loopback\n");
    // Only bit 1 is set, so hostname and hosts keep their old bytes, even though the hostname file
    // says "old-name" and not "panel". The all-zero wlan0 gets no block.
    QTest::newRow("one card changed")
        << "eth0=10.1.1.5,255.255.0.0,10.1.1.1;wlan0=0.0.0.0,0.0.0.0,0.0.0.0" << "panel" << oldIf << kDebianHosts
        << 1 << (kLoop + kEth0) << QByteArray("old-name") << kDebianHosts;
    // eth1 is given first but eth0 is written first, in the order of the map. The lo entry adds
    // nothing, since kLoop already covers it.
    QTest::newRow("two cards, loopback card not written")
        << "eth1=192.168.3.9,255.255.255.0,192.168.3.1;eth0=10.1.1.5,255.255.0.0,10.1.1.1;lo=127.0.0.1,255.0.0.0,0.0.0.0"
        << "panel" << oldIf << kDebianHosts << 1
        << (kLoop + kEth0 + "auto eth1\niface eth1 inet static\naddress 192.168.3.9\nnetmask 255.255.255.0\ngateway 192.168.3.1\n\n")
        << QByteArray("old-name") << kDebianHosts;
    QTest::newRow("CRLF interfaces file replaced whole, host name changed")
        << "eth0=10.1.1.5,255.255.0.0,10.1.1.1" << "line-7"
        << QByteArray("auto lo\r\niface lo inet loopback\r\n\r\nauto eth0\r\niface eth0 inet dhcp\r\n") << kDebianHosts
        << (1 | 4) << (kLoop + kEth0) << QByteArray("line-7")
        << QByteArray("127.0.1.1\tline-7\n127.0.0.1\tline-7\n127.0.0.1\tlocalhost\n\n\n"
                      "# The following lines are desirable for IPv6 capable hosts\n"
                      "::1     localhost ip6-localhost ip6-loopback\n\n");
    const QByteArray big = bigChineseHosts();
    // eth0 equals the applied address here, so bit 1 stays clear and the interfaces file is
    // untouched. The host entries between the comments survive because they come after the first
    // '#'.
    QTest::newRow("hosts over 8 KB with Chinese comments, read whole")
        << "eth0=10.0.0.2,255.255.255.0,10.0.0.1" << "m12" << oldIf << big << 4 << oldIf << QByteArray("m12")
        << ("127.0.1.1\tm12\n127.0.0.1\tm12\n127.0.0.1 localhost\n\n\n" + big.mid(big.indexOf('#')) + "\n");
    // With no '#' to split at, the whole old text follows the new head, CRLF line ends included.
    // No localhost line appears, because the old file had none.
    QTest::newRow("hosts file without comments keeps every line")
        << "eth0=10.0.0.2,255.255.255.0,10.0.0.1" << "m12" << oldIf << QByteArray("10.0.0.9 nas\r\n10.0.0.8 plc\r\n")
        << 4 << oldIf << QByteArray("m12")
        << QByteArray("127.0.1.1\tm12\n127.0.0.1\tm12\n\n\n10.0.0.9 nas\r\n10.0.0.8 plc\r\n\n");
    // The line feed in the name would otherwise add an entry of its own to hosts. The mask is
    // still 5: stage() reports what differs even when the values are refused.
    QTest::newRow("refused host name changes nothing")
        << "eth0=10.1.1.5,255.255.0.0,10.1.1.1" << "bad;name\n10.6.6.6 evil" << oldIf << kDebianHosts << (1 | 4)
        << oldIf << QByteArray("old-name") << kDebianHosts;
    // One bad address is enough to refuse the set. A line feed inside it would start a new line in
    // the interfaces file.
    QTest::newRow("refused address changes nothing")
        << "eth0=10.1.1.5\nup rm -rf /,255.255.0.0,10.1.1.1" << "panel" << oldIf << kDebianHosts << 1 << oldIf
        << QByteArray("old-name") << kDebianHosts;
}

void TestNetworkSetup::install()
{
    QFETCH(QString, edited);
    QFETCH(QString, host);
    QFETCH(QByteArray, oldInterfaces);
    QFETCH(QByteArray, oldHosts);
    TestFolder folder;
    QVERIFY(folder.write("root/etc/network/interfaces", oldInterfaces));
    QVERIFY(folder.write("root/etc/hosts", oldHosts));
    QVERIFY(folder.write("root/etc/hostname", "old-name"));
    NetCard applied;
    // This is the baseline for bit 1: a row whose eth0 repeats these three values counts as
    // unchanged.
    applied.interfaces = cards("eth0=10.0.0.2,255.255.255.0,10.0.0.1");
    applied.hostName = QStringLiteral("panel");
    NetCard bak;
    bak.interfaces = cards(edited);
    bak.hostName = host;
    WizardPara editPara, appliedPara;
    // The link is on in both states, so it adds no bit of its own and the masks can hold only 1
    // and 4.
    editPara.cntNetEnable = appliedPara.cntNetEnable = 1;

    const bool refused = !NetworkSetup::validate(bak).isEmpty();
    const int mask = NetworkSetup::stage(bak, applied, editPara, appliedPara, false);
    QTEST(mask, "mask");
    // A refused edit must leave no staging file behind, or a later install could pick it up.
    if (refused) {
        QVERIFY(!QFile::exists(NetworkSetup::interfacesStaging()));
        QVERIFY(!QFile::exists(NetworkSetup::hostsStaging()));
    }
    // A stale staging file from an earlier accept is not installed either.
    if (refused)
        QVERIFY(folder.write("cnt_net/ls_hosts", "10.6.6.6 evil\n"));
    SystemActions::clearRecorded();
    // install() checks the values again by itself: it returns false for a refused set even though
    // a staging file is now waiting.
    QCOMPARE(NetworkSetup::install(bak), !refused);
    QTEST(readFile(folder.file("root/etc/network/interfaces"), "<missing>"), "interfaces");
    QTEST(readFile(folder.file("root/etc/hostname"), "<missing>"), "hostname");
    QTEST(readFile(folder.file("root/etc/hosts"), "<missing>"), "hosts");
    // Replaced by rename: no temporary file is left beside a system file.
    QCOMPARE(QDir(folder.file("root/etc")).entryList(QDir::Files), (QStringList{"hostname", "hosts"}));
}

// With the link switched off, the new name goes to the staging file only, while stage() sets the
// name in bak back to the applied one. bak is thus both input and output, and a caller must not
// expect its edited name to survive.
void TestNetworkSetup::linkOffKeepsAppliedHostName()
{
    TestFolder folder;
    QVERIFY(folder.write("root/etc/hosts", kDebianHosts));
    NetCard applied, bak;
    applied.hostName = QStringLiteral("panel");
    bak.hostName = QStringLiteral("line-7");
    WizardPara editPara, appliedPara;
    appliedPara.cntNetEnable = 1;
    // Bit 2 stands for the link switched from on to off, and bit 4 for the host name.
    QCOMPARE(NetworkSetup::stage(bak, applied, editPara, appliedPara, true), 2 | 4);
    QCOMPARE(bak.hostName, QString("panel"));
    QCOMPARE(readFile(NetworkSetup::hostnameStaging(), "<missing>"), QByteArray("line-7"));
    // Link on: the link card, video settings and relay servers count too.
    editPara.cntNetEnable = 1;
    WizardPara::setText(editPara.cntNetCard, QStringLiteral("eth1"));
    // The names are made equal so that bit 4 drops out of the next two masks.
    bak.hostName = applied.hostName;
    QCOMPARE(NetworkSetup::stage(bak, applied, editPara, appliedPara, true), 8 | 16);
    // The same settings on both sides, with false as the last argument, give an empty mask.
    QCOMPARE(NetworkSetup::stage(bak, applied, appliedPara, appliedPara, false), 0);
}

// The register keeps one line per MAC address, written as address;netmask;gateway and sorted by
// MAC. install() looks up each card's MAC under the fixture root, replaces or adds its line and
// keeps lines of cards that are not present.
void TestNetworkSetup::macRegister()
{
    TestFolder folder;
    QVERIFY(folder.write("root/sys/class/net/eth0/address", "00:11:22:33:44:55\n"));
    QVERIFY(folder.write("root/sys/class/net/wlan0/address", "00:aa:00:00:00:01\n"));
    QVERIFY(folder.write("cnt_net/registermac.txt",
                         "ff:00:00:00:00:09=10.9.9.9;255.0.0.0;10.0.0.1\n"
                         "00:11:22:33:44:55=1.1.1.1;255.0.0.0;1.0.0.1\n"
                         "broken line\n"
                         "a=b=c\n"));
    NetCard c;
    // eth9 has no address file under sys/class/net, so it has no MAC to be stored under and leaves
    // no line.
    c.interfaces = cards("eth0=10.1.1.5,255.255.0.0,10.1.1.1;wlan0=0.0.0.0,0.0.0.0,0.0.0.0;eth9=1.2.3.4,255.0.0.0,1.0.0.1");
    c.hostName = QStringLiteral("panel");
    // Nothing was staged, yet install() succeeds and still writes the register.
    QVERIFY(NetworkSetup::install(c));
    QCOMPARE(readFile(NetworkSetup::macRegister(), "<missing>"),
             QByteArray("00:11:22:33:44:55=10.1.1.5;255.255.0.0;10.1.1.1\n"
                        "00:aa:00:00:00:01=0.0.0.0;0.0.0.0;0.0.0.0\n"
                        "ff:00:00:00:00:09=10.9.9.9;255.0.0.0;10.0.0.1\n"));
    // No staging file: the system files are left alone.
    QVERIFY(!QFile::exists(folder.file("root/etc/hosts")));
}

void TestNetworkSetup::checks_data()
{
    QTest::addColumn<int>("kind"); // 0 host name, 1 IPv4, 2 interface, 3 a host name given
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("good");
    QTest::newRow("host plain") << 0 << "panel-3" << true;
    QTest::newRow("host dotted") << 0 << "line7.plant.local" << true;
    // A label may start with a digit; only a dash is refused at its ends.
    QTest::newRow("host digits first") << 0 << "3com" << true;
    QTest::newRow("host leading dash") << 0 << "-panel" << false;
    QTest::newRow("host trailing dash") << 0 << "panel-" << false;
    QTest::newRow("host empty label") << 0 << "a..b" << false;
    QTest::newRow("host empty") << 0 << "" << false;
    QTest::newRow("host blank") << 0 << "my panel" << false;
    QTest::newRow("host line feed") << 0 << "a\nb" << false;
    QTest::newRow("host tab") << 0 << "a\tb" << false;
    QTest::newRow("host underscore") << 0 << "a_b" << false;
    QTest::newRow("host Chinese") << 0 << QString::fromUtf8("车间") << false;
    // One label holds at most 63 characters, so 64 fails even without a dot.
    QTest::newRow("host label 64") << 0 << QString(64, 'a') << false;
    // The total has its own limit of 64, dot included: 31 + 1 + 32 = 64 passes, while 32 + 1 + 32
    // = 65 in the next row fails although both labels are short.
    QTest::newRow("host 64 in all") << 0 << (QString(31, 'a') + "." + QString(32, 'b')) << true;
    QTest::newRow("host 65 in all") << 0 << (QString(32, 'a') + "." + QString(32, 'b')) << false;
    // A host name the device is given: one label (the same rule), not digits alone.
    QTest::newRow("plain host") << 3 << "panel-7" << true;
    QTest::newRow("plain host 63") << 3 << QString(63, 'a') << true;
    QTest::newRow("plain host dotted") << 3 << "panel.local" << false;
    QTest::newRow("plain host digits") << 3 << "1234" << false;
    // One character that is not a digit is enough, so "12-34" passes where "1234" fails.
    QTest::newRow("plain host digits and hyphen") << 3 << "12-34" << true;
    QTest::newRow("ip plain") << 1 << "192.168.1.20" << true;
    QTest::newRow("ip zeros") << 1 << "0.0.0.0" << true;
    QTest::newRow("ip octet 256") << 1 << "10.0.0.256" << false;
    QTest::newRow("ip three parts") << 1 << "10.0.1" << false;
    QTest::newRow("ip empty part") << 1 << "10..0.1" << false;
    QTest::newRow("ip option") << 1 << "-f" << false;
    QTest::newRow("ip host name") << 1 << "example.com" << false;
    // The text is not trimmed first: a trailing blank makes it invalid.
    QTest::newRow("ip blank") << 1 << "10.0.0.1 " << false;
    // QString::toInt would accept "+1", so each part has to be checked for digits and not just
    // converted.
    QTest::newRow("ip sign") << 1 << "+1.2.3.4" << false;
    QTest::newRow("ip v6") << 1 << "::1" << false;
    QTest::newRow("card eth0") << 2 << "eth0" << true;
    QTest::newRow("card alias") << 2 << "enp3s0:1" << true;
    // The card name becomes part of a path such as sys/class/net/eth0/address, so a slash or ".."
    // would lead out of that folder.
    QTest::newRow("card slash") << 2 << "../eth0" << false;
    QTest::newRow("card dots") << 2 << ".." << false;
    QTest::newRow("card blank") << 2 << "eth 0" << false;
    // These are 16 letters. Linux keeps interface names in 16 bytes with the closing zero, which
    // leaves 15 for the name.
    QTest::newRow("card long") << 2 << "abcdefghijklmnop" << false;
}

void TestNetworkSetup::checks()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, good);
    // A kind other than 0, 1 or 2 falls through to isPlainHostName, so a new kind needs its own
    // branch here.
    const bool r = kind == 0   ? NetworkFiles::isHostName(text)
                   : kind == 1 ? NetworkFiles::isDottedIPv4(text)
                   : kind == 2 ? NetworkFiles::isInterfaceName(text)
                               : NetworkFiles::isPlainHostName(text);
    QCOMPARE(r, good);
}

void TestNetworkSetup::routeAndPing_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QByteArray>("ping");
    QTest::addColumn<bool>("replied");
    QTest::newRow("default route, reply")
        << QByteArray("default via 10.0.0.1 dev eth0 onlink \n10.0.0.0/24 dev eth0 proto kernel scope link src 10.0.0.5 \n")
        << "10.0.0.1"
        << QByteArray("PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n\n"
                      "--- 10.0.0.1 ping statistics ---\n2 packets transmitted, 2 received, 0% packet loss, time 1001ms\n")
        << true;
    // The summary says "time 2030ms" with a blank, not "time=", so it does not count as a reply.
    QTest::newRow("no default route, no reply")
        << QByteArray("10.0.0.0/24 dev eth0 proto kernel scope link src 10.0.0.5 \n") << "null"
        << QByteArray("PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n\n--- 10.0.0.1 ping statistics ---\n"
                      "3 packets transmitted, 0 received, 100% packet loss, time 2030ms\n")
        << false;
    // The gateway must be followed by more text; at the very end of the output it is not taken and
    // the fallback comes back. A time of 0.000 does not count as a reply either.
    QTest::newRow("via too near the end") << QByteArray("default via 10.0.0.1") << "null"
                                          << QByteArray("64 bytes from x: time=0.000 ms\n") << false;
    // All lines are searched, in both outputs: the default route is on the second one, and the
    // 12.3 ms reply counts although the first time is zero.
    QTest::newRow("second route gives it")
        << QByteArray("10.1.0.0/16 dev eth1 scope link \ndefault via 192.168.3.1 dev eth1 \n") << "192.168.3.1"
        << QByteArray("64 bytes from x: time=0.000 ms\n64 bytes from x: time=12.3 ms\n") << true;
    QTest::newRow("empty outputs") << QByteArray() << "null" << QByteArray() << false;
    // The route reader returns whatever follows "via" without checking it, so callers that need
    // IPv4 must test the result themselves.
    QTest::newRow("time not a number") << QByteArray("default via fe80::1 dev eth0 proto ra \n") << "fe80::1"
                                       << QByteArray("time=fast ms\n") << false;
}

void TestNetworkSetup::routeAndPing()
{
    QFETCH(QByteArray, route);
    QFETCH(QByteArray, ping);
    // The second argument is what comes back when no gateway is found.
    QTEST(NetworkFiles::gatewayFromRoute(route, "null"), "gateway");
    QTEST(NetworkFiles::pingReplied(ping), "replied");
}

void TestNetworkSetup::connectionTestCommands_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("status");
    const QByteArray reply("64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.2 ms\n");
    // The order of the commands is part of the check: route first, then the gateway with a limit
    // of 2 seconds, then the test address with 3.
    QTest::newRow("route and both pings")
        << QByteArray("default via 10.0.0.1 dev eth0 \n") << "198.51.100.7"
        << QStringList{"ip route show", "ping 10.0.0.1 -w 2", "ping 198.51.100.7 -w 3"}
        << "LAN OK,Internet OK,Server NG";
    // Without a gateway the run stops after the first command, though the test address is a good
    // one, and the status is a single text from the table.
    QTest::newRow("no route: no ping")
        << QByteArray("10.0.0.0/24 dev eth0 \n") << "198.51.100.7" << QStringList{"ip route show"}
        << gaLanStr[419][1];
    // A gateway that is found but is not IPv4 only costs its own ping: the LAN counts as failed
    // and the test address is still tried.
    QTest::newRow("gateway that is no address is not pinged")
        << QByteArray("default via -f;reboot dev eth0 \n") << "198.51.100.7"
        << QStringList{"ip route show", "ping 198.51.100.7 -w 3"} << "LAN NG,Internet OK,Server NG";
    // The same rule holds for the address: it never reaches a command line, and the Internet part
    // counts as failed.
    QTest::newRow("test address that is no IPv4 literal is not pinged")
        << QByteArray("default via 10.0.0.1 dev eth0 \n") << "example.com -f"
        << QStringList{"ip route show", "ping 10.0.0.1 -w 2"} << "LAN OK,Internet NG,Server NG";
}

void TestNetworkSetup::connectionTestCommands()
{
    QFETCH(QByteArray, route);
    QFETCH(QString, address);
    TestFolder folder;
    SystemActions::clearRecorded();
    SystemActions::Result r;
    r.output = route;
    // Scripted results are looked up by command name, so the single "ping" result answers both
    // pings. That is why a part shows NG in these rows only where its ping was not sent.
    SystemActions::setScriptedResult("ip", r);
    r.output = "64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.2 ms\n";
    SystemActions::setScriptedResult("ping", r);
    const ConnectionTest::Outcome o = ConnectionTest::run(address);
    // Cleared before the checks, because a failing QTEST returns at once and would leave the
    // scripted results for the next row or test.
    SystemActions::clearScriptedResults();
    QTEST(SystemActions::recorded(), "commands");
    // The second argument decides the server part: false gives "Server NG" in each row that
    // reports one.
    QTEST(ConnectionTest::statusText(o, false), "status");
}

void TestNetworkSetup::realPingBetweenNamespaces()
{
    if (geteuid() != 0)
        QSKIP("needs root to make network namespaces");
    const QString ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (ip.isEmpty() || QStandardPaths::findExecutable("ping", {"/usr/bin", "/bin", "/usr/sbin"}).isEmpty())
        QSKIP("needs the ip and ping commands");
    // The process id keeps parallel runs apart. It also fits the interface names: "mmd", up to 7
    // digits and one letter make 11 characters, under the limit of 15.
    const QString tag = QString::number(getpid());
    const QString near = "mmdlg" + tag + "n", far = "mmdlg" + tag + "f";
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(ip, args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    // This first command doubles as the probe: root inside a container may still lack the right,
    // and then the test is skipped. From here on a failure counts as a failure.
    if (!run({"netns", "add", near}))
        QSKIP("cannot make network namespaces here");
    // QVERIFY and QCOMPARE return from the function when they fail, so the namespaces are removed
    // in a destructor, which runs on each way out. The veth pair goes with them, and a namespace
    // that was never made just gives an ignored error.
    struct Cleanup {
        std::function<void()> f;
        ~Cleanup() { f(); }
    } cleanup{[&] {
        run({"netns", "del", near});
        run({"netns", "del", far});
    }};
    QVERIFY(run({"netns", "add", far}));
    QVERIFY(run({"link", "add", "mmd" + tag + "a", "netns", near, "type", "veth", "peer", "name", "mmd" + tag + "b", "netns", far}));
    QVERIFY(run({"-n", near, "addr", "add", "10.231.7.2/24", "dev", "mmd" + tag + "a"}));
    QVERIFY(run({"-n", far, "addr", "add", "10.231.7.1/24", "dev", "mmd" + tag + "b"}));
    QVERIFY(run({"-n", far, "addr", "add", "10.232.0.9/32", "dev", "lo"}));
    for (const QString& ns : {near, far}) {
        QVERIFY(run({"-n", ns, "link", "set", "lo", "up"}));
    }
    QVERIFY(run({"-n", near, "link", "set", "mmd" + tag + "a", "up"}));
    QVERIFY(run({"-n", far, "link", "set", "mmd" + tag + "b", "up"}));
    QVERIFY(run({"-n", near, "route", "add", "default", "via", "10.231.7.1"}));

    // The commands of the test run for real, in the near namespace: this
    // thread enters it (and leaves it again) around the run.
    TestFolder folder("[system]\nactions=run\n");
    // The way back has to be opened before entering, since afterwards this path names the near
    // namespace.
    const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int inside = open(qPrintable("/run/netns/" + near), O_RDONLY | O_CLOEXEC);
    QVERIFY(home >= 0 && inside >= 0);
    // setns moves only the calling thread, and a child process starts in the namespace of the
    // thread that forks it. The commands therefore have to be started from this thread.
    QCOMPARE(setns(inside, CLONE_NEWNET), 0);
    const ConnectionTest::Outcome reached = ConnectionTest::run("10.232.0.9");
    const ConnectionTest::Outcome lost = ConnectionTest::run("10.233.0.9");
    // Go back before comparing the outcomes: a failed comparison returns at once and would leave
    // the thread in the near namespace for whatever runs next.
    QCOMPARE(setns(home, CLONE_NEWNET), 0);
    close(home);
    close(inside);
    QCOMPARE(ConnectionTest::statusText(reached, true), QString("LAN OK,Internet OK,Server OK"));
    // The gateway still answers here, so only the Internet part fails.
    QCOMPARE(ConnectionTest::statusText(lost, false), QString("LAN OK,Internet NG,Server NG"));
}

QTEST_GUILESS_MAIN(TestNetworkSetup)
#include "tst_networksetup.moc"
