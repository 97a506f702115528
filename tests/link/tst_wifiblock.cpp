// The Wi-Fi block: which names and pass phrases are taken, the derived key,
// the file's exact bytes and rights, the copy into the system's folder, and
// reading the name back.

#include "base/systemactions.h"
#include "common/testfolder.h"
#include "link/wifiblock.h"

#include <QFile>
#include <QtTest>

// Checks the path from an entered network name and pass phrase to the configuration block on disk,
// and back from a block to the name. The checks and the key derivation are tried on their own
// first; writtenFile and refusedNameWritesNothing then run WriteWifiBlock in a temporary folder.
// Those two clear the commands recorded by SystemActions beforehand, since that list is shared.
class TestWifiBlock : public QObject
{
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void derivedKey();
    void writtenFile();
    void refusedNameWritesNothing();
    void nameReadBack();
};

// Each refused row has one bad value beside a good one, so the two checks are told apart. Names
// may take up to 32 bytes, counted in UTF-8: the four Chinese characters are 12. Pass phrases take
// 8 to 63 ASCII characters, so 7 and 64 lie just outside.
void TestWifiBlock::checks_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<bool>("nameOk");
    QTest::addColumn<bool>("passOk");
    QTest::newRow("plain") << "plant-3" << "abcdefgh" << true << true;
    QTest::newRow("UTF-8 name") << "车间二号" << QString(63, 'x') << true << true;
    QTest::newRow("blank inside") << "Hall 2" << "pass with blanks" << true << true;
    QTest::newRow("quote in name") << "a\"b" << "abcdefgh" << false << true;
    QTest::newRow("backslash in name") << "a\\b" << "abcdefgh" << false << true;
    // A line feed would end the ssid line and let the rest of the name be read as configuration.
    QTest::newRow("line feed in name") << "a\nnetwork={" << "abcdefgh" << false << true;
    QTest::newRow("empty name") << "" << "abcdefgh" << false << true;
    QTest::newRow("33 bytes") << QString(33, 'n') << "abcdefgh" << false << true;
    QTest::newRow("7 characters") << "n" << "abcdefg" << true << false;
    QTest::newRow("64 characters") << "n" << QString(64, 'x') << true << false;
    QTest::newRow("quote in pass phrase") << "n" << "abcd\"efgh" << true << false;
    QTest::newRow("tab in pass phrase") << "n" << "abcd\tefgh" << true << false;
    // Long enough at 8 characters, so the refusal comes from the last letter alone.
    QTest::newRow("non-ASCII pass phrase") << "n" << "abcdefgé" << true << false;
}

void TestWifiBlock::checks()
{
    QFETCH(QString, ssid);
    QFETCH(QString, passphrase);
    QTEST(WifiNameProblem(ssid).isEmpty(), "nameOk");
    QTEST(WifiPassphraseProblem(passphrase).isEmpty(), "passOk");
}

// The name is part of the derivation, so the same pass phrase gives another key on another
// network. The result is 32 bytes, written as 64 hex digits.
void TestWifiBlock::derivedKey()
{
    // The IEEE 802.11i test vector.
    QCOMPARE(WifiPsk(QStringLiteral("IEEE"), QStringLiteral("password")),
             QByteArray("f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"));
}

void TestWifiBlock::writtenFile()
{
    TestFolder folder;
    SystemActions::clearRecorded();
    QString error;
    QVERIFY(WriteWifiBlock(QStringLiteral("IEEE"), QStringLiteral("password"), &error));
    QFile f(QString::fromLatin1(WifiBlockPath()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes, QByteArray("network={\r\n\tssid=\"IEEE\"\r\n"
                               "\tpsk=f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e\r\n"
                               "\tproto=RSN\r\n}\r\n"));
    QVERIFY(!bytes.contains("password"));
    // Qt reports the rights of the current user beside those of the owner; group and others must
    // have none.
    QCOMPARE(f.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser);
    // Comparing the whole list also shows that no second command was issued.
    QCOMPARE(SystemActions::recorded(),
             QStringList{QStringLiteral("cp -f ./cnt_net/wlanpwd.conf %1/etc/wpa_supplicant/").arg(folder.root())});
}

// This name would close the quotes and the block. The refusal has to come before the file is
// written and the copy command issued.
void TestWifiBlock::refusedNameWritesNothing()
{
    TestFolder folder;
    SystemActions::clearRecorded();
    QString error;
    QVERIFY(!WriteWifiBlock(QStringLiteral("x\"\r\n}"), QStringLiteral("abcdefgh"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(QString::fromLatin1(WifiBlockPath())));
    QVERIFY(SystemActions::recorded().isEmpty());
}

void TestWifiBlock::nameReadBack()
{
    const QByteArray two = "network={\r\n\tssid=\"first\"\r\n\tpsk=00\r\n}\r\nnetwork={\r\n\tssid=\"车间\"\r\n\tpsk=11\r\n}\r\n";
    // With two blocks in the text, the name of the last one counts.
    QCOMPARE(WifiNameOf(two), QStringLiteral("车间"));
    QCOMPARE(WifiNameOf(WifiBlock(QStringLiteral("Hall 2"), "ab")), QStringLiteral("Hall 2"));
    QVERIFY(WifiNameOf("nothing").isEmpty());
}

QTEST_GUILESS_MAIN(TestWifiBlock)
#include "tst_wifiblock.moc"
