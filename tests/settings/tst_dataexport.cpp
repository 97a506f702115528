// Export to a fixture stick (the system root's "/opt", mounted when the
// fixture's "/proc/mounts" says so): success, a stick pulled out during
// the copy, the list of exported files without secrets, and the flow with
// its questions.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "settings/dataexport.h"
#include "settings/longwork.h"
#include "settings/maintenance.h"
#include "settings/maintenancetexts.h"
#include "settings/usbstick.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>
#include <memory>

namespace {

const QByteArray kMounted("/dev/root / ext4 rw 0 0\n/dev/sdb1 /opt vfat rw,relatime 0 0\n");

void layOut(const TestFolder& f, bool mounted)
{
    f.write("PARAM.db", "param");
    f.write("RECORD/2026-12-18.db", "record");
    f.write("cnt_net/wlanpwd.conf", "psk=secret");
    f.write("cnt_net/sysconf.db", "servers");
    f.write("cnt_net/sysconf.db-journal", "servers");
    f.write("cnt_net/whichsend.config", "1");
    for (const char* raw : {"cammer11", "cammer12", "cammer13", "cammer21", "cammer23", "cammer31", "cammer14"})
        f.write(QString("originalimage/%1/2026-12-18_10.00.00.jpg").arg(raw), "raw");
    f.write("root/proc/mounts", mounted ? kMounted : QByteArray("/dev/root / ext4 rw 0 0\n"));
    QDir().mkpath(f.file("root/opt"));
}

QStringList files(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList rawLeft(const TestFolder& f)
{
    return files(f.file("originalimage"));
}

} // namespace

class TestDataExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listHoldsNoSecret();
    void hostOptIsNeverAStick();
    void exportsAndClearsRawImages();
    void stickPulledOutKeepsRawImages();
    void flow_data();
    void flow();

private:
    QStringList pauses; // ms of each pause (" gui" when the GUI thread took it)
};

void TestDataExport::initTestCase()
{
    FillTextTable();
    gLan = 1;
    LongWork::setPauseHook([this](int ms) {
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        pauses << QStringLiteral("%1%2").arg(ms).arg(gui ? " gui" : "");
    });
}

void TestDataExport::listHoldsNoSecret()
{
    TestFolder f;
    layOut(f, true);
    const QStringList list = DataExport::fileList(f.path(), {f.root()});
    QVERIFY(list.contains("PARAM.db"));
    QVERIFY(list.contains("cnt_net/whichsend.config"));
    for (const char* secret : {"cnt_net/wlanpwd.conf", "cnt_net/sysconf.db", "cnt_net/sysconf.db-journal", "device.ini"})
        QVERIFY2(!list.contains(QString(secret)), secret);
    for (const QString& e : list)
        QVERIFY2(!e.startsWith("root/"), qPrintable(e));
}

void TestDataExport::hostOptIsNeverAStick()
{
    TestFolder f("[system]\nroot=/\n");
    QVERIFY(!UsbStick::mounted());
}

void TestDataExport::exportsAndClearsRawImages()
{
    TestFolder f;
    layOut(f, true);
    SystemActions::clearRecorded();
    pauses.clear();
    const QStringList listed = DataExport::fileList(f.path(), {f.root()});
    QList<int> progress;
    const DataExport::Outcome o =
        DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); }, [&](int d, int) { progress << d; });
    QVERIFY(o.ok);
    QVERIFY(o.rawImagesCleared);
    // One export folder named by its time, holding the working folder.
    const QStringList exports = QDir(f.file("root/opt")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(exports.size(), 1);
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d$").match(exports[0]).hasMatch());
    const QString copy = QDir(f.file("root/opt/" + exports[0])).filePath(QFileInfo(f.path()).fileName());
    QCOMPARE(files(copy), listed);
    QCOMPARE(o.files, progress.size());
    // Cameras 1..2, detections 1..3 emptied; their folders stay.
    QCOMPARE(rawLeft(f), (QStringList{"cammer14/2026-12-18_10.00.00.jpg", "cammer31/2026-12-18_10.00.00.jpg"}));
    QVERIFY(QDir(f.file("originalimage/cammer11")).exists());
    QCOMPARE(SystemActions::recorded(), QStringList{"umount /opt"});
    // 100 ms after the copy and after each of the 2 x 3 raw-image folders,
    // 300 ms before the unmount.
    QStringList ms; // called here directly, so on this thread
    for (const QString& p : pauses)
        ms << p.section(' ', 0, 0);
    QCOMPARE(ms, (QStringList{"100", "100", "100", "100", "100", "100", "100", "300"}));
}

void TestDataExport::stickPulledOutKeepsRawImages()
{
    TestFolder f;
    layOut(f, true);
    SystemActions::clearRecorded();
    int asked = 0;
    // The stick goes after the third file: the mount table no longer names it.
    const DataExport::Outcome o = DataExport::run(UsbStick::mountPoint(), 2, 3, [&] {
        if (++asked == 4) {
            f.write("root/proc/mounts", "/dev/root / ext4 rw 0 0\n");
            QDir(f.file("root/opt")).removeRecursively();
            QDir().mkpath(f.file("root/opt"));
        }
        return UsbStick::mounted();
    });
    QVERIFY(!o.ok);
    QVERIFY(!o.rawImagesCleared);
    QCOMPARE(rawLeft(f).size(), 7);
    // Nothing was written onto the empty mount point afterwards; the stick
    // is unmounted as after a finished export.
    QCOMPARE(files(f.file("root/opt")), QStringList());
    QCOMPARE(SystemActions::recorded(), QStringList{"umount /opt"});
}

void TestDataExport::flow_data()
{
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<int>("insertAnswer");   // answer to "There is not U disk ..."
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("rawLeft");
    QTest::newRow("stick there") << true << 1 << QStringList{gaLanStr[324][1], gaLanStr[147][1]}
                                 << QStringList{"umount /opt"} << 2;
    QTest::newRow("no stick, no") << false << 0 << QStringList{gaLanStr[324][1], gaLanStr[320][1]} << QStringList() << 7;
}

void TestDataExport::flow()
{
    QFETCH(bool, mounted);
    QFETCH(int, insertAnswer);
    TestFolder f;
    layOut(f, mounted);
    gShowW = 1024;
    gShowH = 768;
    numCamera = 2;
    gDNum = 3;
    Skin::loadSkin();
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
    const QString insert = gaLanStr[320][1];
    BoxHook::setAnswer([&](QDialog*, const QString& m) { return m == insert ? insertAnswer : 1; });
    SystemActions::clearRecorded();
    pauses.clear();
    QWidget host;
    Maintenance::exportData(&host);
    // The pauses are the worker's, never the GUI thread's.
    for (const QString& p : pauses)
        QVERIFY2(!p.endsWith(QLatin1String(" gui")), qPrintable(p));
    QCOMPARE(pauses.isEmpty(), !mounted);
    QTEST(BoxHook::messages(), "messages");
    QStringList actions = SystemActions::recorded();
    QTEST(actions, "actions");
    QTEST(int(rawLeft(f).size()), "rawLeft");
    BoxHook::clear();
    delete gpWarnBox;
    delete gpChooseBox;
}

QTEST_MAIN(TestDataExport)
#include "tst_dataexport.moc"
