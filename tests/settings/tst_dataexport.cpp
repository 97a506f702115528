// Export to a fixture stick (the system root's "/opt", mounted when the
// fixture's "/proc/mounts" says so): success, a stick pulled out during
// the copy, the list of exported files without secrets, the flow with its
// questions, and an export beside the cycle's writers: raw frames and
// database lines written during the copy, a database in the middle of a
// commit.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/heldcommit.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "cycle/records/operationrecord.h"
#include "cycle/statistics/resultsstatistics.h"
#include "settings/dataexport.h"
#include "settings/longwork.h"
#include "settings/maintenance.h"
#include "settings/maintenancetexts.h"
#include "settings/usbstick.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const QByteArray kMounted("/dev/root / ext4 rw 0 0\n/dev/sdb1 /opt vfat rw,relatime 0 0\n");
const QByteArray kBrokenDatabase = QByteArray("SQLite format 3", 16) + QByteArray(4080, 'z');

void layOut(const TestFolder& f, bool mounted)
{
    f.write("PARAM.db", "param");
    f.write("RECORD/2026-12-18.db", "record");
    // A broken database kept for a look (nothing writes it): copied as it is.
    f.write("RECORD/2026-12-17.db", kBrokenDatabase);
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

// A record line of a hundred characters or so, as the cycle writes them.
QString recordLine(int n)
{
    return QStringLiteral("line %1 ").arg(n).leftJustified(100, QChar('.'));
}

// The record file with `lines` committed lines ("line 0" ...) and the
// statistics file as a new day's.
bool layOutDatabases(int lines)
{
    if (!OperationRecord::writeTemplate(QStringLiteral("RECORD.db"))
        || !ResultsStatistics::writeTemplate(QStringLiteral("ResStatistics.db")))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(QStringLiteral("RECORD.db"));
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok
             && q.prepare(QStringLiteral("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)"));
        for (int n = 0; ok && n < lines; ++n) {
            q.addBindValue(QStringLiteral("10.00.00"));
            q.addBindValue(QStringLiteral("operator"));
            q.addBindValue(recordLine(n));
            ok = q.exec();
        }
        ok = ok && db.commit();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Writes beside an export as the cycle does, on a thread of its own with
// its own connections: a raw frame of camera 1 written in place (as a
// picture is saved), a record line in its own commit, and two rows of the
// statistics set to the same count in one transaction, over and over.
class LiveWriter
{
public:
    explicit LiveWriter(int firstLine) : m_firstLine(firstLine), m_thread([this] { run(); }) {}
    ~LiveWriter() { stop(); }
    LiveWriter(const LiveWriter&) = delete;
    LiveWriter& operator=(const LiveWriter&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Committed, and frames whole on disk.
    int lines() const { return m_lines; }
    int counts() const { return m_counts; }
    int frames() const { return m_frames; }
    QString failure() const { return m_failure; } // after stop()
    // The writer's progress, `more` of each beyond the given (bounded: false after a minute).
    bool waitBeyond(int lines, int frames, int more = 3) const
    {
        QDeadlineTimer bound(60000);
        while (!bound.hasExpired() && !(m_lines >= lines + more && m_frames >= frames + more) && !m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return m_lines >= lines + more && m_frames >= frames + more;
    }

    static QString frame(int n) { return QStringLiteral("originalimage/cammer11/live%1.bmp").arg(n); }
    static QByteArray frameBytes(int n) { return QByteArray("frame ").append(QByteArray::number(n)).repeated(4000); }
    static QStringList countedRows() { return {QStringLiteral("countAll"), QStringLiteral("count0")}; }

private:
    void run()
    {
        {
            QSqlDatabase record = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-record"));
            QSqlDatabase stat = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-stat"));
            record.setDatabaseName(QStringLiteral("RECORD.db"));
            stat.setDatabaseName(QStringLiteral("ResStatistics.db"));
            for (QSqlDatabase* db : {&record, &stat}) {
                db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
                if (!db->open())
                    m_failure = db->lastError().text();
            }
            QSqlQuery s(stat);
            for (const QString& row : countedRows())
                if (m_failure.isEmpty()
                    && !s.exec(QStringLiteral("insert into resstatistics values('%1', '0', '0')").arg(row)))
                    m_failure = s.lastError().text();
            for (int n = 0; !m_stop && m_failure.isEmpty(); ++n) {
                QSqlQuery q(record);
                q.prepare(QStringLiteral("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)"));
                q.addBindValue(QStringLiteral("10.00.01"));
                q.addBindValue(QStringLiteral("operator"));
                q.addBindValue(recordLine(m_firstLine + n));
                if (!q.exec()) {
                    m_failure = q.lastError().text();
                    break;
                }
                ++m_lines;
                bool ok = s.exec(QStringLiteral("begin immediate"));
                for (const QString& row : countedRows()) {
                    ok = ok && s.prepare(QStringLiteral("update resstatistics set value1 = ? where name = ?"));
                    s.addBindValue(QString::number(n + 1));
                    s.addBindValue(row);
                    ok = ok && s.exec();
                }
                if (!ok || !s.exec(QStringLiteral("commit"))) {
                    m_failure = s.lastError().text();
                    break;
                }
                ++m_counts;
                QFile f(frame(n));
                if (!f.open(QIODevice::WriteOnly) || f.write(frameBytes(n)) != frameBytes(n).size()) {
                    m_failure = f.errorString();
                    break;
                }
                f.close();
                ++m_frames;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            s.finish();
            record.close();
            stat.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-record"));
        QSqlDatabase::removeDatabase(QStringLiteral("live-stat"));
    }

    const int m_firstLine;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_lines{0}, m_counts{0}, m_frames{0};
    QString m_failure;
    std::thread m_thread;
};

QString exportCopy(const TestFolder& f)
{
    const QStringList exports = QDir(f.file("root/opt")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return exports.size() == 1 ? QDir(f.file("root/opt/" + exports[0])).filePath(QFileInfo(f.path()).fileName())
                               : QString();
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
    void exportBesideLiveWriter();
    void databaseMidCommitCopiedAsCommitted();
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
    QCOMPARE(readFile(QDir(copy).filePath("RECORD/2026-12-17.db")), kBrokenDatabase);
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

void TestDataExport::exportBesideLiveWriter()
{
    TestFolder f;
    layOut(f, true);
    // A record file of some size, so its copy takes a while.
    const int filled = 20000;
    QVERIFY(layOutDatabases(filled));
    LiveWriter writer(filled);
    QVERIFY(writer.waitBeyond(0, 0, 10));
    const int lines = writer.lines(), counts = writer.counts(), frames = writer.frames();
    int asked = 0;
    const DataExport::Outcome o = DataExport::run(
        UsbStick::mountPoint(), 2, 3,
        [&] {
            // The files are listed: frames and lines come after it.
            if (++asked == 1)
                writer.waitBeyond(writer.lines(), writer.frames());
            return UsbStick::mounted();
        },
        [&](int done, int total) {
            // Every file is copied: frames come before the raw images go.
            if (done == total)
                writer.waitBeyond(writer.lines(), writer.frames());
        });
    writer.stop();
    QVERIFY2(writer.failure().isEmpty(), qPrintable(writer.failure()));
    QVERIFY2(o.ok, qPrintable(o.failedAt));
    const QString copy = exportCopy(f);
    QVERIFY(!copy.isEmpty());

    // Every frame is on the stick or still in place; the frames saved before
    // the export began were copied and cleared; some came later and stay.
    int stayed = 0;
    for (int n = 0; n < writer.frames(); ++n) {
        const QString frame = LiveWriter::frame(n);
        const bool onStick = readFile(QDir(copy).filePath(frame)) == LiveWriter::frameBytes(n);
        const bool inPlace = readFile(f.file(frame)) == LiveWriter::frameBytes(n);
        QVERIFY2(onStick || inPlace, qPrintable(frame));
        if (n < frames)
            QVERIFY2(onStick && !QFile::exists(f.file(frame)), qPrintable(frame));
        stayed += inPlace;
    }
    QVERIFY(stayed > 0);
    for (const char* raw : {"cammer11", "cammer12", "cammer13", "cammer21", "cammer23"})
        QVERIFY(!QFile::exists(f.file(QString("originalimage/%1/2026-12-18_10.00.00.jpg").arg(raw))));

    // Both databases whole, each a state of its writer that holds every line
    // committed before the export began.
    const QString record = QDir(copy).filePath("RECORD.db");
    QCOMPARE(HeldCommit::integrity(record), QString("ok"));
    const QStringList copied = HeldCommit::values(record, "select remarks from RECORD order by rowid");
    QVERIFY2(copied.size() >= filled + lines, qPrintable(QString::number(copied.size())));
    for (int n = 0; n < copied.size(); ++n)
        QCOMPARE(copied[n], recordLine(n));
    const QString stat = QDir(copy).filePath("ResStatistics.db");
    QCOMPARE(HeldCommit::integrity(stat), QString("ok"));
    const QString counted = LiveWriter::countedRows().join("', '");
    const QStringList values
        = HeldCommit::values(stat, QString("select value1 from resstatistics where name in ('%1')").arg(counted));
    QCOMPARE(values.size(), 2);
    QCOMPARE(values[0], values[1]);
    QVERIFY2(values[0].toInt() >= counts, qPrintable(values[0]));
}

void TestDataExport::databaseMidCommitCopiedAsCommitted()
{
    TestFolder f;
    layOut(f, true);
    QVERIFY(layOutDatabases(50));
    // The writer's uncommitted lines are in the file while the export runs;
    // it lets go a while later.
    HeldCommit held("RECORD.db", "RECORD", "remarks", 1500);
    QVERIFY(held.waitHeld());
    const DataExport::Outcome o = DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); });
    QVERIFY2(o.ok, qPrintable(o.failedAt));
    // The copy stands alone (no journal of the writer's beside it), whole,
    // with the committed lines only.
    const QString record = QDir(exportCopy(f)).filePath("RECORD.db");
    QVERIFY(!QFile::exists(record + "-journal"));
    QCOMPARE(HeldCommit::integrity(record), QString("ok"));
    QStringList committed;
    for (int n = 0; n < 50; ++n)
        committed << recordLine(n);
    QCOMPARE(HeldCommit::values(record, "select remarks from RECORD order by rowid"), committed);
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
