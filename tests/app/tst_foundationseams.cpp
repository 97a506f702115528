/*
 * Checks the device settings and the system actions against a temporary folder. Each test builds
 * its own TestFolder before it reads the shared DeviceSettings instance or runs an action. In
 * record mode an action is noted as text and logged in the folder instead of being carried out.
 */
#include "base/devicesettings.h"
#include "base/systemactions.h"
#include "common/testfolder.h"

#include <QtTest>

class TestFoundationSeams : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWithoutFile();
    void settingsFromFile();
    void actionsAreRecordedNotRun();
    void systemPathUnderRoot();
};

void TestFoundationSeams::defaultsWithoutFile()
{
    TestFolder tf;
    // Removing the file before the reload leaves only the built-in defaults to be read.
    QFile::remove(tf.file("device.ini"));
    DeviceSettings::reload(tf.file("device.ini"));
    const DeviceSettings& s = DeviceSettings::instance();
    QCOMPARE(s.masterCode, QString("6482"));
    QCOMPARE(s.relayPort, 8890);
    QVERIFY(s.actionMode == DeviceSettings::ActionMode::Record);
    QVERIFY(!s.gigeRepair);
    QCOMPARE(s.relayStartCommand, QString("python3.4 ./cnt_net/runNetClient.py &"));
}

void TestFoundationSeams::settingsFromFile()
{
    // No reload is called here: building the folder with this text already makes the settings
    // current.
    TestFolder tf("[access]\nmasterCode=1234\n[link]\nport=9999\n[camera]\ngigeRepair=true\n");
    const DeviceSettings& s = DeviceSettings::instance();
    QCOMPARE(s.masterCode, QString("1234"));
    QCOMPARE(s.relayPort, 9999);
    QVERIFY(s.gigeRepair);
}

void TestFoundationSeams::actionsAreRecordedNotRun()
{
    TestFolder tf;
    const QString marker = tf.file("must-not-exist");
    auto r = SystemActions::run("touch", {marker});
    QVERIFY(r.ok);
    QVERIFY(!QFile::exists(marker));
    SystemActions::setClock(1700000000);
    SystemActions::setScriptedResult("mount", {false, 32, {}});
    // The scripted failure is what the caller gets back, yet the command is still recorded below.
    QVERIFY(!SystemActions::run("mount", {"-t", "vfat", "/dev/sdb1", "/opt"}).ok);
    // The list is exact and in call order; scripting a result adds no entry.
    QCOMPARE(SystemActions::recorded(),
             QStringList({"touch " + marker, "clock_settime 1700000000", "mount -t vfat /dev/sdb1 /opt"}));
    QVERIFY(QFile::exists(tf.file("system-actions.log")));
}

void TestFoundationSeams::systemPathUnderRoot()
{
    TestFolder tf;
    QCOMPARE(DeviceSettings::instance().systemPath("/etc/network/interfaces"),
             tf.root() + "/etc/network/interfaces");
}

QTEST_GUILESS_MAIN(TestFoundationSeams)
#include "tst_foundationseams.moc"
