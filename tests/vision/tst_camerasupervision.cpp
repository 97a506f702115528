// Camera detection at start-up, the serial binding, a lost camera and its
// recovery, the capture speed.

#include "tst_camerarig.h"

#include "base/systemactions.h"
#include "base/texttable.h"
#include "io/controlport.h"
#include "io/iothread.h"
#include "store/serialstore.h"
#include "ui/warnbox.h"
#include "vision/hikvisioncamera.h"
#include "vision/mindvisioncamera.h"
#include "vision/ueyecamera.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace {

// Joins the number at both ends, so serial(2) gives "SN2000002". The result is nine characters
// long for one-digit numbers, one more than the "12345678" that bindingBySerial uses as a short
// serial.
QString serial(int k)
{
    return QStringLiteral("SN%1").arg(k) + QStringLiteral("00000") + QString::number(k);
}

// Sets the serial that camera number c, counted from 0, is bound to. Called before detectAndBuild
// it steers the first opening; called after it, as in lostCameraIsRecovered, it first matters when
// CameraRestart opens the cameras again.
void bind(int c, const QString& s)
{
    std::strcpy(gSerialNB[c], s.toLatin1().constData());
}

// "SN.db" with its table, open as the main window's connection.
void openSerialDb()
{
    // An existing connection is taken up again, because addDatabase with a name already in use
    // would replace the connection that others may hold.
    QSqlDatabase db = QSqlDatabase::contains(SerialStore::kConnection)
                          ? QSqlDatabase::database(SerialStore::kConnection)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), SerialStore::kConnection);
    // A new database name takes effect only when the connection is opened, so a connection still
    // open from before is closed first.
    db.close();
    db.setDatabaseName(QStringLiteral("SN.db"));
    // QVERIFY returns from this helper only. The calling test is marked as failed but runs on.
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("create table if not exists sysparam (name text, value text)")));
}

QString storedSerial(int i)
{
    QSqlQuery q(QSqlDatabase::database(SerialStore::kConnection));
    q.prepare(QStringLiteral("select value from sysparam where name=?"));
    q.addBindValue(QStringLiteral("serialNB%1").arg(i));
    return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

// The cycle's 1 s tick, condensed: a camera without a new frame for a while
// is reported lost.
void noticeLoss(int cameras)
{
    // Stops at the first silent camera, since one report already closes all cameras and a second
    // one would count nothing.
    for (int c = 0; c < cameras; ++c)
        if (CameraRig::silent(c, 300)) {
            CameraCheck(c);
            return;
        }
}

} // namespace

// Qt Test runs initTestCase first, then the other slots, repeating a slot for each row of its
// _data partner. The slots check process-wide globals such as gisLost, gLost and gCameraOpen, so
// each one makes its own CameraRig and the expected counts start afresh with it.
class TestCameraSupervision : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void detectionChoosesKindCountAndSize_data();
    void detectionChoosesKindCountAndSize();
    void bindingBySerial_data();
    void bindingBySerial();
    void saveSerials();
    void lostCameraIsRecovered_data();
    void lostCameraIsRecovered();
    void cameraFailingAfterRecoveryIsLostAgain();
    void swappedCamerasAreCaught();
    void networkRestartTakesOnlyPlainNames();
    void captureSpeedReachesTheCamerasAndRestartsThem_data();
    void captureSpeedReachesTheCamerasAndRestartsThem();

private:
    // Owns the box that gpWarnBox points to. It is a member and not a local of initTestCase, so
    // the pointer stays good for all the slots that follow.
    std::unique_ptr<WarnBox> m_box;
};

void TestCameraSupervision::initTestCase()
{
    FillTextTable();
    gLan = 1;
    m_box = std::make_unique<WarnBox>();
    gpWarnBox = m_box.get();
}

void TestCameraSupervision::detectionChoosesKindCountAndSize_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("found");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("sensorColour");

    // Two MindVision cameras, of which only the first has a size. The extra text lands in the
    // section of camera 1 and must end with a line break, because the header of camera 2 follows
    // it directly.
    auto mv = [](int w, int h, const QByteArray& extra = {}) {
        return "[camera1]\nsdk=mindvision\nserial=MV0000001\nwidth=" + QByteArray::number(w) +
               "\nheight=" + QByteArray::number(h) + "\n" + extra + "[camera2]\nsdk=mindvision\nserial=MV0000002\n";
    };
    // QTestData insists on the exact type of the column, so the kinds are held as int.
    const int U = CameraKind::UEye, M = CameraKind::MindVision, H = CameraKind::Hikvision;
    // With no camera at all the kind is None, yet the count and the size still get usable values:
    // 6 cameras of 1920 x 1080.
    QTest::newRow("nothing") << QByteArray() << 1 << int(CameraKind::None) << 6 << QSize(1920, 1080) << 0;
    QTest::newRow("uEye") << cameraIni("ueye", 3, 1280, 1024) << 1 << U << 3 << QSize(1280, 1024) << 0;
    // The cut takes 1280 x 960 down to 1120 x 840, seven eighths each way. The next row has the
    // cut off and keeps the full size.
    QTest::newRow("MV 1280 cut") << mv(1280, 960) << 1 << M << 2 << QSize(1120, 840) << 0;
    QTest::newRow("MV 1280") << mv(1280, 960) << 0 << M << 2 << QSize(1280, 960) << 0;
    QTest::newRow("MV 2048 cut") << mv(2048, 1536) << 1 << M << 2 << QSize(1600, 1200) << 0;
    QTest::newRow("MV 2048") << mv(2048, 1536) << 0 << M << 2 << QSize(2048, 1536) << 0;
    // Counted from 0, the preset list has 2592x1944 at 0, fillers at 1 to 9 and 2304x1728 at 10.
    // The expected frame is that last entry, so the cut size comes from the camera's list.
    QTest::newRow("MV 2592 cut: preset 10")
        << mv(2592, 1944, "presets=2592x1944 1 2 3 4 5 6 7 8 9 2304x1728\n") << 1 << M << 2 << QSize(2304, 1728) << 0;
    QTest::newRow("MV 3088 cut") << mv(3088, 2064, "colour=true\n") << 1 << M << 2 << QSize(2592, 1944) << 1;
    QTest::newRow("MV 3088") << mv(3088, 2064) << 0 << M << 2 << QSize(3088, 2064) << 0;
    // 1600 x 1200 has no smaller size to go to, so it stays whole although the cut is on.
    QTest::newRow("MV other size cut") << mv(1600, 1200) << 1 << M << 2 << QSize(1600, 1200) << 0;
    // Nothing in these settings says colour outright: the model ending in GC is expected as a
    // colour sensor, the one ending in GM in the next row as mono. The cut is on in both and
    // leaves the size alone.
    QTest::newRow("Hikvision colour model")
        << cameraIni("hikvision", 2, 1440, 1080, "model=MV-CA016-10GC\nmaxWidth=1440\n") << 1 << H << 2
        << QSize(1440, 1080) << 1;
    QTest::newRow("Hikvision mono model")
        << cameraIni("hikvision", 1, 1280, 1024, "model=MV-CA013-20GM\n") << 1 << H << 1 << QSize(1280, 1024) << 0;
    // The first SDK that answers decides.
    QTest::newRow("uEye before MindVision")
        << QByteArray("[camera1]\nsdk=mindvision\nserial=MV0000001\nwidth=2048\nheight=1536\n"
                      "[camera2]\nsdk=ueye\nserial=UE0000002\nwidth=1280\nheight=1024\n")
        << 1 << U << 1 << QSize(1280, 1024) << 0;
    // A MindVision camera that is present but does not open must not settle the kind. The search
    // goes on to Hikvision, and only the one Hikvision camera is counted.
    QTest::newRow("MindVision that fails: Hikvision")
        << QByteArray("[camera1]\nsdk=mindvision\nserial=MV0000001\nfailOpen=true\n"
                      "[camera2]\nsdk=hikvision\nserial=HK0000002\nwidth=800\nheight=600\nmodel=SIM-CAM-C\n")
        << 1 << H << 1 << QSize(800, 600) << 1;
}

void TestCameraSupervision::detectionChoosesKindCountAndSize()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, cut);
    QFETCH(int, kind);
    QFETCH(int, found);
    QFETCH(QSize, frame);
    QFETCH(int, sensorColour);
    CameraRig rig(ini);
    // Both globals are set before CheckCameraID: the cut decides the size it picks, and a colour
    // flag left at 1 by an earlier row would hide a detection that never sets it.
    gisCut = cut;
    gSensorColor = 0;
    int paused = 0;
    // Pauses are added up instead of waited for, which lets the test check the total: 3000 ms for
    // uEye, none for the other kinds.
    SetCameraPause([&paused](int ms) { paused += ms; });
    CheckCameraID();
    QCOMPARE(gCameraID, kind);
    QCOMPARE(gFindCamera, found);
    QCOMPARE(QSize(gImageW, gImageH), frame);
    QCOMPARE(gSensorColor, sensorColour);
    QCOMPARE(paused, kind == CameraKind::UEye ? 3000 : 0);
    if (kind == CameraKind::MindVision || kind == CameraKind::Hikvision)
        QVERIFY(gOW >= gImageW && gOH >= gImageH);
    // Detection leaves no camera open.
    QCOMPARE(MvSimLiveHandles(), 0);
}

void TestCameraSupervision::bindingBySerial_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("bound");   // per camera number
    QTest::addColumn<QStringList>("expected"); // serial opened per camera number, "" = closed
    QTest::addColumn<QString>("record");
    // Camera number 0 is bound to the third device and number 2 to the first, so opening by
    // position alone would fail this row.
    const QStringList reversed{serial(3), serial(2), serial(1)};
    for (int kind : {int(CameraKind::UEye), int(CameraKind::MindVision), int(CameraKind::Hikvision)}) {
        const QByteArray n = sdkName(kind);
        QTest::newRow(n + " reversed") << kind << reversed << reversed
                                       << (kind == CameraKind::MindVision ? "Mind Open 1 = " + serial(3) : QString());
        // Serials such as "0" or the eight-character "12345678" are not looked up. The cameras are
        // then taken in the order they are found.
        QTest::newRow(n + " short serials by position")
            << kind << QStringList{"0", "12345678", "0"} << QStringList{serial(1), serial(2), serial(3)} << QString();
        // A full-length serial that no device has leaves its camera closed. Numbers 0 and 2 still
        // open, so one wrong entry does not shift or stop the others.
        QTest::newRow(n + " unknown serial") << kind << QStringList{serial(1), "SN9999999", serial(3)}
                                             << QStringList{serial(1), QString(), serial(3)}
                                             << (kind == CameraKind::MindVision ? QStringLiteral("Mind Fail = -1") : QString());
    }
}

void TestCameraSupervision::bindingBySerial()
{
    QFETCH(int, kind);
    QFETCH(QStringList, bound);
    QFETCH(QStringList, expected);
    QFETCH(QString, record);
    CameraRig rig(iniFor(kind, 3));
    // The serials have to be in place before detectAndBuild, which opens the cameras by them.
    for (int c = 0; c < 3; ++c)
        bind(c, bound[c]);
    rig.detectAndBuild(3);
    int opened = 0;
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(gCameraOpen[c], !expected[c].isEmpty());
        opened += gCameraOpen[c];
        if (gCameraOpen[c]) {
            // The device's real class follows from the kind, so each static_cast below is valid
            // only in its own branch. The serial is read back from the opened device, not from the
            // binding table.
            CammerWidget* v = rig.view(c);
            QString got;
            if (kind == CameraKind::UEye)
                got = SimCamera::instance().serialOf(int(static_cast<UEyeCamera*>(v->cameraDevice())->handle()));
            else if (kind == CameraKind::MindVision)
                got = SimCamera::instance().serialOf(static_cast<MindVisionCamera*>(v->cameraDevice())->handle());
            else
                got = QString::fromLatin1(
                    static_cast<HikvisionCamera*>(v->cameraDevice())->deviceInfo()->stGigEInfo.chSerialNumber);
            QCOMPARE(got, expected[c]);
        }
    }
    // numCamera counts opened cameras, not requested ones: 2 of 3 in the rows with an unknown
    // serial.
    QCOMPARE(numCamera, opened);
    if (!record.isEmpty())
        QVERIFY2(rig.records.lines.contains(record), qPrintable(rig.records.lines.join('\n')));
    // Whatever did not match was closed again.
    if (kind == CameraKind::Hikvision)
        QCOMPARE(MvSimLiveHandles(), opened);
}

void TestCameraSupervision::saveSerials()
{
    // Two GigE cameras and one USB camera (Hikvision).
    CameraRig rig(cameraIni("hikvision", 2, 320, 240) + "[camera3]\nsdk=hikvision\nserial=USB0000003\ntransport=usb\n"
                  "width=320\nheight=240\n");
    openSerialDb();
    // The first two cameras trade places, so entry serialNB0 must receive serial(2) and serialNB1
    // serial(1).
    gCamNO[0] = 1;
    gCamNO[1] = 0;
    rig.detectAndBuild(3);
    QCOMPARE(numCamera, 3);
    SaveSN(0);
    QCOMPARE(storedSerial(0), serial(2));
    QCOMPARE(storedSerial(1), serial(1));
    QCOMPARE(storedSerial(2), QString());
    QCOMPARE(storedSerial(7), QStringLiteral("0"));
    QVERIFY(rig.records.lines.contains("Save SN 1: " + serial(2)));
    QVERIFY(rig.records.lines.contains(QStringLiteral("Save SN 3: ")));
    rig.records.lines.clear();
    // With 1 the call resets all eight entries to "0", a value that bindingBySerial shows to mean
    // binding by position. Records are written for the three cameras only, hence the exact
    // comparison on a list cleared just before.
    SaveSN(1);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(storedSerial(i), QStringLiteral("0"));
    QCOMPARE(rig.records.lines, (QStringList{"Save SN 1: 0", "Save SN 2: 0", "Save SN 3: 0"}));
    QSqlDatabase::database(SerialStore::kConnection).close();
}

void TestCameraSupervision::lostCameraIsRecovered_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("uEye") << int(CameraKind::UEye);
    QTest::newRow("MindVision") << int(CameraKind::MindVision);
    QTest::newRow("Hikvision") << int(CameraKind::Hikvision);
}

void TestCameraSupervision::lostCameraIsRecovered()
{
    QFETCH(int, kind);
    CameraRig rig(iniFor(kind, 2));
    CreateGlobalMutexes();
    ControlPort port;
    gpControlIO = &port;
    rig.detectAndBuild(2);
    // Bound only now, so that the recovery below has to find both cameras by serial.
    for (int c = 0; c < 2; ++c)
        bind(c, serial(c + 1));
    std::vector<unsigned char> f;
    QVERIFY(CameraRig::takeFrame(1, f));
    port.IOSetOut(OutputIndex::Clamp, 0);
    port.IOFlashOut();
    // The output state before the loss, kept to show that reporting a lost camera changes the
    // outputs.
    const int32_t allowed = port.outBits;

    // serial(2) belongs to camera number 1. Records count cameras from 0, which is why the line
    // checked below says "The 1th Camera Lost".
    SimCamera::instance().unplug(serial(2));
    noticeLoss(2);
    QCOMPARE(gisLost, 1);
    QCOMPARE(gLost, 1);
    QVERIFY(rig.records.lines.contains(QStringLiteral("The 1th Camera Lost, 2")));
    QVERIFY(port.outBits != allowed);
    port.IOSetOut(OutputIndex::Clamp, 1);
    QCOMPARE(gDataOut, port.outBits); // withheld and published
    // One lost camera stops the whole station: both views turn NG and both cameras are closed,
    // including the one still plugged in.
    QVERIFY(!rig.view(0)->resultOk && !rig.view(1)->resultOk);
    QVERIFY(!gCameraOpen[0] && !gCameraOpen[1]);
    QCOMPARE(gpWarnBox->text(), LanStr(39));
    QVERIFY(gpWarnBox->isVisible());
    // A second report counts nothing.
    CameraCheck(0);
    QCOMPARE(gLost, 1);

    // Still unplugged: the attempt changes nothing.
    CameraRestart();
    QCOMPARE(gisLost, 1);
    QVERIFY(!gCameraOpen[0]);

    SimCamera::instance().replug(serial(2));
    CameraRestart();
    QCOMPARE(gisLost, 0);
    QVERIFY(gCameraOpen[0] && gCameraOpen[1]);
    QVERIFY(rig.records.lines.contains(QStringLiteral("Camera Restart")));
    QVERIFY(!gpWarnBox->isVisible());
    // Only MindVision starts the serial check after a recovery. The timer is stopped by hand so
    // that it does not run on into the next row.
    QCOMPARE(SerialCheckTimer()->isActive(), kind == CameraKind::MindVision);
    SerialCheckTimer()->stop();
    // An open flag alone would not prove that images flow again, so a frame is taken from both
    // cameras.
    for (int c = 0; c < 2; ++c)
        QVERIFY(CameraRig::takeFrame(c, f));
    // One live handle per camera: the loss, the failed attempt and the recovery left none behind.
    if (kind == CameraKind::Hikvision)
        QCOMPARE(MvSimLiveHandles(), 2);
    // The port is a local object, so the global pointer is cleared before it goes out of scope.
    gpControlIO = nullptr;
}

void TestCameraSupervision::cameraFailingAfterRecoveryIsLostAgain()
{
    CameraRig rig(iniFor(CameraKind::Hikvision, 3));
    rig.detectAndBuild(3);
    rig.screens.runState = RunState::Stopped;
    // CameraCheck takes the report at its word. No camera is silent here, yet the loss is counted.
    CameraCheck(0);
    QCOMPARE(gLost, 1);
    // These two cameras stay plugged in and merely refuse to open. The restart therefore ends in a
    // new loss, and gLost goes from 1 to 2.
    SimCamera::instance().setFailOpen(serial(1), true);
    SimCamera::instance().setFailOpen(serial(2), true);
    CameraRestart();
    // The highest-numbered camera that did not open is named.
    QCOMPARE(gisLost, 1);
    QCOMPARE(gLost, 2);
    QCOMPARE(rig.records.lines.last(), QStringLiteral("The 2th Camera Lost, 2"));
    QVERIFY(!gCameraOpen[2]);
}

void TestCameraSupervision::swappedCamerasAreCaught()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 2));
    for (int c = 0; c < 2; ++c)
        bind(c, serial(c + 1));
    rig.detectAndBuild(2);
    // A loss and a recovery come first because the recovery is what starts the serial check timer.
    CameraCheck(1);
    CameraRestart();
    QCOMPARE(gisLost, 0);
    QVERIFY(SerialCheckTimer()->isActive());
    QCOMPARE(snCheckCount, 5);
    // The check is called directly instead of waiting for the timer. The first call shows that it
    // stays quiet while the serials still match.
    ChecSN();
    QCOMPARE(gisLost, 0); // nothing changed yet
    SimCamera::instance().swap(serial(1), serial(2));
    ChecSN();
    QCOMPARE(gisLost, 1);
    QVERIFY(!SerialCheckTimer()->isActive());
    // After the swap camera number 0 is bound to serial(1) but delivers serial(2), and the record
    // names both. Finding this counts as a loss and stops the timer.
    const QString first = "Mind = 0, Exchange " + serial(1) + " - " + serial(2);
    QVERIFY2(rig.records.lines.contains(first), qPrintable(rig.records.lines.join('\n')));
    QCOMPARE(rig.records.lines.last(), QStringLiteral("The 2th Camera Lost, 2"));
}

void TestCameraSupervision::networkRestartTakesOnlyPlainNames()
{
    CameraRig rig(iniFor(CameraKind::MindVision, 1));
    // Laid out like Linux's /proc/net/dev: two heading lines, then a name up to the colon.
    // "eth0:98765" has no space after the colon and must still be split; "lo" and "x;reboot" must
    // lead to no command.
    rig.folder.write(QStringLiteral("root/proc/net/dev"),
                     "Inter-|   Receive                            |  Transmit\n"
                     " face |bytes    packets errs drop fifo frame compressed multicast|bytes\n"
                     "    lo: 1200 10 0 0 0 0 0 0 1200\n"
                     "  eth0:98765 88 0 0 0 0 0 0 4321\n"
                     "  wlo1: 5 1 0 0 0 0 0 0 7\n"
                     "  x;reboot: 1 1 0 0 0 0 0 0 1\n");
    SystemActions::clearRecorded();
    int paused = 0;
    SetCameraPause([&paused](int ms) { paused += ms; });
    RestartNetworkCards();
    // Flush, down and up run in this order for one card before the next card is touched, in the
    // order of the file.
    QCOMPARE(SystemActions::recorded(),
             (QStringList{"ip addr flush dev eth0", "ifdown eth0", "ifup eth0", "ip addr flush dev wlo1", "ifdown wlo1",
                          "ifup wlo1"}));
    QCOMPARE(paused, 4000);
    QVERIFY(PlainInterfaceName(QStringLiteral("enp3s0.100")));
    // A leading dash would be read as an option by the commands, and a space would split the name
    // into two arguments. The last name has 21 characters, while Linux allows 15.
    QVERIFY(!PlainInterfaceName(QStringLiteral("-x")));
    QVERIFY(!PlainInterfaceName(QStringLiteral("eth0 up")));
    QVERIFY(!PlainInterfaceName(QStringLiteral("averyveryverylongname")));
}

void TestCameraSupervision::captureSpeedReachesTheCamerasAndRestartsThem_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<QString>("expected");
    // The numbers in the expected calls belong to the captureSpeed of 3 set in the test. Looking
    // for serial(2) shows that the setting reaches beyond the first camera.
    QTest::newRow("uEye") << int(CameraKind::UEye) << false << "is_PixelClock " + serial(2) + " 6 3";
    QTest::newRow("MindVision gray") << int(CameraKind::MindVision) << false << "CameraSetFrameSpeed " + serial(2) + " 3";
    // The same captureSpeed of 3 becomes 4 for a colour MindVision camera, while the gray row
    // passes 3 on unchanged.
    QTest::newRow("MindVision colour") << int(CameraKind::MindVision) << true << "CameraSetFrameSpeed " + serial(2) + " 4";
    QTest::newRow("Hikvision") << int(CameraKind::Hikvision) << false << QString();
}

void TestCameraSupervision::captureSpeedReachesTheCamerasAndRestartsThem()
{
    QFETCH(int, kind);
    QFETCH(bool, colour);
    QFETCH(QString, expected);
    CameraRig rig(iniFor(kind, 2));
    rig.detectAndBuild(2, colour);
    gpWPara->captureSpeed = 3;
    // Forgets the calls made while the cameras were opened, so that only CameraSetSpeed can
    // produce the expected one.
    SimCamera::instance().clearCalls();
    CameraSetSpeed();
    if (!expected.isEmpty())
        QVERIFY2(SimCamera::instance().calls().contains(expected), qPrintable(SimCamera::instance().calls().join('\n')));
    std::vector<unsigned char> f;
    // For Hikvision, whose expected call is empty, these frames are the only check: the cameras
    // must be running again after the change.
    for (int c = 0; c < 2; ++c)
        QVERIFY(CameraRig::takeFrame(c, f));
}

QTEST_MAIN(TestCameraSupervision)
#include "tst_camerasupervision.moc"
