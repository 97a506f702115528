/*
 * Loads small device.ini texts through DeviceSettings::reload() and checks both the resulting
 * settings and the warnings written. One table covers single values that are accepted or refused,
 * the other covers files that are refused as a whole. Each row writes its text into a fresh
 * TestFolder, starts a LogCapture, reloads, and then reads the shared instance. The settings are
 * turned into text by setting(), so one comparison serves numbers, switches and strings alike. A
 * default-constructed DeviceSettings supplies the expected defaults.
 */
#include "base/devicesettings.h"
#include "common/logcapture.h"
#include "common/testfolder.h"

#include <QtTest>

namespace {

// The setting named by its key, as text.
QString setting(const DeviceSettings& s, const QString& key)
{
    // The keys are those of the INI file and need not match the field names: camera/simulation,
    // for instance, is held in cameraDescription.
    if (key == "access/masterCode")
        return s.masterCode;
    if (key == "system/actions")
        return s.actionMode == DeviceSettings::ActionMode::Run ? "run" : "record";
    if (key == "system/root")
        return s.rootDir;
    if (key == "io/serialDevice")
        return s.ioSerialDevice;
    if (key == "link/port")
        return QString::number(s.relayPort);
    if (key == "link/startCommand")
        return s.relayStartCommand;
    if (key == "link/frameShareKeyPath")
        return s.frameShareKeyPath;
    if (key == "camera/gigeRepair")
        return s.gigeRepair ? "true" : "false";
    if (key == "camera/simulation")
        return s.cameraDescription;
    if (key == "update/publicKey")
        return s.updatePublicKey;
    if (key == "network/internetTestAddress")
        return s.internetTestAddress;
    // An unknown key gives a text that no row expects, so a mistyped key in the table fails
    // instead of passing as an empty value.
    return "?";
}

// The keys compared against the defaults. A key added here needs its branch in setting() too:
// without one, both sides of the comparison would be "?" and would agree without testing anything.
const QStringList kKeys = {"access/masterCode",
                           "system/actions",
                           "system/root",
                           "io/serialDevice",
                           "link/port",
                           "link/startCommand",
                           "link/frameShareKeyPath",
                           "camera/gigeRepair",
                           "camera/simulation",
                           "update/publicKey",
                           "network/internetTestAddress"};

} // namespace

class TestDeviceSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the function with the _data suffix first and then runs the test of the same
    // name once for each row.
    void valuesOfTheirKind_data();
    void valuesOfTheirKind();
    void unreadableFileKeepsEveryDefault_data();
    void unreadableFileKeepsEveryDefault();
};

void TestDeviceSettings::valuesOfTheirKind_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");   // the setting after loading
    QTest::addColumn<QStringList>("log"); // the warnings written, in order

    // The expected warning with the refused text still open as %1; port.arg("abc") completes it.
    // The 8890 in it is the default port, which a refused value leaves in place.
    const QString port = R"(device.ini: link/port = "%1" refused (no whole number in 1..65535), 8890 kept)";
    QTest::newRow("port a word") << QByteArray("[link]\nport=abc\n") << "link/port"
                                 << "8890" << QStringList{port.arg("abc")};
    QTest::newRow("port 0") << QByteArray("[link]\nport=0\n") << "link/port"
                            << "8890" << QStringList{port.arg("0")};
    // One above the upper limit. The rows for 1 and 65535 below hold the two ends of the accepted
    // range.
    QTest::newRow("port 65536") << QByteArray("[link]\nport=65536\n") << "link/port"
                                << "8890" << QStringList{port.arg("65536")};
    QTest::newRow("port negative") << QByteArray("[link]\nport=-8890\n") << "link/port"
                                   << "8890" << QStringList{port.arg("-8890")};
    // The whole value has to be a number; the leading 8891 is not taken on its own.
    QTest::newRow("port with a tail") << QByteArray("[link]\nport=8891x\n") << "link/port"
                                      << "8890" << QStringList{port.arg("8891x")};
    // Text after a semicolon is a comment, so 8891 remains and no warning is expected.
    QTest::newRow("port and a comment") << QByteArray("[link]\nport=8891 ; relay\n") << "link/port"
                                        << "8891" << QStringList();
    // An empty port is refused like a wrong one and is reported with empty quotes, whereas an
    // empty masterCode further down is a valid setting.
    QTest::newRow("port empty") << QByteArray("[link]\nport=\n") << "link/port"
                                << "8890" << QStringList{port.arg("")};
    QTest::newRow("port 1") << QByteArray("[link]\nport=1\n") << "link/port"
                            << "1" << QStringList();
    QTest::newRow("port 65535") << QByteArray("[link]\nport = 65535\n") << "link/port"
                                << "65535" << QStringList();

    // The default is false, so a refused value and an accepted false look the same in the setting.
    // Only the log column tells them apart: "no" expects a warning, "0" expects none.
    const QString repair = R"(device.ini: camera/gigeRepair = "%1" refused (not true, false, 1 or 0), false kept)";
    QTest::newRow("repair no") << QByteArray("[camera]\ngigeRepair=no\n") << "camera/gigeRepair"
                               << "false" << QStringList{repair.arg("no")};
    QTest::newRow("repair on") << QByteArray("[camera]\ngigeRepair=on\n") << "camera/gigeRepair"
                               << "false" << QStringList{repair.arg("on")};
    // Upper and lower case make no difference to the switch.
    QTest::newRow("repair TRUE") << QByteArray("[camera]\ngigeRepair=TRUE\n") << "camera/gigeRepair"
                                 << "true" << QStringList();
    QTest::newRow("repair 1") << QByteArray("[camera]\ngigeRepair=1\n") << "camera/gigeRepair"
                              << "true" << QStringList();
    QTest::newRow("repair 0") << QByteArray("[camera]\ngigeRepair=0\n") << "camera/gigeRepair"
                              << "false" << QStringList();

    // The blank after the equals sign and the capital letter are both tolerated.
    QTest::newRow("actions Run") << QByteArray("[system]\nactions= Run\n") << "system/actions"
                                 << "run" << QStringList();
    QTest::newRow("actions a word")
        << QByteArray("[system]\nactions=yes\n") << "system/actions"
        << "record" << QStringList{R"(device.ini: system/actions = "yes" refused (not record or run), record kept)"};

    // The warning states only the length of the refused code, not its text, so the code does not
    // end up in the log. Keep it that way when changing the message.
    const QString code = "device.ini: access/masterCode refused (%1 characters, not four digits), the default kept";
    QTest::newRow("code of five digits") << QByteArray("[access]\nmasterCode=13579\n") << "access/masterCode"
                                         << "6482" << QStringList{code.arg(5)};
    // The length is right here, four characters, so this row shows that the digits are checked as
    // well.
    QTest::newRow("code with a letter") << QByteArray("[access]\nmasterCode=13a7\n") << "access/masterCode"
                                        << "6482" << QStringList{code.arg(4)};
    // The code is kept as text. Read as a number it would lose its leading zeros and become 42.
    QTest::newRow("code 0042") << QByteArray("[access]\nmasterCode=0042\n") << "access/masterCode"
                               << "0042" << QStringList();
    // Empty is accepted without a warning and replaces the default code, rather than falling back
    // to it.
    QTest::newRow("code empty: no administrator") << QByteArray("[access]\nmasterCode=\n") << "access/masterCode"
                                                  << "" << QStringList();

    // An unquoted comma makes a list of the value; the text keys keep their default.
    QTest::newRow("command with a comma")
        << QByteArray("[link]\nstartCommand=relay --peers a, b\n") << "link/startCommand"
        << "python3.4 ./cnt_net/runNetClient.py &"
        << QStringList{
               R"(device.ini: link/startCommand = "relay --peers a, b" refused (a list; a value with a comma goes in double quotes), "python3.4 ./cnt_net/runNetClient.py &" kept)"};
    // The same value as in the row before, but in double quotes: the comma is now part of the text
    // and the command is taken whole.
    QTest::newRow("command quoted") << QByteArray("[link]\nstartCommand=\"relay --peers a, b\"\n")
                                    << "link/startCommand"
                                    << "relay --peers a, b" << QStringList();
    // The file has no blank after the comma, but the warning shows "/srv/a, b", because the value
    // was already split into a list and is joined again for the message.
    QTest::newRow("root with a comma")
        << QByteArray("[system]\nroot=/srv/a,b\n") << "system/root"
        << "/"
        << QStringList{
               R"(device.ini: system/root = "/srv/a, b" refused (a list; a value with a comma goes in double quotes), "/" kept)"};

    // Lines the INI reader would pass over in silence.
    QTest::newRow("line without =") << QByteArray("[link]\nport 8891\n") << "link/port"
                                    << "8890" << QStringList{R"(device.ini line 2 ignored: no "key = value")"};
    // An unknown key is reported with its section in front; in the next row the key stands before
    // any section, so its bare name appears.
    QTest::newRow("misspelt key") << QByteArray("[link]\nprot=8891\n") << "link/port"
                                  << "8890" << QStringList{"device.ini: unknown key link/prot ignored"};
    QTest::newRow("key outside its section") << QByteArray("port=8891\n") << "link/port"
                                             << "8890" << QStringList{"device.ini: unknown key port ignored"};
    // None of these may cause a warning: the mark before the first comment, comment lines starting
    // with ; or #, and line ends of both kinds in one file.
    QTest::newRow("comments and a byte-order mark")
        << QByteArray("\xEF\xBB\xBF; device\n# panel 3\n[link]\r\nport=8891\r\n") << "link/port"
        << "8891" << QStringList();
}

void TestDeviceSettings::valuesOfTheirKind()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, log);
    TestFolder tf;
    QVERIFY(tf.write("device.ini", ini));
    // The capture has to exist before the reload, since the warnings are written while the file is
    // being loaded.
    LogCapture capture;
    DeviceSettings::reload(tf.file("device.ini"));
    const DeviceSettings& s = DeviceSettings::instance();
    QCOMPARE(setting(s, key), value);
    // The same warnings must be found in the settings object and in the log, in the same order and
    // with nothing extra.
    QCOMPARE(s.warnings, log);
    QCOMPARE(capture.take(), log);
    // The other keys keep their defaults.
    const DeviceSettings defaults;
    // This also shows that a reload starts from the defaults: after the row "port 65535", the row
    // "repair no" must find link/port at 8890 again.
    for (const QString& other : kKeys)
        if (other != key)
            QCOMPARE(setting(s, other), setting(defaults, other));
}

void TestDeviceSettings::unreadableFileKeepsEveryDefault_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("log");
    // Valid text with three values that differ from the defaults, so a file that was applied even
    // in part would show up in the comparison.
    const QByteArray good = "[link]\nport=9999\n[camera]\ngigeRepair=true\n[system]\nactions=run\n";
    QByteArray random(512, '\0');
    // A fixed formula gives the same bytes in each run: 13, 151, 38 and so on. Byte 151 (0x97)
    // cannot follow 13 in UTF-8. The 512 bytes contain control characters too, yet the expected
    // message is the UTF-8 one.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << QByteArray(random + good)
                                  << "device.ini is no INI text (not UTF-8): every setting keeps its default";
    // This text is valid UTF-8 up to and including the NUL, so the refusal has to come from the
    // check for control characters.
    QTest::newRow("a NUL byte") << QByteArray(good + QByteArray(1, '\0'))
                                << "device.ini is no INI text (control characters): every setting keeps its default";
    QTest::newRow("UTF-16") << QByteArray(QByteArray("\xFF\xFE[\0l\0i\0n\0k\0]\0\n\0", 18) + good)
                            << "device.ini is no INI text (not UTF-8): every setting keeps its default";
    // The last line ends inside a character: nothing follows to show it.
    QTest::newRow("last line cut in a character")
        << QByteArray("[link]\nport=9999\n[camera]\ngigeRepair=true\n[system]\nactions=run \xe6\x97")
        << "device.ini is no INI text (not UTF-8): every setting keeps its default";
    // The characters are all fine here; it is the INI syntax that fails. The intact [camera]
    // section after the broken line must not be applied either.
    QTest::newRow("section not closed")
        << QByteArray("[link\nport=9999\n[camera]\ngigeRepair=true\n")
        << "device.ini cannot be read as INI (format error): every setting keeps its default";
}

void TestDeviceSettings::unreadableFileKeepsEveryDefault()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, log);
    TestFolder tf;
    QVERIFY(tf.write("device.ini", ini));
    LogCapture capture;
    DeviceSettings::reload(tf.file("device.ini"));
    const DeviceSettings& s = DeviceSettings::instance();
    // One message for the whole file and no further warnings about single keys.
    QCOMPARE(capture.take(), QStringList{log});
    const DeviceSettings defaults;
    for (const QString& key : kKeys)
        QCOMPARE(setting(s, key), setting(defaults, key));
}

QTEST_GUILESS_MAIN(TestDeviceSettings)
#include "tst_devicesettings.moc"
